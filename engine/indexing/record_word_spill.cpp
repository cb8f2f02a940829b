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
  return 1;
}

int RecordWordSpillT::SumOfSquares(float* sum) {
  std::vector<Word> words;
  const int merged = MergeWords(&words);
  std::vector<uint8_t>().swap(bytes_);
  if (!merged) return 0;
  std::sort(words.begin(), words.end(),
            [](const Word& a, const Word& b) { return a.order > b.order; });
  float total = 0.0f;
  for (const Word& word : words) total += SquaredNormTerm(word.occurrences);
  *sum = total;
  return 1;
}

// One Word per distinct key: its entries sorted together, their occurrences added, the first
// order kept.
int RecordWordSpillT::MergeWords(std::vector<Word>* words) const {
  try {
    std::vector<const uint8_t*> entries;
    for (size_t at = 0; at < bytes_.size(); at += EntryBytes(&bytes_[at])) {
      entries.push_back(&bytes_[at]);
    }
    std::sort(entries.begin(), entries.end(), [](const uint8_t* a, const uint8_t* b) {
      const int keys = CompareKeys(a + kKey, b + kKey);
      return keys != 0 ? keys < 0 : LoadLittleEndian32(a + kOrder) < LoadLittleEndian32(b + kOrder);
    });
    for (size_t i = 0; i < entries.size(); ++i) {
      const bool sameKey = i > 0 && CompareKeys(entries[i - 1] + kKey, entries[i] + kKey) == 0;
      const uint32_t occurrences = LoadLittleEndian32(entries[i] + kOccurrences);
      if (sameKey) {
        words->back().occurrences += occurrences;
      } else {
        words->push_back({LoadLittleEndian32(entries[i] + kOrder), occurrences});
      }
    }
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

}  // namespace tessel
