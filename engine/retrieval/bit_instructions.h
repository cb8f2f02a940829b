// Whether the group decoders of IndexDecompressorT run their build for processors with the
// bmi2 and lzcnt instructions (shifts and leading-zero counts in one instruction each, on
// any count). Decided once from the processor's cpuid; the choice never changes a result.
// Tests force the baseline build so that both builds are checked on the same machine, and
// can turn the group decoders off so that every group is decoded code by code, the reference
// both builds must match.
#pragma once

#include <atomic>

namespace tessel {

bool UseBitInstructions();
// Makes UseBitInstructions() false while force is true.
void ForceBaselineDecoding(bool force);
// True while the group decoders are turned off; read inline, once per group.
extern std::atomic<bool> codeByCodeForced;
// Whether the group decoders run at all: true unless turned off.
inline bool UseGroupDecoders() { return !codeByCodeForced.load(std::memory_order_relaxed); }
// Makes UseGroupDecoders() false while force is true.
void ForceCodeByCodeDecoding(bool force);

}  // namespace tessel
