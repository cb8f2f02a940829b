#include "indexing/run_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dictionary/key_order.h"
#include "indexing/run_posting_codec.h"
#include "indexing/run_store.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {

namespace {

constexpr uint32_t kHashBits = 14;
constexpr uint32_t kHashEntries = 1u << kHashBits;
constexpr uint32_t kHashBytes = kHashEntries * 4;
constexpr uint32_t kProbeLimit = (kHashEntries + 1) / 2;
constexpr uint32_t kScratchBytes = 4096;
constexpr uint32_t kMaxPostings = 65535;
constexpr uint16_t kFrequencyLimit = 49152;
constexpr uint32_t kNoBucket = kHashEntries;
// A sort key holds a word's index in the compacted hash table in its low bits.
constexpr uint32_t kSortIndexBits = 14;
constexpr uint64_t kSortIndexMask = (uint64_t{1} << kSortIndexBits) - 1;
static_assert(kHashEntries == 1u << kSortIndexBits);

// Word node in the word area. The counters are 32-bit so that no count wraps; the key (length
// byte and bytes) comes last, so that it is written to a run as it lies. The link in the open
// record's list and the occurrences in the record serve the record norms only: RECORD_MODE
// nodes go without them, their key at kNodeKeyWithoutNorms.
constexpr uint32_t kNodePostings = 0;
constexpr uint32_t kNodeOccurrences = 4;
constexpr uint32_t kNodeFirstPosting = 8;
constexpr uint32_t kNodeLastPosting = 10;
constexpr uint32_t kNodeNextInRecord = 12;
constexpr uint32_t kNodeRecordOccurrences = 16;
constexpr uint32_t kNodeKeyWithNorms = 20;
constexpr uint32_t kNodeKeyWithoutNorms = 12;
// The longest node of any mode.
constexpr uint32_t kLongestNode = kNodeKeyWithNorms + 1 + 255;

// Posting entries in the posting area: a u16 record within the run at offset 0, a u16 next
// index, and the mode's extra field: a u32 word position at 4 (WORD_MODE, next at 2) or a u16
// frequency at 2 (IDF_MODE, next at 4).
struct PostingLayout {
  uint32_t bytes;
  uint32_t next;
};
constexpr PostingLayout kLayouts[] = {{0, 0}, {4, 2}, {8, 2}, {6, 4}};
constexpr uint32_t kPositionField = 4;
constexpr uint32_t kFrequencyField = 2;

// The caller's buffers have any alignment, so fields are moved with memcpy.
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A word's bytes in at most 64 bits, read without passing its end: up to eight bytes as the
// first and the last four (which overlap for fewer than eight), one to three as the first,
// middle and last. Longer words are taken eight bytes at a time.
uint64_t WordBits(const uint8_t* word, uint32_t length) {
  if (length >= 4) return uint64_t{Load32(word)} << 32 | Load32(word + length - 4);
  if (length == 0) return 0;
  return uint64_t{word[0]} << 16 | uint64_t{word[length / 2]} << 8 | word[length - 1];
}

// A multiplicative hash of the word's bytes and length, taken from its high bits: the hash
// only decides when the table is full (runs are sorted anyway), and a well-spread one keeps
// probe sequences short when large buffers let the table fill up.
uint32_t Bucket(const uint8_t* word, uint8_t length) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t h = length;
  uint32_t i = 0;
  for (; i + 8 < length; i += 8) h = (h ^ Load64(word + i)) * kMultiplier;
  h = (h ^ WordBits(word + i, length - i)) * kMultiplier;
  h ^= h >> 29;
  return static_cast<uint32_t>((h * kMultiplier) >> (64 - kHashBits));
}

// Whether two words of length bytes are equal: WordBits holds every byte of what it reads.
bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t length) {
  uint32_t i = 0;
  for (; i + 8 < length; i += 8) {
    if (Load64(a + i) != Load64(b + i)) return false;
  }
  return WordBits(a + i, length - i) == WordBits(b + i, length - i);
}

}  // namespace

