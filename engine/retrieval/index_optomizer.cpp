#include "retrieval/index_optomizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "dictionary/key_order.h"
#include "retrieval/hit.h"
#include "retrieval/index_decompressor.h"
#include "retrieval/index_reader.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {
namespace {

constexpr uint32_t kFileBuffer = 8192;
// Answer of IndexReaderT::TermAtPosition for a reader now on the key.
constexpr int kPositioned = 3;
// Starting points of the smallest and largest norm over the merged segments, the same an
// indexing session starts from (about 3.37E+38 and 8.43E-37): a segment whose norms are all 0
// carries them in its header and so changes neither.
constexpr uint32_t kSmallestNormStart = 0x7F7D87D7u;
constexpr uint32_t kLargestNormStart = 0x038F6DD4u;

// A fresh temporary file opened for writing: 0, -1 or -11.
int32_t CreateWorkFile(TemporaryFile* file) {
  *file = NewTemporaryFile();
  if (*file == nullptr) return IX_ERR_MEMORY;
  return OpenForWriting(file->get(), kFileBuffer) ? IX_OK : IX_ERR_OPEN;
}

}  // namespace

struct IndexOptomizerT::SegmentInput {
  IndexReaderT reader;
  // Lists in the posting area are read through one decompressor re-attached from list to
  // list, so that its view and buffer serve them all; inline lists through the other.
  IndexDecompressorT postingLists;
  IndexDecompressorT inlineLists;
  uint32_t start = 0;       // offset of the segment in the source
  uint32_t recordBase = 0;  // records of the merged segments before this one
  uint8_t key[256] = {};    // the key the reader stands on
};

IndexOptomizerT::IndexOptomizerT(FileClassT* source, uint32_t firstOffset, uint32_t mergeCount)
    : source_(source), firstOffset_(firstOffset), mergeCount_(mergeCount) {}

IndexOptomizerT::~IndexOptomizerT() = default;

int32_t IndexOptomizerT::Open() {
  const uint32_t end = source_->FileSize();
  uint32_t offset = firstOffset_;
  for (uint32_t i = 0; i < mergeCount_; ++i) {
    const int32_t status = LoadInput(offset, totalRecords_);
    if (status != IX_OK) return status;
    const SegmentHeaderT& header = inputs_.back()->reader.Header();
    if (header.records > UINT32_MAX - totalRecords_ || header.segmentLength > end - offset) {
      return IX_ERR_READ;
    }
    totalRecords_ += header.records;
    offset += header.segmentLength;
  }
  if (inputs_.empty()) return IX_ERR_READ;
  mode_ = inputs_.front()->reader.Mode();
  hasRecordTable_ = mode_ != RECORD_MODE;
  return InputsAgree() ? IX_OK : IX_ERR_READ;
}

int32_t IndexOptomizerT::LoadInput(uint32_t offset, uint32_t recordBase) {
  if (!source_->Seek(offset)) return IX_ERR_SEEK;
  std::unique_ptr<SegmentInput> input(new (std::nothrow) SegmentInput());
  if (!input) return IX_ERR_MEMORY;
  if (input->reader.LoadSegment(source_) != IX_OK) return IX_ERR_READ;
  input->start = offset;
  input->recordBase = recordBase;
  inputs_.push_back(std::move(input));
  return IX_OK;
}

// All segments of an index share its mode; the word-level and weighted ones keep one record
// table entry and one norm per record.
bool IndexOptomizerT::InputsAgree() const {
  for (const auto& input : inputs_) {
    const SegmentHeaderT& header = input->reader.Header();
    if (header.mode != mode_ || (header.hasRecordTable != 0) != hasRecordTable_) return false;
    if (hasRecordTable_ && header.normBlockLength != header.records * uint64_t{4}) return false;
  }
  return true;
}

int32_t IndexOptomizerT::Merge() {
  BeginSegment(mode_, totalRecords_, 1);
  int32_t status = MergeTerms();
  if (status == IX_OK && hasRecordTable_) status = MergeRecordTables();
  if (status == IX_OK) status = WriteOutput();
  heap_ = ReaderHeapT();
  inputs_.clear();
  if (status != IX_OK) output_.reset();
  return status;
}

int32_t IndexOptomizerT::MergeTerms() {
  int32_t status = StartTerms(mode_);
  if (status == IX_OK) status = PushFirstTerms();
  if (status == IX_OK) status = MergeHeap();
  return status == IX_OK ? FinishTerms() : status;
}

// A segment without keys stays out of the heap.
int32_t IndexOptomizerT::PushFirstTerms() {
  for (uint32_t i = 0; i < inputs_.size(); ++i) {
    SegmentInput& input = *inputs_[i];
    const int answer = input.reader.TermAtPosition(input.key, 1);
    if (answer == 0) return IX_ERR_READ;
    if (answer == kPositioned) heap_.Push(input.key, i);
  }
  return IX_OK;
}

// Keys leave the heap in ascending order, the lists of one key in segment order; a key that
// orders before the one being written can only come from a corrupt dictionary.
int32_t IndexOptomizerT::MergeHeap() {
  bool anyKey = false;
  while (!heap_.Empty()) {
    const ReaderHeapT::Entry top = heap_.Pop();
    SegmentInput* input = inputs_[top.segment].get();
    const int order = anyKey ? CompareKeys(input->key, key_) : 1;
    if (order < 0) return IX_ERR_READ;
    int32_t status = IX_OK;
    if (order > 0) {
      if (anyKey) status = FinishKey();
      BeginKey(input->key);
      anyKey = true;
    }
    if (status == IX_OK) status = AppendList(input);
    if (status == IX_OK) status = StepInput(top.segment);
    if (status != IX_OK) return status;
  }
  return anyKey ? FinishKey() : IX_OK;
}

