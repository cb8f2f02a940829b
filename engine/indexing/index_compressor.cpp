/*
 * Turns merged postings and per-record word counts into one index segment. Each term's postings
 * are coded as a list that stays inline in its dictionary entry or goes to the posting area; the
 * parts grow in temporary files and are joined at the end. The calls run in order: build the data,
 * WriteSegmentHeader to reserve the header, AppendSegmentBody, then RewriteSegmentHeader with the
 * final offsets. A second encoder can code an upper key range by LogTermsFrom, and the first takes
 * it over through AppendTermsOf before its FinishTerms.
 */
#include "indexing/index_compressor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "indexing/merged_file_input.h"
#include "indexing/run_posting_codec.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {

namespace {

constexpr uint32_t kScratchBuffer = 4096;
constexpr uint32_t kReadBuffer = 65536;
constexpr uint32_t kEntryFormat = 1;
// Three little-endian 32-bit numbers that follow the key of a merged entry.
constexpr uint32_t kMergedHeaderBytes = 12;
constexpr uint32_t kMaxValueLength = 255;

// The bytes 10, 2, 0, 0 give 10 + 2 * 256 = 522. Each byte is widened to unsigned first, so that a
// top byte of 128 or more is not shifted into the sign bit of an int.
uint32_t LittleEndian32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}


// Opens one of the session's files again from its start, for reading: 0, -12 or -11.
int32_t Reopen(FileClassT* file, uint32_t largestBuffer) {
  if (!file->Close()) return IX_ERR_CLOSE;
  return OpenForReading(file, largestBuffer) ? IX_OK : IX_ERR_OPEN;
}

// A fresh temporary file opened for writing: 0, -1 or -11.
int32_t CreateScratchFile(TemporaryFile* file) {
  *file = NewTemporaryFile();
  if (*file == nullptr) return IX_ERR_MEMORY;
  return OpenForWriting(file->get(), kScratchBuffer) ? IX_OK : IX_ERR_OPEN;
}

}  // namespace

IndexCompressorT::IndexCompressorT(uint32_t pageSize) : pageSize_(pageSize) {}

// A null mergedData gives a segment without terms but still with its record table, if wordCounts
// is there.
int32_t IndexCompressorT::BuildSegmentData(FileClassT* mergedData, FileClassT* wordCounts,
                                           FileClassT* norms, uint32_t mode,
                                           uint32_t recordCount, float smallestNorm,
                                           float largestNorm) {
  if (mergedData == nullptr) {
    return BuildSegmentDataFrom(nullptr, wordCounts, norms, mode, recordCount, smallestNorm,
                                largestNorm);
  }
  MergedFileInputT input(mergedData);
  const int32_t status = input.Open(kReadBuffer);
  if (status != IX_OK) return status;
  return BuildSegmentDataFrom(&input, wordCounts, norms, mode, recordCount, smallestNorm,
                              largestNorm);
}

int32_t IndexCompressorT::BuildSegmentDataFrom(MergedInputT* merged, FileClassT* wordCounts,
                                               FileClassT* norms, uint32_t mode,
                                               uint32_t recordCount, float smallestNorm,
                                               float largestNorm) {
  int32_t status =
      BeginSegmentData(wordCounts, norms, mode, recordCount, smallestNorm, largestNorm);
  if (status == IX_OK) status = EncodeTermsFrom(merged);
  return status == IX_OK ? FinishTerms() : status;
}

// Without wordCounts no record table is begun and norms is not looked at. The header is reset
// first, since the record table and the posting area both set fields in it.
int32_t IndexCompressorT::BeginSegmentData(FileClassT* wordCounts, FileClassT* norms,
                                           uint32_t mode, uint32_t recordCount,
                                           float smallestNorm, float largestNorm) {
  BeginSegment(mode, recordCount, 0);
  if (wordCounts != nullptr) {
    const int32_t status = EncodeRecordTable(wordCounts, norms, smallestNorm, largestNorm);
    if (status != IX_OK) return status;
  }
  return StartTerms(mode);
}

// Codes a key range for another encoder's AppendTermsOf: the terms go to a log instead of a
// dictionary, which is not even initialised here. The log must exist before the first term,
// because EncodeTerm chooses its target by termLog_ being set.
int32_t IndexCompressorT::LogTermsFrom(MergedInputT* merged, uint32_t mode) {
  int32_t status = CreateScratchFile(&termLog_);
  if (status == IX_OK) status = StartPostingArea(mode);
  if (status == IX_OK) status = EncodeTermsFrom(merged);
  // AppendTermsOf reads both files back, so nothing may stay behind in their write buffers.
  if (status == IX_OK && (!termLog_->Flush() || !postingArea_->Flush())) status = IX_ERR_WRITE;
  return status;
}

