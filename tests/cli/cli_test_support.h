// Shared steps of the CLI tests: search results through tessel's JSON output, read with a
// real JSON parser, in the same shape as the engine probe's; and the parts of an index file
// that must agree between two builds of the same text (everything but the times).
#pragma once

#include <string>
#include <vector>

#include "cli/engine_probe.h"

namespace tessel_test {

struct CliSearch {
  int status = -1;
  bool parsed = false;
  uint32_t hits = 0;
  uint32_t records = 0;
  std::vector<ProbeHit> results;
  std::string err;
};

// tessel search TEXT QUERY --json plus extra arguments, parsed.
CliSearch SearchThroughCli(const std::string& text, const std::string& query,
                           const std::vector<std::string>& extra = {});

// The index file's bytes with the header's stamps and times blanked.
std::string TimelessIndexBytes(const std::string& index_file);

}  // namespace tessel_test