int32_t IndexOptomizerT::StepInput(uint32_t segment) {
  SegmentInput& input = *inputs_[segment];
  uint32_t records;
  uint32_t hits;
  const int32_t status = input.reader.NextTerm(input.key, &records, &hits);
  if (status == IX_ERR_END_OF_WORDLIST) return IX_OK;
  if (status != IX_OK) return IX_ERR_READ;
  heap_.Push(input.key, segment);
  return IX_OK;
}

void IndexOptomizerT::BeginKey(const uint8_t* key) {
  std::memcpy(key_, key, key[0] + 1u);
  keyRecords_ = 0;
  keyHits_ = 0;
  BeginList();
}

// The segment's entries continue the key's list, its records shifted by the records of the
// segments before it; groups run on across segment boundaries.
int32_t IndexOptomizerT::AppendList(SegmentInput* input) {
  const TermInfoT& info = input->reader.CurrentTermInfo();
  if (info.records > UINT32_MAX - keyRecords_ || info.hits > UINT32_MAX - keyHits_) {
    return IX_ERR_READ;
  }
  keyRecords_ += info.records;
  keyHits_ += info.hits;
  IndexDecompressorT& list = info.inFile ? input->postingLists : input->inlineLists;
  const int attached = info.inFile && list.IsAttached() ? list.ReinitFromTerm(info)
                                                        : list.InitFromTerm(source_, info);
  if (!attached) return IX_ERR_READ;
  const uint32_t records = input->reader.Records();
  HitT hit;
  int32_t answer;
  while ((answer = list.NextEntry(&hit)) == IndexDecompressorT::kDecoded) {
    if (hit.record > records) return IX_ERR_READ;
    const uint32_t value = mode_ == WORD_MODE ? hit.word : hit.weight;
    if (!List().Add(input->recordBase + hit.record, value)) return IX_ERR_GENERAL;
  }
  return answer == IndexDecompressorT::kExhausted ? IX_OK : IX_ERR_READ;
}

// The entry carries the counts the segments' entries add up to, which must be what the
// merged list holds.
int32_t IndexOptomizerT::FinishKey() {
  const uint32_t entries = mode_ == WORD_MODE ? keyHits_ : keyRecords_;
  if (List().Records() != keyRecords_ || List().Entries() != entries) return IX_ERR_READ;
  return StoreTerm(key_, keyRecords_, keyHits_) ? IX_OK : IX_ERR_GENERAL;
}

// Each record keeps its word count and its exact norm; only its level is measured anew,
// against the smallest and largest norm over all merged segments.
int32_t IndexOptomizerT::MergeRecordTables() {
  float smallest;
  float largest;
  int32_t status = CollectNorms(&smallest, &largest);
  if (status == IX_OK) status = BeginRecordTable(smallest, largest);
  if (status == IX_OK && !normBlock_->Seek(0)) status = IX_ERR_SEEK;
  for (auto it = inputs_.begin(); status == IX_OK && it != inputs_.end(); ++it) {
    status = AddRecordsOf(it->get());
  }
  return status == IX_OK ? FinishRecordTable(normBlock_.get()) : status;
}

int32_t IndexOptomizerT::CollectNorms(float* smallest, float* largest) {
  *smallest = std::bit_cast<float>(kSmallestNormStart);
  *largest = std::bit_cast<float>(kLargestNormStart);
  const int32_t status = CreateWorkFile(&normBlock_);
  if (status != IX_OK) return status;
  for (const auto& input : inputs_) {
    const SegmentHeaderT& header = input->reader.Header();
    if (!normBlock_->CopyRange(source_, input->start + header.normBlockOffset,
                               header.normBlockLength)) {
      return IX_ERR_WRITE;
    }
    *smallest = std::min(*smallest, header.smallestNorm);
    *largest = std::max(*largest, header.largestNorm);
  }
  return IX_OK;
}

// The table's norms are only levels; the norm block beside it holds the exact ones.
int32_t IndexOptomizerT::AddRecordsOf(SegmentInput* input) {
  IndexDecompressorT& table = input->postingLists;
  if (!table.InitFromRecordTable(source_, input->start, input->reader.Header())) {
    return IX_ERR_READ;
  }
  uint32_t wordCount;
  float approximateNorm;
  int32_t answer;
  while ((answer = table.ReadRecordTableEntry(&wordCount, &approximateNorm)) ==
         IndexDecompressorT::kDecoded) {
    uint32_t normBits;
    if (!normBlock_->ReadU32(&normBits)) return IX_ERR_READ;
    if (!RecordTable().Add(wordCount, std::bit_cast<float>(normBits))) return IX_ERR_WRITE;
  }
  return answer == IndexDecompressorT::kExhausted ? IX_OK : IX_ERR_READ;
}

int32_t IndexOptomizerT::WriteOutput() {
  int32_t status = CreateWorkFile(&output_);
  if (status == IX_OK) status = WriteSegmentHeader(output_.get());
  if (status == IX_OK) status = AppendSegmentBody();
  if (status == IX_OK) status = RewriteSegmentHeader();
  return status;
}

}  // namespace tessel