RunBuilderT::RunBuilderT(int mode, void* buffer1, int32_t size1, void* buffer2, int32_t size2,
                         void* buffer3, int32_t size3, FileClassT* normFile, float* largestNorm,
                         float* smallestNorm, MFileT* runStore)
    : mode_(mode),
      normFile_(normFile),
      largestNorm_(largestNorm),
      smallestNorm_(smallestNorm),
      store_(runStore) {
  if (mode < RECORD_MODE || mode > IDF_MODE) return;
  entryBytes_ = kLayouts[mode].bytes;
  nodeKey_ = mode == RECORD_MODE ? kNodeKeyWithoutNorms : kNodeKeyWithNorms;
  nextField_ = kLayouts[mode].next;
  valid_ = PlaceBuffers(buffer1, size1, buffer2, size2, buffer3, size3);
}

RunBuilderT::~RunBuilderT() = default;

// Buffers are ordered by size, largest first; equal sizes keep the caller's order.
int RunBuilderT::PlaceBuffers(void* buffer1, int32_t size1, void* buffer2, int32_t size2,
                              void* buffer3, int32_t size3) {
  void* const given[] = {buffer1, buffer2, buffer3};
  const int32_t sizes[] = {size1, size2, size3};
  std::array<Area, 3> areas;
  for (int i = 0; i < 3; ++i) {
    if (given[i] == nullptr) {
      areas[i] = {Obtain(kFallbackBufferBytes), kFallbackBufferBytes};
      if (areas[i].data == nullptr) return 0;
    } else {
      areas[i] = {static_cast<uint8_t*>(given[i]), static_cast<uint32_t>(std::max(sizes[i], 0))};
    }
  }
  std::stable_sort(areas.begin(), areas.end(),
                   [](const Area& a, const Area& b) { return a.size > b.size; });
  postings_ = areas[0];
  words_ = areas[1];
  if (!PlaceHashAndScratch(areas[2])) return 0;
  firstEntries_ = postings_.size / entryBytes_;
  entries_ = firstEntries_ + spare_.size / entryBytes_;
  capacity_ = entries_ < 2 ? 0 : std::min(entries_ - 2, kMaxPostings);
  ClearNodeFloor();
  return ObtainSortArea();
}

// The hash table lies in the smallest buffer when it fits there, the scratch area too when
// both fit; what does not fit is obtained. The hash table starts at the buffer's first
// 4-byte boundary. What the smallest buffer holds beyond them is spare: the posting area
// goes on there.
int RunBuilderT::PlaceHashAndScratch(Area smallest) {
  const uint32_t skip = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(smallest.data) & 3);
  const Area area = smallest.size > skip ? Area{smallest.data + skip, smallest.size - skip}
                                         : Area{smallest.data, 0};
  uint8_t* hash = area.data;
  uint32_t used = 0;
  if (area.size > kHashBytes + kScratchBytes) {
    scratch_ = area.data + kHashBytes;
    used = kHashBytes + kScratchBytes;
  } else if (area.size >= kHashBytes) {
    scratch_ = Obtain(kScratchBytes);
    used = kHashBytes;
  } else if (area.size >= kScratchBytes) {
    scratch_ = area.data;
    used = kScratchBytes;
    hash = Obtain(kHashBytes);
  } else {
    hash = Obtain(kHashBytes + kScratchBytes);
    scratch_ = hash == nullptr ? nullptr : hash + kHashBytes;
  }
  spare_ = {area.data + used, area.size - used};
  if (hash == nullptr || scratch_ == nullptr) return 0;
  std::memset(hash, 0, kHashBytes);
  hash_ = reinterpret_cast<uint32_t*>(hash);
  return 1;
}

// A run holds at most one word per hash entry and per node the word and posting areas have
// room for. This is the one block the table obtains whatever the caller's buffers: the sort
// keys and as many more for the radix sort to move them into, 16 bytes a word, at most
// 256 KiB.
int RunBuilderT::ObtainSortArea() {
  const uint64_t poolBytes = uint64_t{words_.size} + uint64_t{entries_} * entryBytes_;
  const auto words =
      static_cast<uint32_t>(std::min<uint64_t>(kHashEntries, poolBytes / NodeFixedBytes() + 1));
  sortKeys_ = reinterpret_cast<uint64_t*>(Obtain(2 * words * sizeof(uint64_t)));
  sortSpare_ = sortKeys_ == nullptr ? nullptr : sortKeys_ + words;
  return sortKeys_ != nullptr;
}

