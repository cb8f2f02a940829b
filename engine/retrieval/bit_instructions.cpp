/*
 * Asks cpuid once whether the processor has bmi2 and lzcnt, and keeps two switches that override
 * the choice of decoder. The switches are relaxed atomics: a reader needs only the flag's own
 * value, as no other data is published through them.
 */
#include "retrieval/bit_instructions.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tessel {
namespace {

bool ProcessorHasBitInstructions() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax, ebx, ecx, edx;
  // Leaf 7 ebx bit 8: bmi2. Leaf 0x80000001 ecx bit 5: lzcnt.
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) || (ebx & (1u << 8)) == 0) return false;
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5)) != 0;
#else
  return false;
#endif
}

std::atomic<bool> forcedBaseline{false};

}  // namespace

bool UseBitInstructions() {
  // Initialised by the first call, with concurrent first callers waiting for it; the switch below
  // is read on each call where the instructions are present.
  static const bool present = ProcessorHasBitInstructions();
  return present && !forcedBaseline.load(std::memory_order_relaxed);
}

void ForceBaselineDecoding(bool force) { forcedBaseline.store(force, std::memory_order_relaxed); }

std::atomic<bool> codeByCodeForced{false};

void ForceCodeByCodeDecoding(bool force) {
  codeByCodeForced.store(force, std::memory_order_relaxed);
}

}  // namespace tessel
