// tessel keys: the dictionary of an index in key order, summed over its segments, with each
// key's record and hit counts; optionally only the keys a shell-style pattern matches.
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "engine_index.h"
#include "index_text_file.h"
#include "indexed_text_check.h"
#include "json_text.h"
#include "word_characters.h"

namespace tessel {

const CommandHelp kKeysHelp{
    "keys", "TEXT [PATTERN] [--limit N] [--json]",
    "List the keys of the index of TEXT in key order with their record and hit counts.",
    "PATTERN (lower-cased) keeps the keys it matches: * any run of characters, ? any one,\n"
    "[abc] a set. Browsing starts at the pattern's part before the first wildcard.\n"
    "  --limit N  list at most N keys\n"
    "  --json     print {\"keys\": [{\"key\", \"records\", \"hits\"}]}\n"
    "A text that has changed since it was indexed is refused (status 1), as search does.\n"};

namespace {

// The engine's keys carry their length in the first byte and no terminator: the bytes 3, c, a, t
// give "cat".
std::string KeyText(const unsigned char* key) {
  return std::string(reinterpret_cast<const char*>(key + 1), key[0]);
}

// The literal start that every match must share: "ca*t" gives "ca", and a pattern without
// wildcards gives itself. A backslash also ends it, because fnmatch reads it as an escape and not
// as a character of the key.
std::string Prefix(const std::string& pattern) {
  return pattern.substr(0, std::min(pattern.find_first_of("*?[\\"), pattern.size()));
}

// Prints one key as a line of the table or as an element of the JSON list.
void PrintKey(const std::string& key, uint32_t records, uint32_t hits, bool json, bool first) {
  if (json) {
    std::printf("%s\n  {\"key\": %s, \"records\": %u, \"hits\": %u}", first ? "" : ",",
                JsonText(key).c_str(), records, hits);
  } else {
    std::printf("%-24s %10u records %10u hits\n", key.c_str(), records, hits);
  }
}

}  // namespace

int RunKeys(const std::vector<std::string>& words) {
  CommandLine line(words, {{"limit", true}, {"json", false}});
  const uint32_t limit = line.Count("limit", UINT32_MAX);
  if (auto stop = StopBeforeRunning(line, kKeysHelp, 1, 2)) return *stop;
  const DocumentFileSet files = DocumentFilesFor(line.positional()[0]);
  const std::string pattern = line.positional().size() > 1 ? LowerCased(line.positional()[1]) : "";
  // A key's length must fit in one byte and its text in the 255 bytes after it. Only the starting
  // point is cut; fnmatch still gets the whole pattern.
  const std::string prefix = Prefix(pattern).substr(0, 255);

  EngineIndex engine;
  if (!engine.Open(files) || !engine.StartRetrieval()) {
    return Failed(kKeysHelp, engine.Failure());
  }
  // Refuses a changed text before anything goes to standard output, so no half-written JSON is
  // left.
  const IndexedTextCheck text_check = CheckIndexedText(files);
  if (!text_check.problem.empty()) return Failed(kKeysHelp, text_check.problem);
  if (!text_check.note.empty()) {
    std::fprintf(stderr, "tessel keys: note: %s\n", text_check.note.c_str());
  }
  KeyRecord cursor{};
  unsigned char key[256] = {static_cast<unsigned char>(prefix.size())};
  std::memcpy(key + 1, prefix.data(), prefix.size());
  int32_t found = 0, status = IX_OK;
  uint32_t records = 0, hits = 0, listed = 0;
  const bool json = line.Has("json");
  if (json) std::printf("{\"keys\": [");
  // The prefix need not be a key itself, so found is not consulted; the loop looks at the key the
  // cursor stands on.
  ixFindKey(engine.manager(), &cursor, key, &found, &records, &hits, &status);
  while (status == IX_OK && listed < limit) {
    const std::string text = KeyText(cursor.key);
    // Keys come in order, so the first one without the prefix ends the matches. An empty prefix
    // fits every key and lets the whole dictionary be browsed.
    if (text.compare(0, prefix.size(), prefix) != 0) break;
    if (pattern.empty() || fnmatch(pattern.c_str(), text.c_str(), 0) == 0) {
      PrintKey(text, records, hits, json, listed == 0);
      // Counts printed keys, not visited ones, so --limit 5 gives five matches however many keys
      // are passed over.
      ++listed;
    }
    ixNextKey(engine.manager(), &cursor, key, &records, &hits, &status);
  }
  // Closes the list before the status is judged, so the JSON is complete even if browsing failed
  // midway.
  if (json) std::printf("%s]}\n", listed == 0 ? "" : "\n");
  // Running off the end of the dictionary is the normal finish, not an error.
  if (status == IX_ERR_END_OF_WORDLIST) return kSuccess;
  if (!engine.Check(status, "browsing the keys")) return Failed(kKeysHelp, engine.Failure());
  return kSuccess;
}

}  // namespace tessel
