/*
 * Steps by record through a derived vector's Next().
 */
#include "retrieval/query_vector_base.h"

namespace tessel {

QueryVectorBaseT::QueryVectorBaseT(Kind kind) : kind_(kind) { hit_.flagA = 1; }

QueryVectorBaseT::~QueryVectorBaseT() = default;

int32_t QueryVectorBaseT::NextRecord() {
  // Copied before moving, because term vectors decode the next hit over the one current_ points
  // at.
  const uint32_t record = current_->record;
  int32_t status;
  do {
    status = Next();
  } while (status == 0 && current_->record == record);
  return status;
}

}  // namespace tessel
