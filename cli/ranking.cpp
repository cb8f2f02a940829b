/*
 * Orders the records a query found by their BM25 score, highest first. RankRecords runs each
 * distinct term that is not excluded as a query of its own, takes its rarity from the number of
 * records found, and lets AddTermScores add its share to the records already in the list. Terms
 * never add records.
 */
#include "ranking.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "tessel32.h"

namespace tessel {
namespace {

// The usual BM25 constants: term frequency saturates at about k1, length normalisation b.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// Counts the hits in WORD_MODE and adds up their weights in IDF_MODE; in other modes a record that
// holds the term counts as 1.
uint32_t TermFrequency(const RecordHits& hits, uint32_t index_mode) {
  if (index_mode == WORD_MODE) return static_cast<uint32_t>(hits.hits.size());
  if (index_mode == IDF_MODE) {
    uint32_t sum = 0;
    for (const Hit& hit : hits.hits) sum += hit.weight;
    return sum;
  }
  return 1;
}

// Adds one term's share of the score to every record of the result that holds the term; both
// lists are in ascending record order.
void AddTermScores(const std::vector<RecordHits>& term_records, uint32_t index_mode,
                   double idf, const RecordTexts& texts, double average_length,
                   std::vector<RankedRecord>* ranked) {
  auto term = term_records.begin();
  for (RankedRecord& entry : *ranked) {
    while (term != term_records.end() && term->record < entry.record.record) ++term;
    if (term == term_records.end()) return;
    // The term's next record lies further on, so it is kept for a later entry: with term records 2
    // and 7, entry 5 is passed over and 7 still matches.
    if (term->record != entry.record.record) continue;
    const double frequency = TermFrequency(*term, index_mode);
    const double length = static_cast<double>(texts.Length(entry.record.record));
    entry.score += idf * frequency * (kK1 + 1) /
                   (frequency + kK1 * (1 - kB + kB * length / average_length));
  }
}

}  // namespace

int32_t RankRecords(void* manager, uint32_t index_mode, const std::vector<QueryTerm>& terms,
                    const RecordTexts& texts, std::vector<RecordHits> records,
                    std::vector<RankedRecord>* ranked) {
  ranked->clear();
  for (RecordHits& record : records) ranked->push_back({std::move(record), 0.0});
  // Both lower bounds of 1 keep the divisions defined for an empty text.
  const double record_count = std::max<uint32_t>(texts.record_count(), 1);
  const double average_length =
      std::max(1.0, static_cast<double>(texts.text_size()) / record_count);
  std::set<std::string> scored;
  for (const QueryTerm& term : terms) {
    // A term repeated in the query is scored once, by its engine form.
    if (term.excluded || !scored.insert(term.engine_form).second) continue;
    QueryResult result;
    int32_t status = result.Run(manager, term.engine_form);
    if (status < 0) return status;
    std::vector<RecordHits> term_records;
    status = result.Records(UINT32_MAX, &term_records);
    if (status < 0) return status;
    const double with_term = result.record_count();
    // The added 1 keeps the logarithm above zero even for a term in every record. Of 1000 records,
    // a term in 10 gives about 4.56.
    const double idf = std::log(1 + (record_count - with_term + 0.5) / (with_term + 0.5));
    AddTermScores(term_records, index_mode, idf, texts, average_length, ranked);
  }
  // Sorting waits until all terms are added, as AddTermScores needs ascending record order. Being
  // stable, it leaves equal scores in that order.
  std::stable_sort(ranked->begin(), ranked->end(),
                   [](const RankedRecord& a, const RankedRecord& b) { return a.score > b.score; });
  return IX_OK;
}

}  // namespace tessel
