/*
 * Merges many posting lists by packing each hit into a 64-bit number, so that sorting integers
 * takes the place of a merge. AddKey only gathers list infos and inline bytes; TakeResult then
 * decodes, sorts and delivers, stopping at the first error. The budget charges of these steps pile
 * up in charges_ and go back together, when the result is taken or on destruction.
 */
#include "retrieval/key_union.h"

#include <algorithm>
#include <array>
#include <bit>
#include <exception>

#include "retrieval/index_reader.h"
#include "retrieval/uncompressed_query_vector.h"
#include "tessel32.h"

namespace tessel {
namespace {

constexpr uint32_t kDigitBits = 11;
constexpr uint32_t kRecordShift = 32;
constexpr size_t kFirstEntries = 4096;

// Runs change, which may allocate, and answers -1 instead of letting an exception through.
template <typename Change>
int32_t WithoutThrowing(Change change) {
  try {
    change();
    return IX_OK;
  } catch (const std::exception&) {
    return IX_ERR_MEMORY;
  }
}

}  // namespace

KeyUnionT::KeyUnionT(uint32_t mode) : wordLevel_(mode == WORD_MODE) {}

KeyUnionT::~KeyUnionT() { QueryMemoryBudgetT::GiveBack(&charges_); }

int32_t KeyUnionT::AddKey(const TermInfoT& info) {
  // A charge whose push then fails stays in charges_ until TakeResult or the destructor gives it
  // back.
  if (!QueryMemoryBudgetT::Charge(&charges_, sizeof(TermInfoT) + info.inlineLength)) {
    return IX_ERR_MEMORY;
  }
  return WithoutThrowing([this, &info] {
    keys_.push_back(info);
    // Growing inlineBytes_ may move it, so the stored infos keep the caller's pointers for now;
    // Decode points them at these bytes.
    inlineBytes_.insert(inlineBytes_.end(), info.inlineData,
                        info.inlineData + info.inlineLength);
  });
}

// Word lists are sorted by record and word and keep each position once; record lists are
// sorted by record alone, so that the first key's entry of a record comes first and is kept.
std::unique_ptr<UncompressedQueryVectorT> KeyUnionT::TakeResult(IndexReaderT* reader,
                                                                int32_t* status) {
  std::unique_ptr<UncompressedQueryVectorT> result = UncompressedQueryVectorT::CreateResult(status);
  if (!result) return nullptr;
  *status = Decode(reader);
  // Fresh vectors are assigned because clear() would keep the storage, which is to be free before
  // Sort takes its scratch.
  keys_ = std::vector<TermInfoT>();
  inlineBytes_ = std::vector<uint8_t>();
  if (*status == IX_OK) *status = Sort(wordLevel_ ? 0 : kRecordShift);
  if (*status == IX_OK) *status = Deliver(result.get());
  entries_ = std::vector<uint64_t>();
  QueryMemoryBudgetT::GiveBack(&charges_);
  if (*status != IX_OK) result.reset();
  return result;
}

int32_t KeyUnionT::Decode(IndexReaderT* reader) {
  int32_t status = IX_OK;
  size_t inlineAt = 0;
  for (size_t i = 0; status == IX_OK && i < keys_.size(); ++i) {
    TermInfoT& info = keys_[i];
    // Offsets follow the order of AddKey: inline lists of 3 and 5 bytes start at 0 and 3.
    if (info.inlineData != nullptr) info.inlineData = inlineBytes_.data() + inlineAt;
    inlineAt += info.inlineLength;
    status = reader->AttachDecompressor(info, &decompressor_);
    if (status == IX_OK) status = DecodeList();
  }
  return status;
}

int32_t KeyUnionT::DecodeList() {
  HitT hit;
  for (;;) {
    const int32_t decoded = decompressor_.NextEntry(&hit);
    if (decoded == IndexDecompressorT::kExhausted) return IX_OK;
    if (decoded < 0) return decoded;
    // Record 5, word 7 packs to 0x500000007; comparing such numbers compares records first, then
    // words.
    const uint64_t entry =
        uint64_t{hit.record} << kRecordShift | (wordLevel_ ? hit.word : hit.weight);
    // Growing here keeps push_back from reallocating, which would be uncharged and could throw.
    if (entries_.size() == entries_.capacity()) {
      const int32_t status = MakeRoom();
      if (status != IX_OK) return status;
    }
    entries_.push_back(entry);
    if (entry > largest_) largest_ = entry;
  }
}

// The entries grow as they are decoded, each growth charged to the budget: the dictionary's
// counts, which a damaged file may inflate, reserve nothing.
int32_t KeyUnionT::MakeRoom() {
  const size_t capacity = std::max(kFirstEntries, 2 * entries_.capacity());
  if (!QueryMemoryBudgetT::Charge(&charges_, (capacity - entries_.capacity()) * sizeof(uint64_t))) {
    return IX_ERR_MEMORY;
  }
  return WithoutThrowing([this, capacity] { entries_.reserve(capacity); });
}

// Least significant digit first: each pass is a stable counting sort on one digit.
int32_t KeyUnionT::Sort(uint32_t lowBit) {
  // Passes stop at the highest bit in use: with 0x500000007 as largest_, 35 bits, a word list
  // takes four passes from bit 0 and a record list one from bit 32.
  const uint32_t highBit = 64 - static_cast<uint32_t>(std::countl_zero(largest_));
  if (entries_.size() < 2 || highBit <= lowBit) return IX_OK;
  std::vector<uint64_t> scratch;
  if (!QueryMemoryBudgetT::Charge(&charges_, entries_.size() * sizeof(uint64_t)) ||
      WithoutThrowing([this, &scratch] { scratch.resize(entries_.size()); }) != IX_OK) {
    return IX_ERR_MEMORY;
  }
  for (uint32_t shift = lowBit; shift < highBit; shift += kDigitBits) {
    std::array<size_t, size_t{1} << kDigitBits> starts{};
    const uint64_t mask = (uint64_t{1} << kDigitBits) - 1;
    for (const uint64_t entry : entries_) ++starts[(entry >> shift) & mask];
    size_t next = 0;
    // Turns counts into first slots: 2, 0, 3 become 0, 2, 2.
    for (size_t& start : starts) {
      const size_t count = start;
      start = next;
      next += count;
    }
    // Walking forward and filling slots upward keeps entries with equal digits in order, which
    // later passes and the choice of the first key's weight rely on.
    for (const uint64_t entry : entries_) scratch[starts[(entry >> shift) & mask]++] = entry;
    entries_.swap(scratch);
  }
  return IX_OK;
}

int32_t KeyUnionT::Deliver(UncompressedQueryVectorT* result) const {
  const uint64_t keyMask = wordLevel_ ? ~uint64_t{0} : ~uint64_t{0} << kRecordShift;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const uint64_t entry = entries_[i];
    // Sorting put equal keys side by side, so looking one back is enough: record 9 with weights 3
    // and 1 is delivered once, with 3.
    if (i > 0 && (entry & keyMask) == (entries_[i - 1] & keyMask)) continue;
    HitT hit;
    hit.record = static_cast<uint32_t>(entry >> kRecordShift);
    const uint32_t low = static_cast<uint32_t>(entry);
    hit.word = wordLevel_ ? low : 1;
    hit.weight = wordLevel_ ? 1 : low;
    const int32_t status = result->Append(hit);
    if (status != IX_OK) return status;
  }
  return IX_OK;
}

}  // namespace tessel