void IndexCompressorT::BeginSegment(uint32_t mode, uint32_t recordCount, uint16_t optimised) {
  header_ = SegmentHeaderT();
  header_.mode = static_cast<uint16_t>(mode);
  header_.records = recordCount;
  header_.optimised = optimised;
}

// Word counts without norms are refused with IX_ERR_READ, as each record's entry needs both.
int32_t IndexCompressorT::EncodeRecordTable(FileClassT* wordCounts, FileClassT* norms,
                                            float smallestNorm, float largestNorm) {
  int32_t status = BeginRecordTable(smallestNorm, largestNorm);
  if (status == IX_OK) status = Reopen(wordCounts, kScratchBuffer);
  if (status == IX_OK) status = norms != nullptr ? Reopen(norms, kScratchBuffer) : IX_ERR_READ;
  if (status == IX_OK) status = AddRecords(wordCounts, norms);
  return status == IX_OK ? FinishRecordTable(norms) : status;
}

// The norms go into the header as measured over the records; levels are measured from them.
int32_t IndexCompressorT::BeginRecordTable(float smallestNorm, float largestNorm) {
  header_.hasRecordTable = 1;
  header_.smallestNorm = smallestNorm;
  header_.largestNorm = largestNorm;
  header_.levelBase = RecordTableEncoder::LevelBase(smallestNorm, largestNorm);
  const int32_t status = CreateScratchFile(&recordTableFile_);
  if (status != IX_OK) return status;
  const bool begun = recordTable_.Begin(recordTableFile_.get(),
                                        RecordTableEncoder::MeasuredSmallest(smallestNorm),
                                        header_.levelBase);
  return begun ? IX_OK : IX_ERR_COMPRESSION;
}

// The table and the norm block must each hold exactly one entry per record.
int32_t IndexCompressorT::FinishRecordTable(FileClassT* norms) {
  // The 64-bit factor keeps the product from wrapping: 1073741824 records times 4 would be 0 in 32
  // bits, and an empty norm file would pass.
  if (!recordTable_.Finish() || recordTable_.Records() != header_.records ||
      norms->FileSize() != header_.records * uint64_t{4}) {
    return IX_ERR_COMPRESSION;
  }
  // Only the pointer is kept. The caller's file must last until AppendSegmentBody has copied it.
  norms_ = norms;
  return IX_OK;
}

// One entry per word count, up to the end of the word-count file.
int32_t IndexCompressorT::AddRecords(FileClassT* wordCounts, FileClassT* norms) {
  uint32_t wordCount;
  // A failed read ends the loop just as the end of the file does; FinishRecordTable then finds
  // fewer entries than records. Norms left over are found there too, by the file size.
  while (wordCounts->ReadU32(&wordCount)) {
    uint32_t normBits;
    if (!norms->ReadU32(&normBits)) return IX_ERR_READ;
    if (!recordTable_.Add(wordCount, std::bit_cast<float>(normBits))) return IX_ERR_COMPRESSION;
  }
  return IX_OK;
}

int32_t IndexCompressorT::EncodeTermsFrom(MergedInputT* merged) {
  while (merged != nullptr && !merged->AtEnd()) {
    if (!EncodeTerm(merged)) return IX_ERR_GENERAL;
  }
  return IX_OK;
}

int32_t IndexCompressorT::StartTerms(uint32_t mode) {
  const int32_t status = StartPostingArea(mode);
  if (status != IX_OK) return status;
  return dictionary_.Init(pageSize_) ? IX_OK : IX_ERR_GENERAL;
}

// Sets the mode itself because LogTermsFrom comes here without BeginSegment. The term count starts
// at 0 here and grows with BeginList and AppendLoggedTerm.
int32_t IndexCompressorT::StartPostingArea(uint32_t mode) {
  header_.mode = static_cast<uint16_t>(mode);
  header_.hasPostingArea = 1;
  header_.terms = 0;
  return CreateScratchFile(&postingArea_);
}

