/*
 * Run keeps the engine's result vector and its counts, and Records walks that vector, starting a
 * new RecordHits whenever the record number changes. This relies on the hits of one record
 * following each other.
 */
#include "query_result.h"

#include "tessel32.h"

namespace tessel {

QueryResult::~QueryResult() {
  int32_t ignored;
  if (vector_ != nullptr) ixDeleteResultVector(vector_, &ignored);
}

int32_t QueryResult::Run(void* manager, const std::string& engine_query) {
  int32_t status = IX_OK;
  vector_ = ixProcessQuery(manager, "|&!", engine_query.c_str(), &status);
  if (status < 0) return status;
  uint32_t positions = 0;
  ixNumHits(vector_, &hits_, &records_, &positions, &status);
  return status;
}

int32_t QueryResult::Records(uint32_t limit, std::vector<RecordHits>* records) const {
  records->clear();
  // Also keeps a null vector_ away from the engine when Run was not called.
  if (hits_ == 0) return IX_OK;
  uint32_t record = 0, position = 0, weight = 0;
  int32_t status = IX_OK;
  ixVectorRewind(vector_, &status);
  if (status < 0) return status;
  ixVectorCurrentHit(vector_, &record, &position, &weight, &status);
  while (status == IX_OK) {
    if (records->empty() || records->back().record != record) {
      // Tested only when a new record begins, so the last record kept has all its hits: with limit
      // 2, hits in records 3, 3, 5, 8 stop at 8.
      if (records->size() == limit) return IX_OK;
      records->push_back(RecordHits{record, {}});
    }
    records->back().hits.push_back(Hit{position, weight});
    ixVectorNextHit(vector_, &record, &position, &weight, &status);
  }
  return status < 0 ? status : IX_OK;
}

}  // namespace tessel
