#include "retrieval/term_info.h"

#include "retrieval/bit_reader.h"
#include "tessel32.h"

namespace tessel {
namespace {

// The codes ahead of the list: format, records, hits - records + 1, mode, in-file bit and,
// for a list in the posting area, a number that is always 1 and the list's offset + 1.
struct EntryCodes {
  uint32_t format = 0;
  uint32_t records = 0;
  uint32_t extraHits = 0;
  uint32_t mode = 0;
  uint32_t inFile = 0;
  uint32_t offsetPlusOne = 0;
};

int ReadEntryCodes(BitReader* reader, EntryCodes* codes) {
  if (!reader->ReadGamma(&codes->format) || !reader->ReadDelta(&codes->records) ||
      !reader->ReadDelta(&codes->extraHits) || !reader->ReadGamma(&codes->mode) ||
      !reader->ReadBit(&codes->inFile)) {
    return 0;
  }
  uint32_t unused;
  return !codes->inFile || (reader->ReadDelta(&unused) && reader->ReadDelta(&codes->offsetPlusOne));
}

}  // namespace

int DecodeTermEntry(const uint8_t* value, uint32_t length, uint32_t postingStart,
                    uint32_t postingLength, TermInfoT* info) {
  BitReader reader;
  reader.AttachMemory(value, length);
  EntryCodes codes;
  if (!ReadEntryCodes(&reader, &codes)) return 0;
  const uint64_t hits = static_cast<uint64_t>(codes.records) + codes.extraHits - 1;
  if (hits > UINT32_MAX) return 0;
  if (codes.mode < RECORD_MODE || codes.mode > IDF_MODE) return 0;

  TermInfoT decoded;
  decoded.firstValue = codes.format;
  decoded.records = codes.records;
  decoded.hits = static_cast<uint32_t>(hits);
  decoded.mode = codes.mode;
  decoded.entries = codes.mode == WORD_MODE ? decoded.hits : decoded.records;
  decoded.inFile = codes.inFile;
  if (codes.inFile) {
    const uint32_t offset = codes.offsetPlusOne - 1;
    if (offset >= postingLength) return 0;
    const uint64_t end = static_cast<uint64_t>(postingStart) + postingLength;
    if (end > UINT32_MAX) return 0;
    decoded.fileOffset = postingStart + offset;
    decoded.fileEnd = static_cast<uint32_t>(end);
  } else {
    // The list starts at the byte after the one that holds the in-file bit.
    const uint32_t prefix = static_cast<uint32_t>((reader.BitsRead() + 7) / 8);
    decoded.inlineData = value + prefix;
    decoded.inlineLength = length - prefix;
  }
  *info = decoded;
  return 1;
}

}  // namespace tessel
