#include "retrieval/query_vector_base.h"

namespace tessel {

QueryVectorBaseT::QueryVectorBaseT(Kind kind) : kind_(kind) { hit_.flagA = 1; }

QueryVectorBaseT::~QueryVectorBaseT() = default;

// A term vector whose list ends before the target stays on its last hit and answers 0, and
// a record list stops in the target's record whatever the word: Next takes them on from there.
int32_t QueryVectorBaseT::StepBeyondAhead(uint32_t record, uint32_t word) {
  int32_t status = SkipTo(record, word);
  while (status == 0 && !AtOrAfter(*current_, record, word)) status = Next();
  return status;
}

int32_t QueryVectorBaseT::Probe(const Target* targets, uint32_t count, HitT* found) {
  return ProbeEach(targets, 0, count, found);
}

int32_t QueryVectorBaseT::ProbeEach(const Target* targets, uint32_t start, uint32_t count,
                                    HitT* found) {
  for (uint32_t i = start; i < count; ++i) {
    const Target& target = targets[i];
    if (!AtOrAfter(*current_, target.record, target.word)) {
      const int32_t status = StepTo(target.record, target.word);
      if (status < 0) return status;
      // A list that ends before the target leaves its cursor on its last hit.
      if (status != 0 || !AtOrAfter(*current_, target.record, target.word)) {
        for (uint32_t rest = i; rest < count; ++rest) found[rest].record = 0;
        return 1;
      }
    }
    Answer(target, found + i);
  }
  return 0;
}

int32_t QueryVectorBaseT::NextRecord() {
  const uint32_t record = current_->record;
  // No record follows the last one there can be: its hits are stepped through to the end.
  int32_t status = record < UINT32_MAX ? StepTo(record + 1, 0) : Next();
  while (status == 0 && current_->record == record) status = Next();
  return status;
}

}  // namespace tessel
