// IndexCheck: the integrity check of one index file, read on its own rather than through the
// engine that wrote it: the magic, both header copies and the choice of the valid one, the
// chain of segments from the first to the last with their lengths, nothing beyond the end of
// data that a reader would take as data, and every segment in full (SegmentCheck). The
// library form of `tessel check`, used by that command, the tests and the fuzz target.
#pragma once

#include <cstdint>
#include <string>

#include "check_report.h"
#include "index_bytes.h"
#include "index_dump.h"
#include "index_file_layout.h"

namespace tessel {

enum class CheckStatus : int { kClean = 0, kViolations = 1, kUnreadable = 2 };

class IndexCheck {
 public:
  // With keep_dump, the postings and word counts decoded are kept in dump().
  explicit IndexCheck(bool keep_dump = false) : keep_dump_(keep_dump) {}

  // Checks the index file at path.
  CheckStatus Run(const std::string& path);
  // Checks an index file already in memory.
  CheckStatus Run(const uint8_t* bytes, size_t count);

  CheckReport& report() { return report_; }
  const CheckReport& report() const { return report_; }
  const IndexDump& dump() const { return dump_; }
  // Why the file could not be checked at all (kUnreadable).
  const std::string& unreadable() const { return unreadable_; }
  const IndexFileHeader& header() const { return header_; }
  uint32_t segments() const { return segments_; }
  uint32_t terms() const { return terms_; }
  uint32_t records() const { return records_; }

 private:
  CheckStatus CheckLoaded();
  CheckStatus Unreadable(const std::string& why);
  void ChooseHeaderCopy();
  void CheckHeaderFields();
  void WalkSegments();
  void CheckEndOfData(uint64_t chain_end);

  const bool keep_dump_;
  IndexBytes file_;
  CheckReport report_;
  IndexDump dump_;
  std::string unreadable_;
  IndexFileHeader header_;
  uint32_t segments_ = 0;
  uint32_t terms_ = 0;
  uint32_t records_ = 0;
};

}  // namespace tessel