uint8_t* RunBuilderT::Obtain(uint32_t bytes) {
  for (std::unique_ptr<uint8_t[]>& block : owned_) {
    if (block != nullptr) continue;
    block.reset(new (std::nothrow) uint8_t[bytes]);
    return block.get();
  }
  return nullptr;
}

int RunBuilderT::Add(const uint8_t* word, uint8_t length, bool special, bool* stored) {
  *stored = false;
  if (!valid_) return kInvalid;
  const uint32_t bucket = Probe(word, length);
  if (bucket == kNoBucket) return kFull;
  const uint32_t node = hash_[bucket];
  if (node == 0) return AddNewWord(bucket, word, length, special, stored);
  return AddKnownWord(node, special, stored);
}

// The entry that holds the word, or the first empty one on its probe sequence; kNoBucket when
// the probe limit is reached first.
uint32_t RunBuilderT::Probe(const uint8_t* word, uint8_t length) const {
  uint32_t bucket = Bucket(word, length);
  for (uint32_t k = 0; k < kProbeLimit; ++k) {
    const uint32_t node = hash_[bucket];
    if (node == 0 || NodeHolds(node, word, length)) return bucket;
    // Triangular steps: the first kProbeLimit probes visit distinct entries.
    bucket = (bucket + k + 1) & (kHashEntries - 1);
  }
  return kNoBucket;
}

bool RunBuilderT::NodeHolds(uint32_t node, const uint8_t* word, uint8_t length) const {
  const uint8_t* key = Key(node);
  return key[0] == length && SameBytes(word, key + 1, length);
}

int RunBuilderT::AddNewWord(uint32_t bucket, const uint8_t* word, uint8_t length,
                            bool special, bool* stored) {
  const uint32_t node = PlaceNode(NodeFixedBytes() + length);
  if (node == 0) return kFull;
  hash_[bucket] = node;
  uint8_t* n = Node(node);
  if (mode_ != RECORD_MODE) Store32(n + kNodeRecordOccurrences, 0);
  uint8_t* key = Key(node);
  key[0] = length;
  std::copy_n(word, length, key + 1);
  ResetRunCounts(node);
  return AddFirstPosting(node, special, stored);
}

// The word's first posting in this run. A special word names the first record of the run
// (the record that was open when the run began) and word position 1, whatever record is open:
// it is a mark for the run, not an occurrence in a record.
int RunBuilderT::AddFirstPosting(uint32_t node, bool special, bool* stored) {
  const uint16_t posting =
      special ? NewPosting(runFirstRecord_, 1) : NewPosting(recordInRun_, wordPosition_);
  uint8_t* n = Node(node);
  Store32(n + kNodePostings, 1);
  Store16(n + kNodeFirstPosting, posting);
  Store16(n + kNodeLastPosting, posting);
  CountOccurrence(node);
  *stored = true;
  return !HoldsNode(LongestNode()) || nextPosting_ >= postingLimit_ ? kFull : kAdded;
}

// Nodes go to the word area while it has room, then to the top of the posting area, whose
// entries they take from the end down; a node never straddles the largest and the smallest
// buffer. A node in the posting area is addressed as the word area's size plus the index of
// its first entry. Either way the word's first posting must still find room. The node's
// offset, or 0 when it fits nowhere.
uint32_t RunBuilderT::PlaceNode(uint32_t bytes) {
  if (nextWord_ + bytes <= words_.size && nextPosting_ < postingLimit_) {
    const uint32_t node = nextWord_;
    nextWord_ += bytes;
    return node;
  }
  const uint32_t floor = FloorBelow(bytes);
  if (floor == 0) return 0;
  nodeFloor_ = floor;
  postingLimit_ = std::min(capacity_, nodeFloor_);
  return words_.size + floor;
}

