// CheckReport: what a check of an index found: violations (the file breaks a rule of its
// format, or of the text it was built from) and notes (something worth saying that breaks no
// rule, such as the header copy a torn write left to be used). Each names where it lies (a
// segment, a page or a key) and the byte offset in the file it concerns. Keeps the first
// kKeptPerKind findings of each kind and counts the rest. Filled by the checker classes,
// printed by the check command and read by the tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessel {

struct CheckFinding {
  std::string kind;   // a short name of the rule, e.g. "record-skip"
  std::string where;  // "segment 2 leaf page 5", "segment 1 key \"apple\""
  uint64_t offset = 0;
  std::string message;
};

class CheckReport {
 public:
  static constexpr size_t kKeptPerKind = 20;

  void Violation(const std::string& kind, const std::string& where, uint64_t offset,
                 const std::string& message);
  void Note(const std::string& where, uint64_t offset, const std::string& message);

  bool clean() const { return violation_count_ == 0; }
  uint64_t violation_count() const { return violation_count_; }
  const std::vector<CheckFinding>& violations() const { return violations_; }
  const std::vector<CheckFinding>& notes() const { return notes_; }
  // Violations of a kind counted beyond those kept.
  const std::map<std::string, uint64_t>& untold() const { return untold_; }
  // The finding's kind is among the violations.
  bool Has(const std::string& kind) const;

  // One finding as a line of text: "where, byte N: message".
  static std::string Line(const CheckFinding& finding);

 private:
  std::vector<CheckFinding> violations_;
  std::vector<CheckFinding> notes_;
  std::map<std::string, uint64_t> kept_;
  std::map<std::string, uint64_t> untold_;
  uint64_t violation_count_ = 0;
};

// A key for a person to read: its bytes in quotes, bytes outside printable ASCII as \xNN.
std::string ShowKey(const std::string& key);

}  // namespace tessel
