/*
 * Loads and checks one segment's header, finds terms in its dictionary by key or ordinal, steps
 * through them in key order and hands out readers for their lists. LoadSegment comes first;
 * FindTerm or TermAtPosition then opens the dictionary, and until one has, stepping answers
 * IX_ERR_NO_CURRENT_KEY. Lookups and steps share one cursor, the entry decoded at it (term_,
 * usable while termValid_ is set) and a gap, a key range known to hold no term, which spares
 * FindTerm tree searches. The functions at the end wrap these for callers that pass a key's bytes
 * and length separately.
 */
#include "retrieval/index_reader.h"

#include <cstring>
#include <new>

#include "dictionary/key_order.h"
#include "retrieval/compressed_query_vector.h"
#include "retrieval/index_decompressor.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {
namespace {

// Pages each segment reader adds to the index file's page cache.
constexpr uint32_t kPageBudget = 5;

bool IsIndexMode(uint32_t mode) {
  return mode == RECORD_MODE || mode == WORD_MODE || mode == IDF_MODE;
}

// A block of length bytes at offset lies inside a segment of segmentLength bytes.
bool InsideSegment(uint32_t offset, uint32_t length, uint32_t segmentLength) {
  // Subtracting avoids a sum that could wrap. In a segment of 100 bytes, offset 90 takes length 10
  // but not 11, and offset 101 fails before 100 - 101 is formed.
  return offset <= segmentLength && length <= segmentLength - offset;
}

}  // namespace

IndexReaderT::IndexReaderT() : dictionary_(kPageBudget) {}

IndexReaderT::~IndexReaderT() = default;

int32_t IndexReaderT::LoadSegment(FileClassT* file) {
  file_ = file;
  // The segment starts where the file stands, so the caller seeks there first.
  segmentStart_ = file->Tell();
  const int32_t status = header_.Read(file);
  if (status != IX_OK) return status;
  if (!HeaderIsSound()) return IX_ERR_NOT_INDEX;
  if (!file->Seek(segmentStart_ + kDictionaryHeaderPosition) || !dictionary_.Attach(file)) {
    return IX_ERR_NOT_INDEX;
  }
  // Every query looks its terms up in every segment, so the root page is read with the
  // header; one that cannot be read now is tried again by the first lookup, which reports it.
  static_cast<void>(dictionary_.LoadRoot());
  return IX_OK;
}

bool IndexReaderT::HeaderIsSound() const {
  const uint32_t length = header_.segmentLength;
  if (!IsIndexMode(header_.mode) || length < kSegmentHeaderSize) return false;
  // Keeps segmentStart_ plus an offset inside the segment within 32 bits, which the sum in
  // DecodeCurrent relies on.
  if (length > UINT32_MAX - segmentStart_) return false;
  if (!InsideSegment(header_.postingOffset, header_.postingLength, length)) return false;
  // In this mode the record table and norm block fields stay unchecked, so nothing may rely on
  // them.
  if (header_.mode == RECORD_MODE) return true;
  return InsideSegment(header_.recordTableOffset, header_.recordTableLength, length) &&
         InsideSegment(header_.normBlockOffset, header_.normBlockLength, length);
}

// The flag is set only on success, so a failed root read is tried again by the next lookup.
int32_t IndexReaderT::OpenDictionary() {
  if (dictionaryOpen_) return IX_OK;
  if (!dictionary_.LoadRoot()) return IX_ERR_GENERAL;
  dictionaryOpen_ = true;
  return IX_OK;
}

// The value is a length byte followed by the entry's bytes. termValid_ is cleared first so that a
// failed decode leaves no earlier term looking current.
int32_t IndexReaderT::DecodeCurrent() {
  termValid_ = false;
  const uint8_t* value = cursor_.Value();
  if (!DecodeTermEntry(value + 1, value[0], segmentStart_ + header_.postingOffset,
                       header_.postingLength, &term_)) {
    return IX_ERR_READ;
  }
  // The decompressor fails a list that holds a record beyond this one.
  term_.lastRecord = header_.records;
  termValid_ = true;
  return IX_OK;
}

// The copied key includes its length byte, so key needs up to 256 bytes of room; it may be null.
int32_t IndexReaderT::CopyCurrent(uint8_t* key, uint32_t* records, uint32_t* hits) const {
  if (!termValid_) return IX_ERR_NO_CURRENT_KEY;
  if (key != nullptr) std::memcpy(key, cursor_.Key(), cursor_.Key()[0] + 1u);
  *records = term_.records;
  *hits = term_.hits;
  return IX_OK;
}

