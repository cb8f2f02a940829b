// tessel search: runs a query of readwell's query language on an indexed document and prints
// the records with hits, a snippet of each, or their counts, or all of it as JSON.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "engine_index.h"
#include "index_file_layout.h"
#include "index_text_file.h"
#include "json_text.h"
#include "query_result.h"
#include "record_texts.h"
#include "snippet.h"

namespace tessel {

const CommandHelp kSearchHelp{
    "search", "TEXT QUERY [--count] [--limit N] [--json]",
    "Search the index of TEXT and print each record with hits and a snippet of it.",
    "QUERY is lower-cased and converted as readwell converts what is typed in its search box:\n"
    "  apple pie        records with both words (a blank is \"and\")\n"
    "  apple | pear     either word;  apple & pear  both;  apple ! pear  apple without pear\n"
    "  \"apple pie\"      the phrase (word-level indexes)\n"
    "  apple w/3 pie    within 3 words (word-level indexes)\n"
    "  appl*  ap?le     wildcards;  ( )  grouping;  \\  makes the next character part of a word\n"
    "| binds before &, & before !.\n"
    "  --count    print only the numbers of hits and of records with hits\n"
    "  --limit N  print at most N records (the counts stay those of all of them)\n"
    "  --json     print {\"query\", \"hits\", \"records\",\n"
    "             \"results\": [{\"record\", \"snippet\",\n"
    "             \"hits\": [{\"position\", \"weight\"}]}]}\n"
    "On a terminal the hit words of a word-level index are marked in the snippets.\n"
    "A query the engine rejects prints the engine's message and exits with status 1.\n"};

namespace {

constexpr size_t kMostRecordBytesRead = 4u << 20;

struct SearchOutput {
  bool count_only;
  bool json;
  bool word_level;
  SnippetStyle style;
};

std::set<uint32_t> Positions(const RecordHits& hits, bool word_level) {
  std::set<uint32_t> positions;
  if (!word_level) return positions;
  for (const Hit& hit : hits.hits) positions.insert(hit.position);
  return positions;
}

void PrintJson(const std::string& query, const QueryResult& result,
               const std::vector<RecordHits>& records, RecordTexts* texts,
               const SearchOutput& output) {
  std::printf("{\"query\": %s, \"hits\": %u, \"records\": %u, \"results\": [",
              JsonText(query).c_str(), result.hit_count(), result.record_count());
  for (size_t i = 0; i < records.size(); ++i) {
    const RecordHits& record = records[i];
    const std::string snippet = MakeSnippet(texts->Read(record.record, kMostRecordBytesRead),
                                            Positions(record, output.word_level), output.style);
    std::printf("%s\n  {\"record\": %u, \"snippet\": %s, \"hits\": [", i == 0 ? "" : ",",
                record.record, JsonText(snippet).c_str());
    for (size_t k = 0; k < record.hits.size(); ++k) {
      std::printf("%s{\"position\": %u, \"weight\": %u}", k == 0 ? "" : ", ",
                  record.hits[k].position, record.hits[k].weight);
    }
    std::printf("]}");
  }
  std::printf("%s]}\n", records.empty() ? "" : "\n");
}

void PrintText(const QueryResult& result, const std::vector<RecordHits>& records,
               RecordTexts* texts, const SearchOutput& output) {
  std::printf("%u hits in %u of %u records\n", result.hit_count(), result.record_count(),
              texts->record_count());
  if (output.count_only) return;
  for (const RecordHits& record : records) {
    const std::string snippet = MakeSnippet(texts->Read(record.record, kMostRecordBytesRead),
                                            Positions(record, output.word_level), output.style);
    std::printf("%8u  %s\n", record.record, snippet.c_str());
  }
}

// Only a word-level index knows where in a record its hits are.
bool IsWordLevel(const std::string& index_file_name) {
  IndexFileLayout layout;
  std::string ignored;
  return ReadIndexFileLayout(index_file_name, &layout, &ignored) &&
         layout.header.mode == WORD_MODE;
}

}  // namespace

int RunSearch(const std::vector<std::string>& words) {
  CommandLine line(words, {{"count", false}, {"limit", true}, {"json", false}});
  const uint32_t limit = line.Count("limit", UINT32_MAX);
  if (auto stop = StopBeforeRunning(line, kSearchHelp, 2, 2)) return *stop;
  const DocumentFileSet files = DocumentFilesFor(line.positional()[0]);
  const std::string& query = line.positional()[1];

  EngineIndex engine;
  if (!engine.Open(files.index) || !engine.StartRetrieval()) {
    return Failed(kSearchHelp, engine.Failure());
  }
  RecordTexts texts;
  if (!texts.Open(files.text, files.pointers)) {
    return Failed(kSearchHelp, "cannot read the text " + files.text + " or its pointer file " +
                                   files.pointers);
  }
  QueryResult result;
  if (!engine.Check(result.Run(engine.manager(), query), "the query \"" + query + "\"")) {
    return Failed(kSearchHelp, engine.Failure());
  }
  std::vector<RecordHits> records;
  const bool count_only = line.Has("count");
  if (!engine.Check(result.Records(count_only ? 0 : limit, &records), "reading the hits")) {
    return Failed(kSearchHelp, engine.Failure());
  }
  SearchOutput output{count_only, line.Has("json"), false, {}};
  output.word_level = IsWordLevel(files.index);
  if (OutputIsTerminal() && !output.json) output.style = {160, "\033[1;31m", "\033[0m"};
  if (output.json) {
    PrintJson(query, result, records, &texts, output);
  } else {
    PrintText(result, records, &texts, output);
  }
  return kSuccess;
}

}  // namespace tessel
