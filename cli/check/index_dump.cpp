/*
 * Gathers decoded postings by key and word counts by record; both only append, so segments must be
 * added in file order.
 */
#include "index_dump.h"

namespace tessel {

void IndexDump::Add(const std::string& key,
                    const std::vector<std::pair<uint32_t, uint32_t>>& postings,
                    uint32_t record_base) {
  Postings& all = keys_[key];
  // With record_base 10, record 3 of the segment becomes record 13.
  for (const auto& [record, value] : postings) all.emplace_back(record + record_base, value);
}

void IndexDump::AddWordCounts(const std::vector<uint32_t>& counts) {
  word_counts_.insert(word_counts_.end(), counts.begin(), counts.end());
}

std::string HexKey(const std::string& key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : key) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace tessel