// The first entry of a node of bytes placed below the nodes already in the posting area, or
// 0 when it would leave no entry for the next posting.
uint32_t RunBuilderT::FloorBelow(uint32_t bytes) const {
  if (nextPosting_ >= capacity_) return 0;
  const uint32_t count = (bytes + entryBytes_ - 1) / entryBytes_;
  uint32_t top = nodeFloor_;
  if (top > firstEntries_ && top - firstEntries_ < count) top = firstEntries_;
  return top >= nextPosting_ + 1 + count ? top - count : 0;
}

bool RunBuilderT::HoldsNode(uint32_t bytes) const {
  return (nextWord_ + bytes <= words_.size && nextPosting_ < postingLimit_) ||
         FloorBelow(bytes) != 0;
}

void RunBuilderT::ClearNodeFloor() {
  nodeFloor_ = entries_;
  postingLimit_ = std::min(capacity_, nodeFloor_);
}

void RunBuilderT::ResetRunCounts(uint32_t node) {
  uint8_t* n = Node(node);
  Store32(n + kNodePostings, 0);
  Store32(n + kNodeOccurrences, 0);
  Store16(n + kNodeFirstPosting, 0);
  Store16(n + kNodeLastPosting, 0);
}

// RECORD_MODE and IDF_MODE make one posting per record, WORD_MODE one per occurrence. A word
// kept from the previous run for the open record's norm has no posting yet: to the run it is
// new.
int RunBuilderT::AddKnownWord(uint32_t node, bool special, bool* stored) {
  uint8_t* n = Node(node);
  const uint16_t last = Load16(n + kNodeLastPosting);
  if (last == 0) {
    if (nextPosting_ >= postingLimit_) return kFull;
    return AddFirstPosting(node, special, stored);
  }
  if (special) {
    *stored = true;
    return kAdded;
  }
  if (mode_ != WORD_MODE && Load16(Posting(last)) == recordInRun_) {
    if (mode_ == IDF_MODE) RaiseFrequency(last);
    CountOccurrence(node);
    *stored = true;
    return kAdded;
  }
  if (nextPosting_ >= postingLimit_) return kFull;
  const uint16_t posting = NewPosting(recordInRun_, wordPosition_);
  Store16(Posting(last) + nextField_, posting);
  Store16(n + kNodeLastPosting, posting);
  Store32(n + kNodePostings, Load32(n + kNodePostings) + 1);
  CountOccurrence(node);
  *stored = true;
  return nextPosting_ >= postingLimit_ ? kFull : kAdded;
}

uint16_t RunBuilderT::NewPosting(uint32_t record, uint32_t position) {
  const uint16_t index = static_cast<uint16_t>(nextPosting_++);
  uint8_t* entry = Posting(index);
  Store16(entry, static_cast<uint16_t>(record));
  Store16(entry + nextField_, 0);
  if (mode_ == WORD_MODE) Store32(entry + kPositionField, position);
  if (mode_ == IDF_MODE) Store16(entry + kFrequencyField, 1);
  return index;
}

void RunBuilderT::RaiseFrequency(uint16_t posting) {
  uint8_t* frequency = Posting(posting) + kFrequencyField;
  const uint16_t f = Load16(frequency);
  if (f < kFrequencyLimit) Store16(frequency, static_cast<uint16_t>(f + 1));
}

// A word joins the open record's list at its first occurrence in the record; the norm walks
// the list and sets the count back to 0.
void RunBuilderT::CountOccurrence(uint32_t node) {
  uint8_t* n = Node(node);
  Store32(n + kNodeOccurrences, Load32(n + kNodeOccurrences) + 1);
  ++wordPosition_;
  if (mode_ == RECORD_MODE) return;
  const uint32_t inRecord = Load32(n + kNodeRecordOccurrences);
  if (inRecord == 0) {
    Store32(n + kNodeNextInRecord, recordWords_);
    recordWords_ = node;
  }
  Store32(n + kNodeRecordOccurrences, inRecord + 1);
}

int RunBuilderT::CloseRecord(const uint32_t tags[4]) {
  if (const int status = StoreNorm(); status != 0) return status;
  wordPosition_ = 1;
  if (recordInRun_ < kRecordsPerRun) {
    ++recordInRun_;
    return 0;
  }
  if (const int status = WriteRun(tags, false); status != 0) return status;
  recordBase_ += kRecordsPerRun;
  recordInRun_ = 1;
  runFirstRecord_ = 1;
  return 0;
}

