// tessel keys: the dictionary of an index in key order, summed over its segments, with each
// key's record and hit counts; optionally only the keys a shell-style pattern matches.
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "engine_index.h"
#include "index_text_file.h"

namespace tessel {

const CommandHelp kKeysHelp{
    "keys", "TEXT [PATTERN] [--limit N]",
    "List the keys of the index of TEXT in key order with their record and hit counts.",
    "PATTERN (lower-cased) keeps the keys it matches: * any run of characters, ? any one,\n"
    "[abc] a set. Browsing starts at the pattern's part before the first wildcard.\n"
    "  --limit N  list at most N keys\n"};

namespace {

std::string KeyText(const unsigned char* key) {
  return std::string(reinterpret_cast<const char*>(key + 1), key[0]);
}

std::string Prefix(const std::string& pattern) {
  return pattern.substr(0, std::min(pattern.find_first_of("*?[\\"), pattern.size()));
}

std::string LowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

}  // namespace

int RunKeys(const std::vector<std::string>& words) {
  CommandLine line(words, {{"limit", true}});
  const uint32_t limit = line.Count("limit", UINT32_MAX);
  if (auto stop = StopBeforeRunning(line, kKeysHelp, 1, 2)) return *stop;
  const DocumentFileSet files = DocumentFilesFor(line.positional()[0]);
  const std::string pattern = line.positional().size() > 1 ? LowerCased(line.positional()[1]) : "";
  const std::string prefix = Prefix(pattern).substr(0, 255);

  EngineIndex engine;
  if (!engine.Open(files.index) || !engine.StartRetrieval()) {
    return Failed(kKeysHelp, engine.Failure());
  }
  KeyRecord cursor{};
  unsigned char key[256] = {static_cast<unsigned char>(prefix.size())};
  std::memcpy(key + 1, prefix.data(), prefix.size());
  int32_t found = 0, status = IX_OK;
  uint32_t records = 0, hits = 0, listed = 0;
  ixFindKey(engine.manager(), &cursor, key, &found, &records, &hits, &status);
  while (status == IX_OK && listed < limit) {
    const std::string text = KeyText(cursor.key);
    if (text.compare(0, prefix.size(), prefix) != 0) break;
    if (pattern.empty() || fnmatch(pattern.c_str(), text.c_str(), 0) == 0) {
      std::printf("%-24s %10u records %10u hits\n", text.c_str(), records, hits);
      ++listed;
    }
    ixNextKey(engine.manager(), &cursor, key, &records, &hits, &status);
  }
  if (status == IX_ERR_END_OF_WORDLIST) return kSuccess;
  if (!engine.Check(status, "browsing the keys")) return Failed(kKeysHelp, engine.Failure());
  return kSuccess;
}

}  // namespace tessel
