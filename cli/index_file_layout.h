// IndexFileLayout: the file header of an index file and the header of each of its segments,
// read straight from the file (big-endian; a u64 is four zero bytes and a u32) without the
// engine, so that info can show what the engine keeps to itself. Plain data read by
// ReadIndexFileLayout; used by info and by search to learn the index mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct IndexFileHeader {
  uint32_t stamp = 0;
  uint32_t segment_count = 0;
  uint32_t first_segment = 0;
  uint32_t last_segment = 0;
  uint32_t end_of_data = 0;
  uint32_t state = 0;  // 1 holds data, 2 new, 3 a session is adding a segment
  uint32_t mode = 0;
  uint32_t created = 0;
  uint32_t modified = 0;
  bool copies_agree = false;
};

struct SegmentHeader {
  uint32_t offset = 0;  // in the file
  uint32_t mode = 0;
  uint32_t posting_bytes = 0;
  uint32_t terms = 0;
  uint32_t record_table_bytes = 0;
  uint32_t norm_bytes = 0;
  uint32_t records = 0;
  bool optimized = false;  // written by the optimiser
  uint32_t length = 0;
};

struct IndexFileLayout {
  uint64_t file_bytes = 0;
  bool header_read = false;  // the file header was found, whatever became of the segments
  IndexFileHeader header;
  std::vector<SegmentHeader> segments;
};

// The records of all segments.
uint64_t RecordsOf(const IndexFileLayout& layout);

// Reads the layout of index_file_name. 1/0; on 0 *why says what is wrong with the file, and
// layout holds what could be read before the fault.
bool ReadIndexFileLayout(const std::string& index_file_name, IndexFileLayout* layout,
                         std::string* why);

}  // namespace tessel