int RunBuilderT::CloseLastRecord() { return StoreNorm(); }

// The norm is the square root of the sum of ln(f + 1)^2 over the record's words, f being a
// word's occurrences in the record, all in 32-bit float, summed from the word that appeared
// last in the record to the first. A run written inside the record keeps the record's words
// in the table, or spills them (KeepOpenRecord), so the norm counts the whole record and its
// bits do not depend on where runs are cut.
int RunBuilderT::StoreNorm() {
  if (mode_ != WORD_MODE && mode_ != IDF_MODE) return 0;
  const bool hasWords = recordWords_ != 0 || !spill_.IsEmpty();
  float sum = 0.0f;
  if (spill_.IsEmpty()) {
    sum = TakeRecordSquares();
  } else {
    const int spilled = SpillRecordWords();
    if (!spill_.SumOfSquares(&sum) || !spilled) return IX_ERR_MEMORY;
  }
  spilledOrders_ = 0;
  const float norm = std::sqrt(sum);
  if (hasWords) {
    *largestNorm_ = std::max(*largestNorm_, norm);
    *smallestNorm_ = std::min(*smallestNorm_, norm);
  }
  uint32_t bits;
  std::memcpy(&bits, &norm, sizeof bits);
  return normFile_->WriteU32(bits) ? 0 : IX_ERR_WRITE;
}

// Sums the shares of the open record's words in the table, newest first, and takes them out
// of the record's list.
float RunBuilderT::TakeRecordSquares() {
  float sum = 0.0f;
  for (uint32_t node = recordWords_; node != 0; node = Load32(Node(node) + kNodeNextInRecord)) {
    uint8_t* inRecord = Node(node) + kNodeRecordOccurrences;
    sum += SquaredNormTerm(Load32(inRecord));
    Store32(inRecord, 0);
  }
  recordWords_ = 0;
  return sum;
}

// Moves the open record's words from the table's list to the spill. The list holds them
// newest first; their orders follow those of the words spilled before. 1, or 0 when memory
// runs out.
int RunBuilderT::SpillRecordWords() {
  uint32_t order = spilledOrders_;
  for (uint32_t node = recordWords_; node != 0; node = Load32(Node(node) + kNodeNextInRecord)) {
    ++order;
  }
  spilledOrders_ = order;
  int spilled = 1;
  for (uint32_t node = recordWords_; node != 0; node = Load32(Node(node) + kNodeNextInRecord)) {
    uint8_t* inRecord = Node(node) + kNodeRecordOccurrences;
    if (!spill_.Add(Key(node), Load32(inRecord), --order)) spilled = 0;
    Store32(inRecord, 0);
  }
  recordWords_ = 0;
  return spilled;
}

int RunBuilderT::WriteRun(const uint32_t tags[4], bool sessionEnds) {
  const uint32_t words = valid_ ? CompactHashTable() : 0;
  SortRunWords(words);
  for (uint32_t i = 0; i < words; ++i) {
    if (!WriteWord(hash_[sortKeys_[i] & kSortIndexMask])) return IX_ERR_WRITE;
  }
  if (!store_->EndRun(tags)) return IX_ERR_WRITE;
  if (sessionEnds) {
    Empty(words);
    return store_->Close() ? 0 : IX_ERR_CLOSE;
  }
  runFirstRecord_ = recordInRun_;
  return KeepOpenRecord(words);
}

