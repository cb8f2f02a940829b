// IndexFileLayout: the file header of an index file and the header of each of its segments,
// read straight from the file (big-endian; a u64 is four zero bytes and a u32) without the
// engine, so that info can show what the engine keeps to itself and check can verify it.
// Plain data read by ReadIndexFileLayout, or decoded from bytes already in memory by
// DecodeFileHeaderCopy and DecodeSegmentHeader; used by info, search, optimize and check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

inline constexpr uint32_t kIndexFileMagic = 0xD8BE8174;
inline constexpr uint32_t kSegmentHeaderMagic = 0x8547B089;
inline constexpr uint32_t kDictionaryHeaderMagic = 96969696;
inline constexpr uint64_t kIndexMagicOffset = 4096;
inline constexpr uint64_t kHeaderCopyOffset = 4100;
inline constexpr uint32_t kFileHeaderBytes = 52;
inline constexpr uint64_t kSegmentsStart = 4204;
inline constexpr uint32_t kSegmentHeaderBytes = 146;
inline constexpr uint32_t kDictionaryHeaderAt = 10;  // inside the segment header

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
  uint32_t closing_stamp = 0;  // equal to stamp in a completely written copy
  bool copies_agree = false;
  bool high_bits_clear = true;  // the u64 fields hold no more than 32 bits
};

struct SegmentHeader {
  uint32_t offset = 0;  // in the file
  uint32_t version = 0;
  uint32_t mode = 0;
  uint32_t has_postings = 0;
  // The dictionary header: page 0 lies pages_offset bytes after the dictionary header, the
  // entry-count table counts_offset bytes after page 0.
  uint32_t dictionary_magic = 0;
  uint32_t pages_offset = 0;
  uint32_t counts_offset = 0;
  uint32_t root = 0;
  uint32_t leaves = 0;
  uint32_t page_size = 0;
  uint32_t levels = 0;
  // The blocks after the dictionary; offsets from the segment's first byte.
  uint32_t posting_offset = 0;
  uint32_t posting_bytes = 0;
  uint32_t terms = 0;
  uint32_t has_record_table = 0;
  uint32_t record_table_offset = 0;
  uint32_t record_table_bytes = 0;
  uint32_t norm_offset = 0;
  uint32_t norm_bytes = 0;
  uint32_t smallest_norm_bits = 0;
  uint32_t largest_norm_bits = 0;
  uint32_t level_base_bits = 0;
  uint32_t records = 0;
  uint32_t written_by = 0;  // 0 an indexing session, 1 the optimiser
  bool optimized = false;
  bool reserved_clear = true;
  uint32_t group_sizes[4] = {};
  uint32_t length = 0;
  bool high_bits_clear = true;  // the u64 fields hold no more than 32 bits
};

struct IndexFileLayout {
  uint64_t file_bytes = 0;
  bool header_read = false;  // the file header was found, whatever became of the segments
  IndexFileHeader header;
  std::vector<SegmentHeader> segments;
};

// The records of all segments.
uint64_t RecordsOf(const IndexFileLayout& layout);

// Decodes one 52-byte header copy; copies_agree is left false.
IndexFileHeader DecodeFileHeaderCopy(const uint8_t* copy);
// Decodes the kSegmentHeaderBytes bytes of a segment header found at offset in the file; the
// magic is not checked.
SegmentHeader DecodeSegmentHeader(const uint8_t* bytes, uint32_t offset);
// The segment magic at the start of bytes.
bool HasSegmentMagic(const uint8_t* bytes);

// Reads the layout of index_file_name. 1/0; on 0 *why says what is wrong with the file, and
// layout holds what could be read before the fault.
bool ReadIndexFileLayout(const std::string& index_file_name, IndexFileLayout* layout,
                         std::string* why);

}  // namespace tessel
