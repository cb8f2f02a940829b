// SplitMix: the benchmarks' random numbers, from splitmix64, a tiny generator whose output is
// fixed by its definition (unlike the standard library's distributions), so that the generated
// text and the queries drawn from it are the same everywhere. Owned by whoever draws: the text
// generator, the query sampler, the query benchmark's running order.
#pragma once

#include <cstdint>

namespace tessel {

class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}

  uint64_t Next();
  // Uniform in [0, 1).
  double Uniform();
  // Uniform in [0, bound). REQUIRES: bound >= 1.
  uint32_t Below(uint32_t bound);

 private:
  uint64_t state_;
};

}  // namespace tessel