// A miss is IX_OK with *found 0. After a search that misses, the cursor rests on the next greater
// key with its entry decoded, so CurrentTerm answers that key.
int32_t IndexReaderT::FindTerm(const uint8_t* key, int32_t* found, uint32_t* records,
                               uint32_t* hits) {
  *found = 0;
  *records = 0;
  *hits = 0;
  int32_t status = OpenDictionary();
  if (status != IX_OK) return status;
  // Browsing asks for the key it has just stepped to: the cursor already stands there. A key
  // in the gap below the cursor is not in the segment, whose next greater key the cursor
  // stands on already.
  if (termValid_ && std::memcmp(cursor_.Key(), key, key[0] + 1u) == 0) {
    *found = 1;
    return CopyCurrent(nullptr, records, hits);
  }
  if (InGap(key)) return IX_OK;
  // The search moves the cursor, so the old term and gap are dropped first and a failure leaves
  // neither behind.
  termValid_ = false;
  gap_.known = false;
  const int answer = dictionary_.Search(&cursor_, key);
  if (answer == ReadBTreeT::kFailed) return IX_ERR_GENERAL;
  if (cursor_.OnKey()) {
    status = DecodeCurrent();
    if (status != IX_OK) return status;
  }
  NoteGap(key, answer == ReadBTreeT::kFound);
  if (answer == ReadBTreeT::kFound) {
    *found = 1;
    *records = term_.records;
    *hits = term_.hits;
  }
  return IX_OK;
}

int32_t IndexReaderT::CurrentTerm(uint8_t* key, uint32_t* records, uint32_t* hits) {
  if (!dictionaryOpen_) return IX_ERR_NO_CURRENT_KEY;
  return CopyCurrent(key, records, hits);
}

// endAnswer is what the step answers when its direction has no more keys. Only a move decodes a
// new entry.
int32_t IndexReaderT::AfterStep(int answer, int endAnswer, uint8_t* key, uint32_t* records,
                                uint32_t* hits) {
  if (answer == endAnswer) return IX_ERR_END_OF_WORDLIST;
  if (answer != ReadBTreeT::kMoved) return IX_ERR_GENERAL;
  const int32_t status = DecodeCurrent();
  if (status != IX_OK) return status;
  return CopyCurrent(key, records, hits);
}

// A step from a key leaves no key between it and the next one.
int32_t IndexReaderT::NextTerm(uint8_t* key, uint32_t* records, uint32_t* hits) {
  if (!dictionaryOpen_) return IX_ERR_NO_CURRENT_KEY;
  uint8_t from[256];
  const bool fromKey = cursor_.OnKey();
  // The step replaces the cursor's key, so the lower end of the new gap is copied beforehand.
  if (fromKey) std::memcpy(from, cursor_.Key(), cursor_.Key()[0] + 1u);
  const int answer = dictionary_.StepForward(&cursor_);
  if (answer == ReadBTreeT::kMoved) {
    if (fromKey) {
      NoteGap(from, true);
    } else {
      gap_.known = false;
    }
  }
  return AfterStep(answer, ReadBTreeT::kNoNext, key, records, hits);
}

int32_t IndexReaderT::PreviousTerm(uint8_t* key, uint32_t* records, uint32_t* hits) {
  if (!dictionaryOpen_) return IX_ERR_NO_CURRENT_KEY;
  // The gap ends at the cursor, which is about to move below it.
  gap_.known = false;
  return AfterStep(dictionary_.StepBack(&cursor_), ReadBTreeT::kNoPrevious, key, records,
                   hits);
}

// Ordinals count from 1. Answers 3 with the key copied, 4 when the ordinal is out of range, 0 on
// failure: with 10 terms, ordinals 0 and 11 give 4 when the seek fails.
int IndexReaderT::TermAtPosition(uint8_t* key, uint32_t ordinal) {
  if (OpenDictionary() != IX_OK) return 0;
  gap_.known = false;
  if (!dictionary_.SeekOrdinal(&cursor_, ordinal)) {
    termValid_ = false;
    return ordinal == 0 || ordinal > header_.terms ? 4 : 0;
  }
  if (DecodeCurrent() != IX_OK) return 0;
  std::memcpy(key, cursor_.Key(), cursor_.Key()[0] + 1u);
  return 3;
}