// A merged entry: key length, key bytes, then little-endian occurrences, posting data length
// and posting count, then the postings.
int IndexCompressorT::EncodeTerm(MergedInputT* mergedData) {
  uint8_t head[kMergedHeaderBytes];
  // The first read fills key_[0], which the second takes as its length, so their order matters. An
  // empty key reads no further bytes.
  if (!mergedData->Read(key_.data(), 1) || !mergedData->Read(key_.data() + 1, key_[0]) ||
      !mergedData->Read(head, sizeof head)) {
    return 0;
  }
  const uint32_t occurrences = LittleEndian32(head);
  const uint32_t dataLength = LittleEndian32(head + 4);
  const uint32_t count = LittleEndian32(head + 8);
  BeginList();
  if (!AddPostings(mergedData, dataLength, count)) return 0;
  // In WORD_MODE the hits are the entries the list itself took; in the other modes the list does
  // not stand for single occurrences, so the merged total is used.
  const uint32_t hits = header_.mode == WORD_MODE ? list_.Entries() : occurrences;
  if (termLog_ != nullptr) return LogTerm(key_.data(), list_.Records(), hits);
  return StoreTerm(key_.data(), list_.Records(), hits);
}

// The postings come in blocks; the bytes of a posting that a block cuts are moved to the
// front and completed by the next block. The data must hold count postings exactly.
int IndexCompressorT::AddPostings(MergedInputT* mergedData, uint32_t dataLength,
                                  uint32_t count) {
  RunPostingCodecT codec(header_.mode);
  uint8_t* const block = postings_.data();
  uint32_t held = 0;  // bytes at the block's start not yet decoded
  uint32_t left = dataLength;
  while (left > 0) {
    // Reads only as much as fits behind the bytes held over from the previous block.
    const uint32_t take = std::min(left, static_cast<uint32_t>(postings_.size()) - held);
    if (!mergedData->Read(block + held, take)) return 0;
    left -= take;
    held += take;
    uint32_t at = 0;
    uint32_t record = 0;
    uint32_t value = 0;
    // Take answers 0 when the bytes left hold no whole posting. If a block ends one byte into a
    // posting, held becomes 1, that byte moves to the front and the next read continues at block +
    // 1.
    while (uint32_t used = codec.Take(block + at, held - at, &record, &value)) {
      if (count == 0 || !list_.Add(record, header_.mode == RECORD_MODE ? 1 : value)) return 0;
      --count;
      at += used;
    }
    held -= at;
    // Enough bytes for the longest posting that still do not decode mean bad data. Without this
    // test held could grow to the whole block; take would then be 0 and the loop would never end.
    if (held >= RunPostingCodecT::kLongestPosting) return 0;
    std::memmove(block, block + at, held);
  }
  return held == 0 && count == 0;
}

void IndexCompressorT::BeginList() {
  ++header_.terms;
  list_.Begin(header_.mode, postingArea_.get());
}

// Adds the list just filled to the dictionary under key, inline if it can. The tests on records
// and hits protect BuildEntryValue, where hits - records + 1 must be at least 1 to have a delta
// code.
int IndexCompressorT::StoreTerm(const uint8_t* key, uint32_t records, uint32_t hits) {
  if (!list_.Finish() || records == 0 || hits < records) return 0;
  const uint32_t length = BuildEntryValue(CurrentPlace(records, hits));
  if (length == 0) return 0;
  const int added = InsertTerm(key, length);
  if (added != WriteBTreeT::kPageFull) return added == WriteBTreeT::kAdded;
  // An inline entry too long for any page keeps its list in the posting area instead.
  if (!list_.MoveToPostingArea()) return 0;
  // The value is built again because an offset now replaces the list's bytes. A page that is still
  // full is a failure this time.
  TermPlace inFile = CurrentPlace(records, hits);
  inFile.inPostingArea = true;
  const uint32_t inFileLength = BuildEntryValue(inFile);
  return inFileLength != 0 && InsertTerm(key, inFileLength) == WriteBTreeT::kAdded;
}

// inlineBytes is a pointer and not a copy, so a place is to be used before the next list begins.
IndexCompressorT::TermPlace IndexCompressorT::CurrentPlace(uint32_t records,
                                                           uint32_t hits) const {
  TermPlace place;
  place.records = records;
  place.hits = hits;
  place.inPostingArea = list_.InPostingArea();
  place.offset = list_.StartOffset();
  place.inlineBytes = list_.InlineBytes();
  place.inlineLength = list_.Length();
  return place;
}

