/*
 * Reads the headers of an index file directly, without the engine. ReadIndexFileLayout checks the
 * magic number, decodes the file header and then lets ReadSegments walk from one segment header to
 * the next. Numbers are big-endian and are decoded by FieldReader in file order, so the sequence
 * of reads in the two Decode functions is itself the format description. When the walk fails, the
 * layout keeps the header and the segments gathered so far.
 */
#include "index_file_layout.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tessel {
namespace {

constexpr uint32_t kFileMagic = 0xD8BE8174;
constexpr uint32_t kSegmentMagic = 0x8547B089;
constexpr long kMagicOffset = 4096;
// The first header copy follows the four magic bytes, and the second starts 52 bytes later, at
// 4152.
constexpr long kHeaderCopy1 = 4100;
constexpr size_t kFileHeaderBytes = 52;
constexpr size_t kSegmentHeaderBytes = 146;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Reads big-endian fields one after another from a byte block.
class FieldReader {
 public:
  // Keeps no end pointer: the caller must supply a block at least as long as all the reads and
  // skips together.
  explicit FieldReader(const uint8_t* bytes) : at_(bytes) {}
  uint32_t U16() { return Take(2); }
  uint32_t U32() { return Take(4); }
  // Readers use the low 32 bits of a u64.
  uint32_t U64() {
    Take(4);
    return Take(4);
  }
  void Skip(size_t bytes) { at_ += bytes; }

 private:
  uint32_t Take(int bytes) {
    uint32_t value = 0;
    // The bytes 00 00 01 02 give 1 * 256 + 2 = 258.
    for (int i = 0; i < bytes; ++i) value = value << 8 | *at_++;
    return value;
  }
  const uint8_t* at_;
};

// A short read counts as failure, so a truncated file never leaves a half-filled block to decode.
bool ReadAt(std::FILE* file, uint64_t offset, uint8_t* bytes, size_t count) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(bytes, 1, count, file) == count;
}

IndexFileHeader DecodeFileHeader(const uint8_t* copy1, const uint8_t* copy2) {
  FieldReader in(copy1);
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
  // The fields above take 48 of the 52 bytes; the comparison covers the last four as well. A
  // mismatch is only recorded, and the values come from the first copy.
  header.copies_agree = std::memcmp(copy1, copy2, kFileHeaderBytes) == 0;
  return header;
}

// Starts after the four magic bytes, which ReadSegments has checked. Reads and skips must add up
// to 146, kSegmentHeaderBytes; dropping one, even of an unused value, shifts every field after it.
SegmentHeader DecodeSegmentHeader(const uint8_t* bytes, uint32_t offset) {
  FieldReader in(bytes + 4);
  SegmentHeader segment;
  segment.offset = offset;
  in.U16();  // format version
  segment.mode = in.U16();
  in.U16();     // posting area present
  in.Skip(36);  // dictionary header
  in.U64();     // posting area offset
  segment.posting_bytes = in.U64();
  segment.terms = in.U32();
  in.U16();  // record table present
  in.U64();
  segment.record_table_bytes = in.U64();
  in.U64();
  segment.norm_bytes = in.U64();
  in.Skip(12);  // smallest and largest norm, norm level base
  segment.records = in.U32();
  segment.optimized = in.U16() == 1;
  in.Skip(12 + 8);  // reserved fields and the four group sizes
  segment.length = in.U64();
  return segment;
}

bool ReadSegments(std::FILE* file, IndexFileLayout* layout, std::string* why) {
  uint64_t offset = layout->header.first_segment;
  for (uint32_t i = 0; i < layout->header.segment_count; ++i) {
    uint8_t bytes[kSegmentHeaderBytes];
    // The magic number is tested at each step, so a wrong length or segment count ends in an error
    // once the walk lands on something else.
    if (!ReadAt(file, offset, bytes, sizeof bytes) || FieldReader(bytes).U32() != kSegmentMagic) {
      *why = "segment " + std::to_string(i + 1) + " at byte " + std::to_string(offset) +
             " has no segment header";
      return false;
    }
    layout->segments.push_back(DecodeSegmentHeader(bytes, static_cast<uint32_t>(offset)));
    // A zero length would leave offset in place and read the same header again on each pass.
    if (layout->segments.back().length == 0) {
      *why = "segment " + std::to_string(i + 1) + " claims a length of 0";
      return false;
    }
    // Segments lie end to end: one at 8192 with length 1000 puts the next at 9192.
    offset += layout->segments.back().length;
  }
  return true;
}

}  // namespace

uint64_t RecordsOf(const IndexFileLayout& layout) {
  // Summed in 64 bits because the 32-bit counts of several segments can exceed 32 bits together.
  uint64_t records = 0;
  for (const SegmentHeader& segment : layout.segments) records += segment.records;
  return records;
}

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
  uint8_t copies[2 * kFileHeaderBytes];
  // The order matters: magic is decoded only once it has been filled. A file shorter than 4204
  // bytes fails here too, as both header copies must be present.
  if (!ReadAt(file.get(), kMagicOffset, magic, sizeof magic) ||
      FieldReader(magic).U32() != kFileMagic ||
      !ReadAt(file.get(), kHeaderCopy1, copies, sizeof copies)) {
    *why = index_file_name + " is not an index file";
    return false;
  }
  layout->header = DecodeFileHeader(copies, copies + kFileHeaderBytes);
  // Set before the segments are read, so that a caller can still use the header when the walk
  // returns false.
  layout->header_read = true;
  return ReadSegments(file.get(), layout, why);
}

}  // namespace tessel
