/*
 * Moves a segment header between memory and an index file one field at a time, so struct padding
 * never reaches the file. Nothing in the file labels the fields: Read and the two partial writers
 * must keep the same order and widths. The dictionary header sits between the leading and trailing
 * fields.
 */
#include "retrieval/segment_header.h"

#include <bit>

#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {
namespace {

int ReadFloat(FileClassT* file, float* value) {
  // The float travels as its 32-bit pattern, so a value written and read back keeps its exact
  // bits.
  uint32_t bits;
  if (!file->ReadU32(&bits)) return 0;
  *value = std::bit_cast<float>(bits);
  return 1;
}

int WriteFloat(FileClassT* file, float value) {
  return file->WriteU32(std::bit_cast<uint32_t>(value));
}

}  // namespace

int32_t SegmentHeaderT::Read(FileClassT* file) {
  if (!file->ReadU32(&magic)) return IX_ERR_READ;
  // Tested before the other fields are read, so a file of another kind gives -13 even if it is too
  // short for a whole header.
  if (magic != kSegmentMagic) return IX_ERR_NOT_INDEX;
  uint32_t reserved;
  // The chain stops at the first failed read, leaving the fields before it already overwritten.
  // The two reads into reserved only move the position past filler that WriteTrailing writes as
  // zeros.
  const bool ok =
      file->ReadU16(&version) && file->ReadU16(&mode) && file->ReadU16(&hasPostingArea) &&
      dictionary.Read(file) && file->ReadU64(&postingOffset) && file->ReadU64(&postingLength) &&
      file->ReadU32(&terms) && file->ReadU16(&hasRecordTable) &&
      file->ReadU64(&recordTableOffset) && file->ReadU64(&recordTableLength) &&
      file->ReadU64(&normBlockOffset) && file->ReadU64(&normBlockLength) &&
      ReadFloat(file, &smallestNorm) && ReadFloat(file, &largestNorm) &&
      ReadFloat(file, &levelBase) && file->ReadU32(&records) && file->ReadU16(&optimised) &&
      file->ReadU64(&reserved) && file->ReadU32(&reserved) && file->ReadU16(&groupSizes[0]) &&
      file->ReadU16(&groupSizes[1]) && file->ReadU16(&groupSizes[2]) &&
      file->ReadU16(&groupSizes[3]) && file->ReadU64(&segmentLength);
  return ok ? IX_OK : IX_ERR_READ;
}

int SegmentHeaderT::Write(FileClassT* file) const {
  return WriteLeading(file) && dictionary.Write(file) && WriteTrailing(file);
}

// These fields take 4 + 2 + 2 + 2 = 10 bytes, which must stay equal to kDictionaryHeaderPosition.
int SegmentHeaderT::WriteLeading(FileClassT* file) const {
  return file->WriteU32(magic) && file->WriteU16(version) && file->WriteU16(mode) &&
         file->WriteU16(hasPostingArea);
}

int SegmentHeaderT::WriteTrailing(FileClassT* file) const {
  return file->WriteU64(postingOffset) && file->WriteU64(postingLength) &&
         file->WriteU32(terms) && file->WriteU16(hasRecordTable) &&
         file->WriteU64(recordTableOffset) && file->WriteU64(recordTableLength) &&
         file->WriteU64(normBlockOffset) && file->WriteU64(normBlockLength) &&
         WriteFloat(file, smallestNorm) && WriteFloat(file, largestNorm) &&
         WriteFloat(file, levelBase) && file->WriteU32(records) && file->WriteU16(optimised) &&
         file->WriteU64(0) && file->WriteU32(0) && file->WriteU16(groupSizes[0]) &&
         file->WriteU16(groupSizes[1]) && file->WriteU16(groupSizes[2]) &&
         file->WriteU16(groupSizes[3]) && file->WriteU64(segmentLength);
}

}  // namespace tessel
