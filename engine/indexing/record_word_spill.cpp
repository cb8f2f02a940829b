#include "indexing/record_word_spill.h"

#include <algorithm>
#include <exception>

#include "dictionary/key_order.h"
#include "indexing/run_store.h"

namespace tessel {

namespace {

constexpr size_t kOrder = 0;
constexpr size_t kOccurrences = 4;
constexpr size_t kKey = 8;
// The spill is folded when it has grown to twice what the last fold left, and not below this.
constexpr size_t kFirstFoldBytes = size_t{1} << 20;

size_t EntryBytes(const uint8_t* entry) { return kKey + 1 + entry[kKey]; }

}  // namespace

int RecordWordSpillT::Add(const uint8_t* key, uint32_t occurrences, uint32_t order) {
  uint8_t fixed[kKey];
  StoreLittleEndian32(fixed + kOrder, order);
  StoreLittleEndian32(fixed + kOccurrences, occurrences);
  try {
    bytes_.insert(bytes_.end(), fixed, fixed + kKey);
    bytes_.insert(bytes_.end(), key, key + 1 + key[0]);
  } catch (const std::exception&) {
    return 0;
  }
  if (bytes_.size() < foldAt_) return 1;
  const int folded = Fold();
  foldAt_ = std::max(kFirstFoldBytes, 2 * bytes_.size());
  return folded;
}

int RecordWordSpillT::SumOfSquares(float* sum) {
  const int folded = Fold();
  std::vector<Word> words;
  const int listed = folded && ListWords(&words);
  std::vector<uint8_t>().swap(bytes_);
  foldAt_ = kFirstFoldBytes;
  if (!listed) return 0;
  std::sort(words.begin(), words.end(),
            [](const Word& a, const Word& b) { return a.order > b.order; });
  float total = 0.0f;
  for (const Word& word : words) total += SquaredNormTerm(word.occurrences);
  *sum = total;
  return 1;
}

// Rewrites the spill with one entry per key, in key order: the entries of a key sorted by
// order, their occurrences added to the first.
int RecordWordSpillT::Fold() {
  try {
    std::vector<const uint8_t*> entries;
    entries.reserve(EntryCount());
    for (size_t at = 0; at < bytes_.size(); at += EntryBytes(&bytes_[at])) {
      entries.push_back(&bytes_[at]);
    }
    std::sort(entries.begin(), entries.end(), [](const uint8_t* a, const uint8_t* b) {
      const int keys = CompareKeys(a + kKey, b + kKey);
      return keys != 0 ? keys < 0 : LoadLittleEndian32(a + kOrder) < LoadLittleEndian32(b + kOrder);
    });
    // Only the bytes written are touched: the reserve costs no memory beyond them.
    std::vector<uint8_t> folded;
    folded.reserve(bytes_.size());
    size_t last = 0;
    for (const uint8_t* entry : entries) {
      if (!folded.empty() && CompareKeys(&folded[last] + kKey, entry + kKey) == 0) {
        uint8_t* occurrences = &folded[last] + kOccurrences;
        StoreLittleEndian32(occurrences, LoadLittleEndian32(occurrences) +
                                             LoadLittleEndian32(entry + kOccurrences));
        continue;
      }
      last = folded.size();
      folded.insert(folded.end(), entry, entry + EntryBytes(entry));
    }
    bytes_.swap(folded);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

size_t RecordWordSpillT::EntryCount() const {
  size_t count = 0;
  for (size_t at = 0; at < bytes_.size(); at += EntryBytes(&bytes_[at])) ++count;
  return count;
}

int RecordWordSpillT::ListWords(std::vector<Word>* words) const {
  try {
    words->reserve(EntryCount());
    for (size_t at = 0; at < bytes_.size(); at += EntryBytes(&bytes_[at])) {
      words->push_back({LoadLittleEndian32(&bytes_[at] + kOrder),
                        LoadLittleEndian32(&bytes_[at] + kOccurrences)});
    }
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

}  // namespace tessel
