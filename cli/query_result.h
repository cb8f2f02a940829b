// QueryResult: one query in the engine's form (UserQuery makes it) run against an open index
// the way readwell runs it, with the operators "|&!", and its hits grouped by record. Owns the
// engine's result vector and deletes it. Used by search for the whole query, and by the
// ranking for each of its terms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct Hit {
  uint32_t position;  // word position in the record, 1 in a record-level index
  uint32_t weight;
};

struct RecordHits {
  uint32_t record;
  std::vector<Hit> hits;
};

class QueryResult {
 public:
  QueryResult() = default;
  ~QueryResult();
  QueryResult(const QueryResult&) = delete;
  QueryResult& operator=(const QueryResult&) = delete;

  // Runs engine_query on the manager's open index, whose retrieval session has started.
  // Returns the engine's status: negative when the query was rejected or evaluation failed.
  // REQUIRES: called once.
  int32_t Run(void* manager, const std::string& engine_query);
  uint32_t hit_count() const { return hits_; }
  uint32_t record_count() const { return records_; }
  // The records with hits in ascending order, at most `limit` of them. Negative status when
  // walking the vector fails.
  int32_t Records(uint32_t limit, std::vector<RecordHits>* records) const;

 private:
  void* vector_ = nullptr;
  uint32_t hits_ = 0;
  uint32_t records_ = 0;
};

}  // namespace tessel
