/*
 * Stores findings up to a limit for each kind and turns them into text. A violation raises the
 * total and its kind's count before it is either stored or merely tallied; a note touches neither
 * count, so it has no effect on clean().
 */
#include "check_report.h"

#include <cstdio>

namespace tessel {

void CheckReport::Violation(const std::string& kind, const std::string& where, uint64_t offset,
                            const std::string& message) {
  ++violation_count_;
  // The count grows past the limit too: the 21st violation of a kind finds 20 here and goes to
  // untold_.
  if (kept_[kind]++ >= kKeptPerKind) {
    ++untold_[kind];
    return;
  }
  violations_.push_back({kind, where, offset, message});
}

void CheckReport::Note(const std::string& where, uint64_t offset, const std::string& message) {
  notes_.push_back({"note", where, offset, message});
}

bool CheckReport::Has(const std::string& kind) const { return kept_.count(kind) != 0; }

std::string CheckReport::Line(const CheckFinding& finding) {
  return finding.where + ", byte " + std::to_string(finding.offset) + ": " + finding.message;
}

std::string ShowKey(const std::string& key) {
  std::string shown = "\"";
  // Unsigned, so that a byte such as 0xE9 prints as \xe9 without sign extension.
  for (unsigned char c : key) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    }
  }
  return shown + "\"";
}

}  // namespace tessel
