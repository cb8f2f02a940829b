// QueryMemoryBudgetT: the memory one query may hold in the hit windows of its result and
// intermediate vectors. While a budget lives on a thread, every window a vector of that thread
// takes or grows is charged to it and given back when the vector goes; a window that would pass
// the budget is refused, and the query fails with -1 instead of taking the machine's memory.
// Vectors that outlive the query (its result) give nothing back to a later budget. Made by the
// segment set around each query; charged by UncompressedQueryVectorT, and by KeyUnionT for the
// entries of a wildcard.
#pragma once

#include <cstdint>

#include "tessel32.h"

namespace tessel {

class QueryMemoryBudgetT {
 public:
  static constexpr uint64_t kBytes = uint64_t{IX_QUERY_MEMORY_BUDGET_MB} << 20;

  // A budget on this thread until destruction, of kBytes (or what tests set) or of bytes.
  // REQUIRES: no other budget lives on it.
  QueryMemoryBudgetT();
  explicit QueryMemoryBudgetT(uint64_t bytes);
  // The size of budgets made without one from now on; 0 gives kBytes again.
  static void SetBytesForTesting(uint64_t bytes);
  ~QueryMemoryBudgetT();
  QueryMemoryBudgetT(const QueryMemoryBudgetT&) = delete;
  QueryMemoryBudgetT& operator=(const QueryMemoryBudgetT&) = delete;

  // What a vector records of its charges, to give them back to the budget that took them.
  struct Charges {
    uint64_t budget = 0;  // the budget charged; 0 for none
    uint64_t bytes = 0;
  };

  // Charges bytes to the thread's budget, if one lives; false when they would pass it.
  static bool Charge(Charges* charges, uint64_t bytes);
  // Gives a vector's charges back, when their budget still lives.
  static void GiveBack(Charges* charges);
};

}  // namespace tessel
