#include "split_mix.h"

namespace tessel {

uint64_t SplitMix::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SplitMix::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// The high 32 bits scaled to the bound: no modulo bias worth speaking of for the small bounds
// drawn here, and no rejection loop.
uint32_t SplitMix::Below(uint32_t bound) {
  return static_cast<uint32_t>((Next() >> 32) * bound >> 32);
}

}  // namespace tessel
