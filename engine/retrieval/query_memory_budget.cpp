#include "retrieval/query_memory_budget.h"

namespace tessel {
namespace {

struct ThreadBudget {
  uint64_t current = 0;  // the living budget's number, 0 while none lives
  uint64_t made = 0;     // budgets made on this thread so far
  uint64_t limit = 0;
  uint64_t used = 0;
};

thread_local ThreadBudget budget;
uint64_t defaultBytes = QueryMemoryBudgetT::kBytes;

}  // namespace

QueryMemoryBudgetT::QueryMemoryBudgetT() : QueryMemoryBudgetT(defaultBytes) {}

void QueryMemoryBudgetT::SetBytesForTesting(uint64_t bytes) {
  defaultBytes = bytes == 0 ? kBytes : bytes;
}

QueryMemoryBudgetT::QueryMemoryBudgetT(uint64_t bytes) {
  budget.current = ++budget.made;
  budget.limit = bytes;
  budget.used = 0;
}

QueryMemoryBudgetT::~QueryMemoryBudgetT() { budget.current = 0; }

bool QueryMemoryBudgetT::Charge(Charges* charges, uint64_t bytes) {
  if (budget.current == 0) return true;
  if (charges->budget != budget.current) {
    charges->budget = budget.current;
    charges->bytes = 0;
  }
  if (bytes > budget.limit - budget.used) return false;
  budget.used += bytes;
  charges->bytes += bytes;
  return true;
}

void QueryMemoryBudgetT::GiveBack(Charges* charges) {
  if (charges->budget != 0 && charges->budget == budget.current) budget.used -= charges->bytes;
  charges->bytes = 0;
}

}  // namespace tessel
