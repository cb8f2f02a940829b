// The vector operations behind the exports ixVectorAnd, ixVectorOr and ixVectorNot, over the
// handles callers hold (result_vector.h). Each combines vectors a and b, read from their current
// hits to their ends, with a QueryProcessorT of its own into a new result vector that the caller
// owns; the operands are neither destroyed nor rewound and stay the caller's. Each sets *status:
// 0, or -13 with null when a handle is null, -1 when the result cannot be allocated, or the first
// error met reading an operand or writing the result.
#pragma once

#include <cstdint>

namespace tessel {

// The hits of a and b in the records that hold hits of both. Not rewound.
void* VectorAnd(void* a, void* b, int32_t* status);
// Every hit of a and of b, once. Not rewound.
void* VectorOr(void* a, void* b, int32_t* status);
// The hits of a in records where b has none. Rewound.
void* VectorNot(void* a, void* b, int32_t* status);

}  // namespace tessel