// Builds the value in entry_ and returns its length, or 0 on failure. Records 3, hits 5, WORD_MODE
// and an inline list take 1 + 4 + 4 + 3 + 1 = 13 bits, padded to the 2 bytes AA A0 in hexadecimal;
// the list follows from the next byte on. Offsets are stored plus 1, since 0 has no delta code.
// The writer has no spill file, so a value too long for entry_ fails.
uint32_t IndexCompressorT::BuildEntryValue(const TermPlace& place) {
  BitWriter value(entry_.data(), static_cast<uint32_t>(entry_.size()), nullptr);
  if (!value.PutGamma(kEntryFormat) || !value.PutDelta(place.records) ||
      !value.PutDelta(place.hits - place.records + 1) || !value.PutGamma(header_.mode) ||
      !value.PutBits(place.inPostingArea ? 1 : 0, 1) ||
      (place.inPostingArea && (!value.PutDelta(1) || !value.PutDelta(place.offset + 1))) ||
      !value.Finish()) {
    return 0;
  }
  uint32_t length = value.BytesWritten();
  if (!place.inPostingArea) {
    // After 2 bytes of codes an inline list of 253 bytes still fits, one of 254 does not.
    if (length + place.inlineLength > kMaxValueLength) return 0;
    std::copy_n(place.inlineBytes, place.inlineLength, entry_.data() + length);
    length += place.inlineLength;
  }
  return length;
}

// A logged term: key length and bytes, records, hits, then 1 and the list's offset in this
// encoder's posting area, or 0, the inline list's length byte and its bytes. An inline list
// whose entry could never fit a dictionary page goes to the posting area here already, as
// StoreTerm would move it.
int IndexCompressorT::LogTerm(const uint8_t* key, uint32_t records, uint32_t hits) {
  if (!list_.Finish() || records == 0 || hits < records) return 0;
  TermPlace place = CurrentPlace(records, hits);
  if (!place.inPostingArea) {
    const uint32_t length = BuildEntryValue(place);
    if (length == 0) return 0;
    // The same bound as in InsertTerm, and the two must stay in step: AppendLoggedTerm cannot move
    // a list any more and takes kPageFull as a failure.
    if (key[0] + length + 5 > pageSize_) {
      if (!list_.MoveToPostingArea()) return 0;
      place.inPostingArea = true;
    }
  }
  FileClassT& log = *termLog_;
  // AppendLoggedTerm reads these fields back in exactly this order.
  if (!log.WriteByte(key[0]) || !log.Write(key + 1, key[0]) || !log.WriteU32(records) ||
      !log.WriteU32(hits) || !log.WriteByte(place.inPostingArea ? 1 : 0)) {
    return 0;
  }
  if (place.inPostingArea) return log.WriteU32(place.offset);
  // The length fits its byte, because BuildEntryValue has refused a value of more than 255 bytes.
  return log.WriteByte(static_cast<uint8_t>(place.inlineLength)) &&
         log.Write(place.inlineBytes, place.inlineLength);
}

// The upper range's lists follow this encoder's in the posting area, so their offsets grow
// by its length; its terms follow in the dictionary.
int32_t IndexCompressorT::AppendTermsOf(IndexCompressorT* upper) {
  // Both encoders must use the same mode, as the entries are built with this one's header. Upper
  // must have gone through LogTermsFrom; without a log the call fails.
  FileClassT* log = upper->termLog_.get();
  // Taken before the copy, which moves the end. With 1000 bytes here already, a list at offset 40
  // in the upper area is found at 1040.
  const uint32_t shift = postingArea_->Tell();
  if (log == nullptr || !postingArea_->CopyToEnd(upper->postingArea_.get(), 0) ||
      !log->Seek(0)) {
    return IX_ERR_GENERAL;
  }
  for (uint32_t i = 0; i < upper->header_.terms; ++i) {
    if (!AppendLoggedTerm(log, shift)) return IX_ERR_GENERAL;
  }
  return IX_OK;
}

int IndexCompressorT::AppendLoggedTerm(FileClassT* log, uint32_t shift) {
  uint8_t flag = 0;
  TermPlace place;
  if (!log->Read(key_.data(), 1) || !log->Read(key_.data() + 1, key_[0]) ||
      !log->ReadU32(&place.records) || !log->ReadU32(&place.hits) || !log->Read(&flag, 1)) {
    return 0;
  }
  place.inPostingArea = flag != 0;
  // Room for the longest list a length byte can announce. It has to outlive BuildEntryValue, which
  // copies the list into entry_.
  std::array<uint8_t, 256> inlineBytes;
  if (place.inPostingArea) {
    if (!log->ReadU32(&place.offset)) return 0;
    place.offset += shift;
  } else {
    uint8_t length = 0;
    if (!log->Read(&length, 1) || !log->Read(inlineBytes.data(), length)) return 0;
    place.inlineBytes = inlineBytes.data();
    place.inlineLength = length;
  }
  ++header_.terms;
  // The value is coded only now, because the shifted offset can need a longer code than the logged
  // one.
  const uint32_t length = BuildEntryValue(place);
  return length != 0 && InsertTerm(key_.data(), length) == WriteBTreeT::kAdded;
}

