// Ranking: orders the records of a query's result by their BM25 score, best first. A term's
// frequency in a record is its number of hits there (word-level index) or its hit's weight,
// the occurrence count (IDF-level index); a record-level index counts 1 per record, so only
// the terms' rarity and the records' lengths tell records apart. Each term's record count
// comes from a query of the term alone, each record's length (in bytes) from the pointer
// file. Free function, used by search --rank.
#pragma once

#include <cstdint>
#include <vector>

#include "query_result.h"
#include "record_texts.h"
#include "user_query.h"

namespace tessel {

struct RankedRecord {
  RecordHits record;
  double score = 0;
};

// Scores `records` (every record of the query's result) and sorts them by descending score,
// a lower record number first on a tie. Terms excluded by "!" do not count. Returns the
// engine's status: negative when a term's query failed.
int32_t RankRecords(void* manager, uint32_t index_mode, const std::vector<QueryTerm>& terms,
                    const RecordTexts& texts, std::vector<RecordHits> records,
                    std::vector<RankedRecord>* ranked);

}  // namespace tessel