// Empties the table after a run but for the open record's words, which stay without postings,
// with their occurrences in the record and in the order of the record's list, so that the
// record's norm counts the words before the run too. They are moved to the front of the word
// area. If they would take more than half the word area or of the probe limit (a record with
// more distinct words than the caller's buffers hold), they go to the spill instead and the
// table is emptied: it must keep room to go on. 0, or -1 when the spill runs out of memory.
//
// hash_[0, words) holds the written nodes; it serves as the work list, then the hash table
// is rebuilt from the kept nodes.
int RunBuilderT::KeepOpenRecord(uint32_t words) {
  uint32_t kept = 0;
  uint32_t bytes = 0;
  for (uint32_t node = recordWords_; node != 0; node = Load32(Node(node) + kNodeNextInRecord)) {
    Store32(Node(node) + kNodePostings, kept);  // the node's place in the list
    hash_[kept++] = node;
    bytes += NodeBytes(node);
  }
  if (kept == 0 || bytes > words_.size / 2 || 1 + bytes + LongestNode() > words_.size ||
      kept > kProbeLimit / 2) {
    const int spilled = SpillRecordWords();
    Empty(words);
    return spilled ? 0 : IX_ERR_MEMORY;
  }
  std::memset(hash_ + kept, 0, (words - kept) * sizeof(uint32_t));
  MoveToFront(kept);
  std::sort(hash_, hash_ + kept, [this](uint32_t a, uint32_t b) {
    return Load32(Node(a) + kNodePostings) < Load32(Node(b) + kNodePostings);
  });
  recordWords_ = hash_[0];
  for (uint32_t i = 0; i < kept; ++i) {
    Store32(Node(hash_[i]) + kNodeNextInRecord, i + 1 < kept ? hash_[i + 1] : 0);
    ResetRunCounts(hash_[i]);
  }
  std::memset(hash_, 0, kept * sizeof(uint32_t));
  nextPosting_ = 1;
  ClearNodeFloor();
  // With at most kProbeLimit / 2 entries taken, every probe sequence meets a free one.
  for (uint32_t node = recordWords_; node != 0; node = Load32(Node(node) + kNodeNextInRecord)) {
    const uint8_t* key = Key(node);
    hash_[Probe(key + 1, key[0])] = node;
  }
  return 0;
}

// Moves the nodes of hash_[0, count) to the front of the word area, in the order of their
// offsets (so that none overwrites one not yet moved); hash_ then holds their new offsets.
void RunBuilderT::MoveToFront(uint32_t count) {
  std::sort(hash_, hash_ + count);
  uint32_t next = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = NodeBytes(hash_[i]);
    std::memmove(Node(next), Node(hash_[i]), size);
    hash_[i] = next;
    next += size;
  }
  nextWord_ = next;
}

uint32_t RunBuilderT::NodeBytes(uint32_t node) const {
  return NodeFixedBytes() + Key(node)[0];
}

// Moves the occupied entries to the front, zeroing the rest; returns their number.
uint32_t RunBuilderT::CompactHashTable() {
  uint32_t words = 0;
  for (uint32_t i = 0; i < kHashEntries; ++i) {
    const uint32_t node = hash_[i];
    if (node == 0) continue;
    hash_[i] = 0;
    hash_[words++] = node;
  }
  return words;
}

// Puts the indices of hash_[0, words) in the key order of their nodes into sortKeys_. Each
// sort key holds the first six bytes of the key above the index: a radix sort orders the sort
// keys by them without reaching the nodes, and only keys that share them (few do) are then
// compared whole.
void RunBuilderT::SortRunWords(uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) {
    sortKeys_[i] = KeyPrefix(Key(hash_[i])) >> 16 << kSortIndexBits | i;
  }
  SortByPrefix(words);
  const auto byKey = [this](uint64_t a, uint64_t b) {
    return CompareKeys(Key(hash_[a & kSortIndexMask]), Key(hash_[b & kSortIndexMask])) < 0;
  };
  for (uint32_t first = 0; first < words;) {
    uint32_t end = first + 1;
    while (end < words && sortKeys_[end] >> kSortIndexBits == sortKeys_[first] >> kSortIndexBits) {
      ++end;
    }
    if (end - first > 1) std::sort(sortKeys_ + first, sortKeys_ + end, byKey);
    first = end;
  }
}