// A full leaf page gets a new one when the entry fits a page at all; kPageFull is left for an
// entry that never will.
int IndexCompressorT::InsertTerm(const uint8_t* key, uint32_t valueLength) {
  const int added = dictionary_.AddKey(key, entry_.data(), valueLength);
  if (added != WriteBTreeT::kPageFull) return added;
  if (key[0] + valueLength + 5 > pageSize_) return WriteBTreeT::kPageFull;
  if (!dictionary_.FlushLeafPage()) return 0;
  const int retried = dictionary_.AddKey(key, entry_.data(), valueLength);
  // A fresh page that is full as well becomes a plain failure, so that kPageFull keeps its one
  // meaning, which StoreTerm answers by moving the list.
  return retried == WriteBTreeT::kPageFull ? 0 : retried;
}

int32_t IndexCompressorT::FinishTerms() {
  if (!dictionary_.Finish()) return IX_ERR_GENERAL;
  dictionary_.ReleaseBuffers();
  return IX_OK;
}

// Reserves the header's place, as the offsets and lengths are known only after the body is
// written. RewriteSegmentHeader writes the same three parts in the same order over it, so a change
// to one needs the same change in the other.
int32_t IndexCompressorT::WriteSegmentHeader(FileClassT* segmentFile) {
  segmentFile_ = segmentFile;
  segmentStart_ = segmentFile->Tell();
  const bool written = header_.WriteLeading(segmentFile) &&
                       dictionary_.WriteHeaderPlaceholder(segmentFile) &&
                       header_.WriteTrailing(segmentFile);
  return written ? IX_OK : IX_ERR_WRITE;
}

// Needs WriteSegmentHeader first, which sets the file and the segment's start. Each temporary file
// is dropped once its copy is in the segment, so the body can be appended only once.
int32_t IndexCompressorT::AppendSegmentBody() {
  if (segmentFile_ == nullptr || !dictionary_.CopyToOutput()) return IX_ERR_GENERAL;
  if (!AppendBlock(postingArea_.get(), &header_.postingOffset, &header_.postingLength)) {
    return IX_ERR_GENERAL;
  }
  postingArea_.reset();
  if (header_.hasRecordTable) {
    if (!AppendBlock(recordTableFile_.get(), &header_.recordTableOffset,
                     &header_.recordTableLength) ||
        !AppendBlock(norms_, &header_.normBlockOffset, &header_.normBlockLength)) {
      return IX_ERR_GENERAL;
    }
    recordTableFile_.reset();
    norms_ = nullptr;
  }
  return IX_OK;
}

// Offsets count from the segment's start, not the file's: with the segment at 4096 and the file at
// 5096, a block of 300 bytes gets offset 1000 and length 300. The block's own file is deleted
// after the copy.
int IndexCompressorT::AppendBlock(FileClassT* block, uint32_t* offset, uint32_t* length) {
  if (block == nullptr) return 0;
  *offset = SegmentPosition();
  if (!segmentFile_->CopyToEnd(block, 0)) return 0;
  *length = SegmentPosition() - *offset;
  return block->Delete();
}

int32_t IndexCompressorT::RewriteSegmentHeader() {
  if (segmentFile_ == nullptr) return IX_ERR_WRITE;
  // Has to come before the Seek, while the file still stands at the segment's end. Afterwards the
  // file is left behind the header, not at the end.
  header_.segmentLength = SegmentPosition();
  header_.dictionary = dictionary_.Header();
  const bool written = segmentFile_->Seek(segmentStart_) && header_.WriteLeading(segmentFile_) &&
                       dictionary_.WriteHeader() && header_.WriteTrailing(segmentFile_);
  return written ? IX_OK : IX_ERR_WRITE;
}

uint32_t IndexCompressorT::SegmentPosition() const { return segmentFile_->Tell() - segmentStart_; }

}  // namespace tessel
