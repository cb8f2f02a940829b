// What the engine's own API says about an index, for the CLI tests to hold tessel's output
// against: the hits of a query run as readwell runs it, every key with its counts, and the
// record count. Each call opens the index with a manager of its own and closes it again.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace tessel_test {

// (record, position, weight) of one hit.
using ProbeHit = std::tuple<uint32_t, uint32_t, uint32_t>;

struct ProbeResult {
  int32_t status = 0;  // of ixProcessQuery; the hits are empty when it is negative
  std::vector<ProbeHit> hits;
};

// The query lower-cased, converted and run with the operators "|&!".
ProbeResult ProbeQuery(const std::string& index_file, const std::string& query);

struct ProbeKey {
  std::string key;
  uint32_t records;
  uint32_t hits;
  bool operator==(const ProbeKey&) const = default;
};

std::vector<ProbeKey> ProbeKeys(const std::string& index_file);
uint32_t ProbeRecordCount(const std::string& index_file);
std::string ProbeMessage(int32_t status);

}  // namespace tessel_test