// Least significant byte first over the six prefix bytes of the sort keys, through
// sortSpare_; a byte that all keys share is passed over.
void RunBuilderT::SortByPrefix(uint32_t words) {
  uint64_t* from = sortKeys_;
  uint64_t* to = sortSpare_;
  for (uint32_t shift = kSortIndexBits; shift < 64; shift += 8) {
    std::array<uint32_t, 256> counts{};
    for (uint32_t i = 0; i < words; ++i) ++counts[from[i] >> shift & 0xFF];
    if (words == 0 || counts[from[0] >> shift & 0xFF] == words) continue;
    uint32_t start = 0;
    for (uint32_t& count : counts) {
      const uint32_t n = count;
      count = start;
      start += n;
    }
    for (uint32_t i = 0; i < words; ++i) to[counts[from[i] >> shift & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != sortKeys_) std::copy_n(from, words, sortKeys_);
}

// A word's postings are written through the scratch area. Most lists fit it whole, and their
// length is known once they are in it; a longer list is measured first.
int RunBuilderT::WriteWord(uint32_t node) {
  const uint8_t* n = Node(node);
  const uint16_t first = Load16(n + kNodeFirstPosting);
  if (first == 0) return 1;  // kept for the open record only
  RunEntryHeader header;
  header.occurrences = Load32(n + kNodeOccurrences);
  header.postings = Load32(n + kNodePostings);
  if (header.postings <= kScratchBytes / RunPostingCodecT::kLongestPosting) {
    RunPostingCodecT codec(mode_);
    header.dataLength = 0;
    for (uint16_t p = first; p != 0; p = Load16(Posting(p) + nextField_)) {
      header.dataLength += PutPosting(&codec, scratch_ + header.dataLength, p);
    }
    return store_->WriteKey(n + nodeKey_) && store_->WriteEntryHeader(header) &&
           store_->WritePostings(scratch_, header.dataLength);
  }
  header.dataLength = PostingDataBytes(first);
  if (!store_->WriteKey(n + nodeKey_) || !store_->WriteEntryHeader(header)) return 0;
  RunPostingCodecT codec(mode_);
  uint32_t used = 0;
  for (uint16_t p = first; p != 0; p = Load16(Posting(p) + nextField_)) {
    used += PutPosting(&codec, scratch_ + used, p);
    if (used > kScratchBytes - RunPostingCodecT::kLongestPosting) {
      if (!store_->WritePostings(scratch_, used)) return 0;
      used = 0;
    }
  }
  return used == 0 || store_->WritePostings(scratch_, used);
}

uint32_t RunBuilderT::PostingDataBytes(uint16_t first) const {
  RunPostingCodecT codec(mode_);
  uint8_t posting[RunPostingCodecT::kLongestPosting];
  uint32_t bytes = 0;
  for (uint16_t p = first; p != 0; p = Load16(Posting(p) + nextField_)) {
    bytes += PutPosting(&codec, posting, p);
  }
  return bytes;
}

// Record numbers in a run are absolute.
uint32_t RunBuilderT::PutPosting(RunPostingCodecT* codec, uint8_t* out, uint16_t posting) const {
  const uint8_t* entry = Posting(posting);
  const uint32_t value = mode_ == WORD_MODE  ? Load32(entry + kPositionField)
                         : mode_ == IDF_MODE ? Load16(entry + kFrequencyField)
                                             : 0;
  return codec->Put(out, recordBase_ + Load16(entry), value);
}

// After CompactHashTable only the first words entries are occupied.
void RunBuilderT::Empty(uint32_t words) {
  if (words > 0) std::memset(hash_, 0, words * sizeof(uint32_t));
  nextWord_ = 1;
  nextPosting_ = 1;
  ClearNodeFloor();
  recordWords_ = 0;
}

bool RunBuilderT::HoldsLongestWord(const void* buffer1, int32_t size1, const void* buffer2,
                                   int32_t size2, const void* buffer3, int32_t size3) {
  const auto placed = [](const void* buffer, int32_t size) {
    return buffer == nullptr ? kFallbackBufferBytes : static_cast<uint32_t>(std::max(size, 0));
  };
  std::array<uint32_t, 3> sizes = {placed(buffer1, size1), placed(buffer2, size2),
                                   placed(buffer3, size3)};
  std::sort(sizes.begin(), sizes.end(), [](uint32_t a, uint32_t b) { return a > b; });
  // Offset 0 of the word area marks an empty hash entry.
  return sizes[1] >= 1 + kLongestNode;
}

}  // namespace tessel
