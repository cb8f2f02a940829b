/*
 * Converts one header copy between its big-endian bytes and the fields in memory. Read fetches 52
 * bytes and hands them to Parse, whose offsets must match the order in which Write puts the fields
 * out.
 */
#include "api/file_header.h"

#include "storage/file_class.h"

namespace tessel {

namespace {

uint32_t BigEndianAt(const uint8_t* bytes) {
  // Each byte is widened before its shift, since 0xD8 << 24 would not fit a signed int.
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

int FileHeaderT::Read(FileClassT* file) {
  uint8_t bytes[kHeaderCopySize];
  if (!file->Read(bytes, sizeof bytes)) return 0;
  Parse(bytes);
  return 1;
}

// The three offsets are 64-bit fields on disk, of which the low half counts; the rest are
// 32-bit.
void FileHeaderT::Parse(const uint8_t* bytes) {
  uint32_t* const fields[] = {&stamp, &segmentCount, &firstSegment, &lastSegment, &endOfData,
                              &state, &mode,         &created,      &modified,    &stampCopy};
  // firstSegment fills bytes 8 to 15, so its low half is at 12.
  const uint32_t offsets[] = {0, 4, 12, 20, 28, 32, 36, 40, 44, 48};
  for (int i = 0; i < 10; ++i) *fields[i] = BigEndianAt(bytes + offsets[i]);
}

uint32_t FileMagicAt(const uint8_t* bytes) { return BigEndianAt(bytes); }

int FileHeaderT::Write(FileClassT* file) const {
  // stampCopy goes last, so a write cut short leaves it different from a changed stamp.
  return file->WriteU32(stamp) && file->WriteU32(segmentCount) && file->WriteU64(firstSegment) &&
         file->WriteU64(lastSegment) && file->WriteU64(endOfData) && file->WriteU32(state) &&
         file->WriteU32(mode) && file->WriteU32(created) && file->WriteU32(modified) &&
         file->WriteU32(stampCopy);
}

}  // namespace tessel
