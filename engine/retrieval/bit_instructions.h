// Whether the group decoders of IndexDecompressorT run their build for processors with the
// bmi2 and lzcnt instructions (shifts and leading-zero counts in one instruction each, on
// any count). Decided once from the processor's cpuid; the choice never changes a result.
// Tests force the baseline build so that both builds are checked on the same machine.
#pragma once

namespace tessel {

bool UseBitInstructions();
// Makes UseBitInstructions() false while force is true.
void ForceBaselineDecoding(bool force);

}  // namespace tessel
