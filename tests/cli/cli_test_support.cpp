#include "cli/cli_test_support.h"

#include <sstream>

#include "cli/tessel_runner.h"

namespace tessel_test {
namespace {

// Prints the totals, then one "record position weight" line per hit; an index without word
// positions gives none, and the engine's position for its hits is 1.
constexpr char kFlattenJson[] =
    "import json, sys\n"
    "d = json.load(sys.stdin)\n"
    "print(d['hits'], d['records'])\n"
    "for r in d['results']:\n"
    "    assert isinstance(r['snippet'], str)\n"
    "    for h in r['hits']:\n"
    "        print(r['record'], h.get('position', 1), h['weight'])\n";

// Header copies at 4100 and 4152: the stamps (at 0 and 48) and the creation and modification
// times (at 40 and 44) differ between any two builds.
constexpr size_t kHeaderCopies[] = {4100, 4152};
constexpr size_t kTimeFields[] = {0, 40, 44, 48};

}  // namespace

CliSearch SearchThroughCli(const std::string& text, const std::string& query,
                           const std::vector<std::string>& extra) {
  std::vector<std::string> args{"search", text, query, "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  const TesselOutput run = RunTessel(args);
  CliSearch search;
  search.status = run.status;
  search.err = run.err;
  if (run.status != 0) return search;
  const TesselOutput flat = RunPython(kFlattenJson, run.out);
  search.parsed = flat.status == 0;
  std::istringstream lines(flat.out);
  lines >> search.hits >> search.records;
  uint32_t record, position, weight;
  while (lines >> record >> position >> weight) {
    search.results.emplace_back(record, position, weight);
  }
  return search;
}

std::string TimelessIndexBytes(const std::string& index_file) {
  std::string bytes = ReadWholeFile(index_file);
  for (size_t copy : kHeaderCopies) {
    for (size_t field : kTimeFields) {
      if (copy + field + 4 <= bytes.size()) bytes.replace(copy + field, 4, 4, '\0');
    }
  }
  return bytes;
}

}  // namespace tessel_test