// With keys cat and dog, a search for cow stops on dog and notes cow as not held: cow and dig are
// then known misses, while cat needs a search. After a step from cat to dog, cat is held and so
// lies outside the gap.
bool IndexReaderT::InGap(const uint8_t* key) const {
  if (!gap_.known) return false;
  const int fromBelow = CompareKeys(key, gap_.below);
  if (fromBelow < 0 || (fromBelow == 0 && gap_.belowHeld)) return false;
  // Past the last key the gap has no upper end.
  if (!cursor_.OnKey()) return true;
  // An entry that failed to decode is searched for again, so that its failure is reported again.
  return termValid_ && CompareKeys(key, cursor_.Key()) < 0;
}

// Only the lower end is stored; the upper end is the cursor's key, so whatever moves the cursor
// must renew or forget the gap.
void IndexReaderT::NoteGap(const uint8_t* key, bool held) {
  gap_.known = true;
  gap_.belowHeld = held;
  std::memcpy(gap_.below, key, key[0] + 1u);
}

std::unique_ptr<CompressedQueryVectorT> IndexReaderT::MakeTermVector(int32_t* status,
                                                                     Walk walk) {
  if (!termValid_) {
    *status = IX_ERR_NO_CURRENT_KEY;
    return nullptr;
  }
  WordGroupTableT* table = walk == Walk::kSkipping ? GroupTableFor(term_) : nullptr;
  return CompressedQueryVectorT::Create(file_, term_, status, table);
}

// Tables are kept per list, so later term vectors reuse the group starts already noted. The map
// owns them, and the pointer must not outlive this reader.
WordGroupTableT* IndexReaderT::GroupTableFor(const TermInfoT& info) {
  if (info.mode != WORD_MODE || !info.inFile || info.entries < kTabledEntries) return nullptr;
  try {
    std::unique_ptr<WordGroupTableT>& table =
        groupTables_[uint64_t{info.fileOffset} << 32 | info.entries];
    // A new slot is null; if making its table throws, it stays null and the next call tries again.
    if (!table) table = std::make_unique<WordGroupTableT>(&groupTableBudget_, info.entries);
    return table.get();
  } catch (const std::bad_alloc&) {
    // The list is read without one.
    return nullptr;
  }
}

int32_t IndexReaderT::AttachDecompressor(const TermInfoT& info,
                                         IndexDecompressorT* decompressor) {
  return decompressor->InitFromTerm(file_, info) ? IX_OK : IX_ERR_GENERAL;
}

int32_t IndexReaderT::ShareFile(bool shared) {
  return file_->ShareForReading(shared) ? IX_OK : IX_ERR_MEMORY;
}

// A key of 300 bytes is searched by its first 255. The status does not tell a hit from a miss;
// CurrentKey shows the key reached.
void IndexReaderT::FindKey(const uint8_t* key, uint32_t length, int32_t* status) {
  uint8_t searched[256];
  searched[0] = static_cast<uint8_t>(length > 255 ? 255 : length);
  std::memcpy(searched + 1, key, searched[0]);
  int32_t found;
  uint32_t records;
  uint32_t hits;
  *status = FindTerm(searched, &found, &records, &hits);
}

// Running out of keys and having no current key both become IX_NOT_FOUND. Key and length are
// written only on IX_OK, without a terminator.
void IndexReaderT::CopyKeyOut(uint8_t* key, uint32_t* length, int32_t* status,
                              int32_t stepStatus) const {
  if (stepStatus == IX_ERR_END_OF_WORDLIST || stepStatus == IX_ERR_NO_CURRENT_KEY) {
    *status = IX_NOT_FOUND;
    return;
  }
  *status = stepStatus;
  if (stepStatus != IX_OK) return;
  *length = cursor_.Key()[0];
  std::memcpy(key, cursor_.Key() + 1, *length);
}

void IndexReaderT::CurrentKey(uint8_t* key, uint32_t* length, int32_t* status) {
  uint32_t records;
  uint32_t hits;
  CopyKeyOut(key, length, status, CurrentTerm(nullptr, &records, &hits));
}

void IndexReaderT::NextKey(uint8_t* key, uint32_t* length, int32_t* status) {
  uint32_t records;
  uint32_t hits;
  // The step runs before CopyKeyOut is entered, so the key copied is the one stepped to.
  CopyKeyOut(key, length, status, NextTerm(nullptr, &records, &hits));
}

void IndexReaderT::PreviousKey(uint8_t* key, uint32_t* length, int32_t* status) {
  uint32_t records;
  uint32_t hits;
  CopyKeyOut(key, length, status, PreviousTerm(nullptr, &records, &hits));
}

}  // namespace tessel
