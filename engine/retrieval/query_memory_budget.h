// QueryMemoryBudgetT: the memory one query may hold in the hit windows of its result and
// intermediate vectors. While a budget lives on a thread, every window a vector of that thread
// takes or grows is charged to it and given back when the vector goes; a window that would pass
// the budget is refused, and the query fails with -1 instead of taking the machine's memory.
// Vectors that outlive the query (its result) give nothing back to a later budget. Made by the
// segment set around each query, and shared for the query's length with the worker threads
// that evaluate some of its segments; charged by UncompressedQueryVectorT, and by KeyUnionT for
// the entries of a wildcard.
#pragma once

#include <atomic>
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

  // Whether threads the budget is lent to may charge it at the same time as its own: then
  // charges take turns on it, which costs more. REQUIRES: no other thread charges it meanwhile.
  void SetShared(bool shared) { shared_ = shared; }

  // Lends a budget to a thread for a scope: its vectors are charged to it and give back to it
  // there as on the budget's own thread, which may lend it to itself. REQUIRES: no other
  // budget lives on the thread, the budget outlives the scope, and it is shared while the
  // scopes of several threads overlap.
  class Lent {
   public:
    explicit Lent(QueryMemoryBudgetT* budget);
    ~Lent();
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

   private:
    QueryMemoryBudgetT* previous_;
  };

  // What a vector records of its charges, to give them back to the budget that took them.
  struct Charges {
    uint64_t budget = 0;  // the number of the budget charged; 0 for none
    uint64_t bytes = 0;
  };

  // Charges bytes to the thread's budget, if one lives; false when they would pass it.
  static bool Charge(Charges* charges, uint64_t bytes);
  // Gives a vector's charges back, when their budget still lives on this thread.
  static void GiveBack(Charges* charges);

 private:
  // Budgets are numbered across the process, so that charges taken on one thread are known
  // for the budget's on another.
  const uint64_t number_;
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
  bool shared_ = false;
};

}  // namespace tessel
