// SegmentCheck: verifies one segment of an index file: its header fields, the order and
// extent of its blocks (dictionary, posting area, record table, norm block, nothing between
// them, the segment length ending the last), then its dictionary, every posting list and its
// per-record data through the other checker classes. Made by IndexCheck for each segment of
// the chain; adds the segment's postings to a dump when one is kept.
#pragma once

#include <cstdint>
#include <string>

#include "check_report.h"
#include "index_bytes.h"
#include "index_dump.h"
#include "index_file_layout.h"

namespace tessel {

class SegmentCheck {
 public:
  // number counts segments from 1; the file header gives file_mode.
  SegmentCheck(const IndexBytes& file, const SegmentHeader& segment, uint32_t number,
               uint32_t file_mode, CheckReport* report);

  // Checks everything; with a dump, adds the postings (after record_base earlier records)
  // and the word counts to it. Gives the number of terms the dictionary holds.
  uint32_t Run(uint32_t record_base, IndexDump* dump);

 private:
  void CheckHeader();
  void CheckLayout();

  const IndexBytes& file_;
  const SegmentHeader& segment_;
  const uint32_t file_mode_;
  const std::string where_;
  CheckReport* report_;
};

}  // namespace tessel
