// tessel search: runs a query of readwell's query language on an indexed document and prints
// the records with hits, a snippet of each, or their counts, or all of it as JSON; ranked by
// BM25 on request.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "engine_index.h"
#include "failure_message.h"
#include "index_file_layout.h"
#include "index_text_file.h"
#include "indexed_text_check.h"
#include "json_text.h"
#include "query_result.h"
#include "ranking.h"
#include "record_texts.h"
#include "snippet.h"
#include "text_options.h"
#include "user_query.h"

namespace tessel {

const CommandHelp kSearchHelp{
    "search", "TEXT QUERY [--count] [--limit N] [--rank] [--json] [--color WHEN]",
    "Search the index of TEXT and print each record with hits and a snippet of it.",
    "QUERY is lower-cased and converted as readwell converts what is typed in its search box:\n"
    "  apple pie        records with both words (a blank is \"and\")\n"
    "  apple | pear     either word;  apple & pear  both;  apple ! pear  apple without pear\n"
    "  \"apple pie\"      the phrase (word-level indexes)\n"
    "  apple w/3 pie    within 3 words (word-level indexes)\n"
    "  appl*  ap?le     wildcards;  ( )  grouping;  \\  makes the next character part of a word\n"
    "| binds before &, & before !. These characters are operators too and end a word:\n"
    "  < a b >          every word between the brackets\n"
    "  :N               a parameter of the operator before it; only w/N uses its number\n"
    "  -  ^             reserved: a range (1 - 9) and ^ are refused;  ;  only ends a word\n"
    "Write \\ before any of them to search it as part of a word (e\\-mail). A record-level\n"
    "or idf index keeps no word positions: there a phrase or w/N is searched as \"and\",\n"
    "which search says on standard error. A query is at most 1023 characters.\n"
    "  --count        print only the numbers of hits and of records with hits\n"
    "  --limit N      print at most N records (the counts stay those of all of them)\n"
    "  --rank         best records first: BM25 over the query's words, from their counts in\n"
    "                 each record (word and idf indexes), their rarity and the record lengths\n"
    "  --json         print {\"query\", \"mode\", \"hits\", \"records\", \"notes\",\n"
    "                 \"results\": [{\"record\", \"score\" (with --rank), \"snippet\",\n"
    "                 \"hits\": [{\"position\" (word indexes), \"weight\"}]}]}\n"
    "  --color WHEN   mark the hit words in the snippets: always, never or auto (the\n"
    "                 default: on a terminal, unless NO_COLOR is set or TERM is dumb)\n"
    "A query the engine rejects is reported with what is wrong with it and the engine's\n"
    "message, and the status is 1. So is a text that has changed since it was indexed (its\n"
    "records would be shown from the wrong places): tessel update indexes text appended to\n"
    "it, tessel index a text changed otherwise. Texts whose names differ only in case share\n"
    "one index: the one it was not made of is refused, with the advice to rename one.\n"};

namespace {

// Bounds the memory one snippet takes: 4u << 20 is 4,194,304 bytes, so of a longer record only the
// first 4 MiB are searched for hit words. A hit position past the words read is skipped by
// MakeSnippet, and when no hit is left the snippet shows the record's beginning.
constexpr size_t kMostRecordBytesRead = 4u << 20;

struct SearchOutput {
  bool count_only = false;
  bool json = false;
  bool ranked = false;
  uint32_t mode = RECORD_MODE;
  SnippetStyle style;
  std::vector<std::string> notes;
};

// The set puts the positions in ascending order and drops duplicates. MakeSnippet relies on that
// order: it starts the snippet near the first element and marks hits from left to right.
std::set<uint32_t> EnginePositions(const RecordHits& hits) {
  std::set<uint32_t> positions;
  for (const Hit& hit : hits.hits) positions.insert(hit.position);
  return positions;
}

// Only a word-level index knows where its hits are; elsewhere the query's words are looked
// for in the record's text.
std::string SnippetOf(const RankedRecord& entry, const UserQuery& query, RecordTexts* texts,
                      const SearchOutput& output) {
  const std::string text = texts->Read(entry.record.record, kMostRecordBytesRead);
  if (output.mode == WORD_MODE) {
    return MakeSnippet(text, EnginePositions(entry.record), output.style);
  }
  // The words arrive as PositionsOfWords makes them, lower-cased and cut to the key length, so
  // they compare with the query's patterns. Terms behind "!" are passed over: for "apple ! pear"
  // only apple can be marked.
  const auto wanted = [&query](const std::string& word) {
    for (const QueryTerm& term : query.terms()) {
      if (!term.excluded && MatchesPattern(term.pattern, word)) return true;
    }
    return false;
  };
  return MakeSnippet(text, PositionsOfWords(text, wanted), output.style);
}

// Prints only the elements; the caller writes the brackets around them. The position is left out
// unless the index is word-level, because elsewhere it does not say where the word stands.
void PrintJsonHits(const RecordHits& record, uint32_t mode) {
  for (size_t k = 0; k < record.hits.size(); ++k) {
    if (mode == WORD_MODE) {
      std::printf("%s{\"position\": %u, \"weight\": %u}", k == 0 ? "" : ", ",
                  record.hits[k].position, record.hits[k].weight);
    } else {
      std::printf("%s{\"weight\": %u}", k == 0 ? "" : ", ", record.hits[k].weight);
    }
  }
}

void PrintJson(const UserQuery& query, const QueryResult& result,
               const std::vector<RankedRecord>& records, RecordTexts* texts,
               const SearchOutput& output) {
  // Both counts come from the result and not from the listed records, so --limit does not change
  // them: 500 hits in 120 records are still reported when "results" holds 10.
  std::printf("{\"query\": %s, \"mode\": %s, \"hits\": %u, \"records\": %u, \"notes\": [",
              JsonText(query.typed()).c_str(), JsonText(IndexModeName(output.mode)).c_str(),
              result.hit_count(), result.record_count());
  for (size_t i = 0; i < output.notes.size(); ++i) {
    std::printf("%s%s", i == 0 ? "" : ", ", JsonText(output.notes[i]).c_str());
  }
  std::printf("], \"results\": [");
  for (size_t i = 0; i < records.size(); ++i) {
    const RankedRecord& entry = records[i];
    // The comma goes before each record but the first, so none trails the last one. Without
    // records the array closes on the same line as [].
    std::printf("%s\n  {\"record\": %u, ", i == 0 ? "" : ",", entry.record.record);
    // Without ranking the score is a mere 0.0 filled in by ListRecords, so it is not printed.
    if (output.ranked) std::printf("\"score\": %.4f, ", entry.score);
    std::printf("\"snippet\": %s, \"hits\": [",
                JsonText(SnippetOf(entry, query, texts, output)).c_str());
    PrintJsonHits(entry.record, output.mode);
    std::printf("]}");
  }
  std::printf("%s]}\n", records.empty() ? "" : "\n");
}

void PrintText(const UserQuery& query, const QueryResult& result,
               const std::vector<RankedRecord>& records, RecordTexts* texts,
               const SearchOutput& output) {
  // The last number is the pointer file's record count, which RunSearch has already found equal to
  // the index's.
  std::printf("%u hits in %u of %u records\n", result.hit_count(), result.record_count(),
              texts->record_count());
  if (output.count_only) return;
  for (const RankedRecord& entry : records) {
    const std::string snippet = SnippetOf(entry, query, texts, output);
    if (output.ranked) {
      std::printf("%8u  %7.3f  %s\n", entry.record.record, entry.score, snippet.c_str());
    } else {
      std::printf("%8u  %s\n", entry.record.record, snippet.c_str());
    }
  }
}

// Reads the mode from the index file's own header. RunSearch calls it after the engine has opened
// the same index.
uint32_t IndexMode(const std::string& index_file_name) {
  IndexFileLayout layout;
  std::string ignored;
  ReadIndexFileLayout(index_file_name, &layout, &ignored);
  return layout.header.mode;
}

// Marks are escape sequences: only for a terminal that shows them, unless asked otherwise.
std::optional<bool> ColorWanted(const CommandLine& line) {
  const std::string when = line.Value("color").value_or("auto");
  if (when == "always") return true;
  if (when == "never") return false;
  // An empty optional means a word that is none of the three, which RunSearch reports as wrong
  // usage; it is not the same as false, which means no marks.
  if (when != "auto") return std::nullopt;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // An empty NO_COLOR counts as unset, and a missing TERM does not turn the marks off. --json
  // suppresses them only here, under auto: --color always has returned before.
  return OutputIsTerminal() && !line.Has("json") && (no_color == nullptr || *no_color == '\0') &&
         (term == nullptr || std::strcmp(term, "dumb") != 0);
}

// One text serves both outputs: RunSearch prints it on standard error and PrintJson puts it into
// "notes".
std::string PositionsNote(const DocumentFileSet& files, uint32_t mode) {
  return "the index of " + files.text + " is " + IndexModeName(mode) +
         "-level and keeps no word positions: the phrase or w/N was searched as \"and\"; "
         "index with --mode word for phrases";
}

// Every record with hits in record order, or with --rank in the order of their scores; at
// most `limit` of them.
int32_t ListRecords(void* manager, const QueryResult& result, const UserQuery& query,
                    const RecordTexts& texts, const SearchOutput& output, uint32_t limit,
                    std::vector<RankedRecord>* listed) {
  std::vector<RecordHits> records;
  // Ranking needs every record before it can cut: with --limit 10 the best ten may have the
  // highest numbers. Unranked records come in ascending order, so reading can stop at the limit.
  int32_t status = result.Records(output.ranked ? UINT32_MAX : limit, &records);
  if (status < 0) return status;
  if (output.ranked) {
    status = RankRecords(manager, output.mode, query.terms(), texts, std::move(records), listed);
    // Cutting after the sort keeps the best scores. The status of the ranking is returned
    // afterwards, so a failed term query still reaches the caller.
    if (listed->size() > limit) listed->resize(limit);
    return status;
  }
  for (RecordHits& record : records) listed->push_back({std::move(record), 0.0});
  return IX_OK;
}

}  // namespace

// Checks run from cheap to costly: options and the query's form first, then the index, the text
// and the pointer file, and only then the query itself. Each failure returns at once with its own
// message.
int RunSearch(const std::vector<std::string>& words) {
  CommandLine line(words, {{"count", false},
                           {"limit", true},
                           {"json", false},
                           {"rank", false},
                           {"color", true}});
  // Without --limit the largest value stands for no limit.
  const uint32_t limit = line.Count("limit", UINT32_MAX);
  // The two numbers are the least and the most positional words accepted, so positional()[0] and
  // [1] exist below.
  if (auto stop = StopBeforeRunning(line, kSearchHelp, 2, 2)) return *stop;
  const std::optional<bool> color = ColorWanted(line);
  // Tests whether there is a value at all; the choice itself is *color, used further down.
  if (!color) return BadUsage(kSearchHelp, "--color is always, never or auto");
  const DocumentFileSet files = DocumentFilesFor(line.positional()[0]);
  const UserQuery query(line.positional()[1]);
  if (!query.refusal().empty()) {
    return Failed(kSearchHelp, "the query \"" + query.typed() + "\": " + query.refusal());
  }

  // Declared before the result, so that the result deletes its engine vector before the engine
  // object is destroyed. The retrieval session starts only if opening succeeded, and
  // QueryResult::Run needs it started.
  EngineIndex engine;
  if (!engine.Open(files) || !engine.StartRetrieval()) {
    return Failed(kSearchHelp, engine.Failure());
  }
  // A problem ends the search, while a note lets it go on and is shown with the output.
  const IndexedTextCheck text_check = CheckIndexedText(files);
  if (!text_check.problem.empty()) return Failed(kSearchHelp, text_check.problem);
  RecordTexts texts;
  if (!texts.Open(files.text, files.pointers)) {
    return Failed(kSearchHelp, "cannot read the text " + files.text + " or its pointer file " +
                                   files.pointers + ": " + std::strerror(errno));
  }
  uint32_t indexed_records = 0;
  if (!engine.RecordCount(&indexed_records)) return Failed(kSearchHelp, engine.Failure());
  // Records are numbered by the index but located through the pointer file, so the two must agree.
  // With 120 records in the index and 118 entries, records 119 and 120 would get empty snippets.
  if (indexed_records != texts.record_count()) {
    return Failed(kSearchHelp, "the pointer file " + files.pointers + " holds " +
                                   std::to_string(texts.record_count()) +
                                   " records but the index " + std::to_string(indexed_records) +
                                   ": index the text again: tessel index " + files.text);
  }
  QueryResult result;
  const int32_t status = result.Run(engine.manager(), query.engine_form());
  // Only a negative status is a failure. A query without hits goes on, prints zero counts and
  // returns success.
  if (status < 0) {
    return Failed(kSearchHelp, "the query \"" + query.typed() + "\": " +
                                   WithEngineText(QueryAdvice(query.typed(), status), status));
  }
  SearchOutput output;
  output.count_only = line.Has("count");
  output.json = line.Has("json");
  // --count wins over --rank: no record is listed then, so scoring would be wasted work.
  output.ranked = line.Has("rank") && !output.count_only;
  output.mode = IndexMode(files.index);
  // The whole style is replaced, so the width is given again with its default of 160. The marks
  // switch bold red on before a hit word and reset the terminal's attributes after it.
  if (*color) output.style = {160, "\033[1;31m", "\033[0m"};
  if (!text_check.note.empty()) output.notes.push_back(text_check.note);
  if (query.wants_positions() && output.mode != WORD_MODE) {
    output.notes.push_back(PositionsNote(files, output.mode));
  }
  // Notes go to standard error even with --json, so standard output holds nothing but the JSON
  // object, which carries them too.
  for (const std::string& note : output.notes) {
    std::fprintf(stderr, "tessel search: note: %s\n", note.c_str());
  }
  std::vector<RankedRecord> records;
  // With --count the limit is 0, so no records are fetched. PrintJson does not look at count_only
  // and depends on this for its empty "results".
  if (!engine.Check(ListRecords(engine.manager(), result, query, texts, output,
                                output.count_only ? 0 : limit, &records),
                    "reading the hits")) {
    return Failed(kSearchHelp, engine.Failure());
  }
  // Results are printed only after all records have been read and ranked, so a failure there
  // leaves no half-written JSON.
  if (output.json) {
    PrintJson(query, result, records, &texts, output);
  } else {
    PrintText(query, result, records, &texts, output);
  }
  return kSuccess;
}

}  // namespace tessel
