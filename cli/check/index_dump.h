// IndexDump: what an index holds as its checker decodes it: every key's postings across all
// segments (records numbered from 1 across segments), and in WORD_MODE and IDF_MODE every
// record's word count. Filled by SegmentCheck when a dump is asked for; printed by the check
// command (--dump) and compared by the tests with what they fed the engine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

class IndexDump {
 public:
  // (record across segments, word position or weight or 1), in record order.
  using Postings = std::vector<std::pair<uint32_t, uint32_t>>;

  // Appends a segment's postings of key, its records following record_base earlier ones.
  void Add(const std::string& key, const std::vector<std::pair<uint32_t, uint32_t>>& postings,
           uint32_t record_base);
  void AddWordCounts(const std::vector<uint32_t>& counts);

  // Keys in unsigned byte order.
  const std::map<std::string, Postings>& keys() const { return keys_; }
  const std::vector<uint32_t>& word_counts() const { return word_counts_; }

 private:
  std::map<std::string, Postings> keys_;
  std::vector<uint32_t> word_counts_;
};

// The bytes of a key in lower-case hexadecimal.
std::string HexKey(const std::string& key);

}  // namespace tessel
