/*
 * Reads an index file's header and then hops from segment header to segment header by each one's
 * length, never looking at the data between. ReadIndexFileLayout checks the magic, decodes the
 * first header copy and hands over to ReadSegments, which appends to the same layout until it is
 * done or meets a fault. Both decoders pull their fields through one FieldReader, whose position
 * only moves forward, so the order of the reads is the file format itself.
 */
#include "index_file_layout.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tessel {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Reads big-endian fields one after another from a byte block.
class FieldReader {
 public:
  explicit FieldReader(const uint8_t* bytes) : at_(bytes) {}
  uint32_t U16() { return Take(2); }
  uint32_t U32() { return Take(4); }
  // Readers use the low 32 bits of a u64.
  uint32_t U64() {
    // The high half comes first. The flag is only ever cleared, so one look after the last U64
    // answers for all those read before it.
    if (Take(4) != 0) high_bits_clear_ = false;
    return Take(4);
  }
  bool high_bits_clear() const { return high_bits_clear_; }

 private:
  uint32_t Take(int bytes) {
    uint32_t value = 0;
    // Most significant byte first: the bytes 01 02 give 258.
    for (int i = 0; i < bytes; ++i) value = value << 8 | *at_++;
    return value;
  }
  const uint8_t* at_;
  bool high_bits_clear_ = true;
};

bool ReadAt(std::FILE* file, uint64_t offset, uint8_t* bytes, size_t count) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(bytes, 1, count, file) == count;
}

bool ReadSegments(std::FILE* file, IndexFileLayout* layout, std::string* why) {
  uint64_t offset = layout->header.first_segment;
  for (uint32_t i = 0; i < layout->header.segment_count; ++i) {
    uint8_t bytes[kSegmentHeaderBytes];
    // A read past the end of the file fails just like a wrong magic, so a segment_count that is
    // too high ends here.
    if (!ReadAt(file, offset, bytes, sizeof bytes) || !HasSegmentMagic(bytes)) {
      *why = "segment " + std::to_string(i + 1) + " at byte " + std::to_string(offset) +
             " has no segment header";
      return false;
    }
    layout->segments.push_back(DecodeSegmentHeader(bytes, static_cast<uint32_t>(offset)));
    // With a length of 0 the offset would stand still and the same header would be read again for
    // each remaining count.
    if (layout->segments.back().length == 0) {
      *why = "segment " + std::to_string(i + 1) + " claims a length of 0";
      return false;
    }
    offset += layout->segments.back().length;
  }
  return true;
}

}  // namespace

// Summed in 64 bits, since the 32-bit counts of several segments may add up to more than 32 bits
// hold.
uint64_t RecordsOf(const IndexFileLayout& layout) {
  uint64_t records = 0;
  for (const SegmentHeader& segment : layout.segments) records += segment.records;
  return records;
}

IndexFileHeader DecodeFileHeaderCopy(const uint8_t* copy) {
  FieldReader in(copy);
  IndexFileHeader header;
  header.stamp = in.U32();
  header.segment_count = in.U32();
  header.first_segment = in.U64();
  header.last_segment = in.U64();
  header.end_of_data = in.U64();
  header.state = in.U32();
  header.mode = in.U32();
  header.created = in.U32();
  header.modified = in.U32();
  header.closing_stamp = in.U32();
  // Must follow the last U64 above, or a later field's high half would go unnoticed.
  header.high_bits_clear = in.high_bits_clear();
  return header;
}

SegmentHeader DecodeSegmentHeader(const uint8_t* bytes, uint32_t offset) {
  // Skips the 4-byte magic. The three U16 fields after it bring the dictionary header to byte 10,
  // kDictionaryHeaderAt.
  FieldReader in(bytes + 4);
  SegmentHeader s;
  s.offset = offset;
  s.version = in.U16();
  s.mode = in.U16();
  s.has_postings = in.U16();
  s.dictionary_magic = in.U32();
  s.pages_offset = in.U64();
  s.counts_offset = in.U64();
  s.root = in.U32();
  s.leaves = in.U32();
  s.page_size = in.U32();
  s.levels = in.U32();
  s.posting_offset = in.U64();
  s.posting_bytes = in.U64();
  s.terms = in.U32();
  s.has_record_table = in.U16();
  s.record_table_offset = in.U64();
  s.record_table_bytes = in.U64();
  s.norm_offset = in.U64();
  s.norm_bytes = in.U64();
  s.smallest_norm_bits = in.U32();
  s.largest_norm_bits = in.U32();
  s.level_base_bits = in.U32();
  s.records = in.U32();
  s.written_by = in.U16();
  s.optimized = s.written_by == 1;
  const bool high_bits_clear = in.high_bits_clear();
  // The reserved words are read as U32 so that a non-zero one shows in reserved_clear and leaves
  // high_bits_clear alone.
  const uint32_t reserved_high = in.U32();
  const uint32_t reserved_low = in.U32();
  const uint32_t reserved_last = in.U32();
  s.reserved_clear = (reserved_high | reserved_low | reserved_last) == 0;
  for (uint32_t& size : s.group_sizes) size = in.U16();
  s.length = in.U64();
  s.high_bits_clear = high_bits_clear && in.high_bits_clear();
  return s;
}

bool HasSegmentMagic(const uint8_t* bytes) { return FieldReader(bytes).U32() == kSegmentHeaderMagic; }

bool ReadIndexFileLayout(const std::string& index_file_name, IndexFileLayout* layout,
                         std::string* why) {
  *layout = IndexFileLayout();
  File file(std::fopen(index_file_name.c_str(), "rbe"), &std::fclose);
  struct stat info;
  if (!file || fstat(fileno(file.get()), &info) != 0) {
    *why = "cannot open the index " + index_file_name + ": " + std::strerror(errno);
    return false;
  }
  layout->file_bytes = static_cast<uint64_t>(info.st_size);
  uint8_t magic[4];
  // The two copies lie back to back: 4100 + 2 * 52 = 4204, where kSegmentsStart is.
  uint8_t copies[2 * kFileHeaderBytes];
  if (!ReadAt(file.get(), kIndexMagicOffset, magic, sizeof magic) ||
      FieldReader(magic).U32() != kIndexFileMagic ||
      !ReadAt(file.get(), kHeaderCopyOffset, copies, sizeof copies)) {
    *why = index_file_name + " is not an index file";
    return false;
  }
  layout->header = DecodeFileHeaderCopy(copies);
  layout->header.copies_agree = std::memcmp(copies, copies + kFileHeaderBytes, kFileHeaderBytes) == 0;
  // Set before the segments are read, so a caller can still use the header when ReadSegments
  // fails.
  layout->header_read = true;
  return ReadSegments(file.get(), layout, why);
}

}  // namespace tessel
