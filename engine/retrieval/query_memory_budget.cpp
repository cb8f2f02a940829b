/*
 * Counts charges against the budget the thread's current pointer names; with none, Charge grants
 * any amount and records nothing. The constructor and Lent set that pointer, so a budget or loan
 * must end on the thread where it began. Numbers, not addresses, tie a Charges record to its
 * budget.
 */
#include "retrieval/query_memory_budget.h"

namespace tessel {
namespace {

// The budget living on this thread, its own or one lent to it; null while none lives.
thread_local QueryMemoryBudgetT* current = nullptr;
std::atomic<uint64_t> budgetsMade{0};
uint64_t defaultBytes = QueryMemoryBudgetT::kBytes;

}  // namespace

QueryMemoryBudgetT::QueryMemoryBudgetT() : QueryMemoryBudgetT(defaultBytes) {}

void QueryMemoryBudgetT::SetBytesForTesting(uint64_t bytes) {
  defaultBytes = bytes == 0 ? kBytes : bytes;
}

QueryMemoryBudgetT::QueryMemoryBudgetT(uint64_t bytes)
    : number_(budgetsMade.fetch_add(1, std::memory_order_relaxed) + 1), limit_(bytes) {
  current = this;
}

QueryMemoryBudgetT::~QueryMemoryBudgetT() { current = nullptr; }

QueryMemoryBudgetT::Lent::Lent(QueryMemoryBudgetT* budget) : previous_(current) {
  current = budget;
}

QueryMemoryBudgetT::Lent::~Lent() { current = previous_; }

bool QueryMemoryBudgetT::Charge(Charges* charges, uint64_t bytes) {
  QueryMemoryBudgetT* budget = current;
  if (budget == nullptr) return true;
  // Charges left from another budget are forgotten, so that this one is not later given back bytes
  // it never counted.
  if (charges->budget != budget->number_) {
    charges->budget = budget->number_;
    charges->bytes = 0;
  }
  uint64_t used = budget->used_.load(std::memory_order_relaxed);
  do {
    // used stays within limit_, so this subtraction cannot wrap, while used + bytes could. A
    // failed exchange reloads used and tests again.
    if (bytes > budget->limit_ - used) return false;
    if (!budget->shared_) {
      budget->used_.store(used + bytes, std::memory_order_relaxed);
      break;
    }
  } while (!budget->used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  charges->bytes += bytes;
  return true;
}

void QueryMemoryBudgetT::GiveBack(Charges* charges) {
  QueryMemoryBudgetT* budget = current;
  if (budget != nullptr && charges->budget == budget->number_) {
    if (budget->shared_) {
      budget->used_.fetch_sub(charges->bytes, std::memory_order_relaxed);
    } else {
      budget->used_.store(budget->used_.load(std::memory_order_relaxed) - charges->bytes,
                          std::memory_order_relaxed);
    }
  }
  // Zeroed so that a second call, as from KeyUnionT's destructor after TakeResult, gives nothing
  // back twice.
  charges->bytes = 0;
}

}  // namespace tessel
