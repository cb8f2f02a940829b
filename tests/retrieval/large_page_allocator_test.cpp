#include "retrieval/large_page_allocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessel {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Every block can be written and read back over its whole length; blocks of 2 MiB or more
// start on a 2 MiB boundary, where large pages can back them.
TEST(LargePageAllocatorTest, BlocksOfEverySizeServeTheirWholeLength) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, 2 * kMiB - 1, 2 * kMiB,
                                  2 * kMiB + 48, 5 * kMiB + 16}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<uint8_t*>(AllocateLargePageBlock(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    if (bytes >= 2 * kMiB) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u);
    }
    FreeLargePageBlock(block);
  }
}

// A container growing from small blocks into large ones keeps what it holds.
TEST(LargePageAllocatorTest, AGrowingVectorKeepsItsElementsAcrossTheLargeBlocks) {
  std::vector<uint64_t, LargePageAllocator<uint64_t>> values;
  const uint64_t count = 3 * kMiB / sizeof(uint64_t);
  for (uint64_t i = 0; i < count; ++i) values.push_back(i * 7);
  ASSERT_EQ(values.size(), count);
  for (uint64_t i = 0; i < count; i += 4099) EXPECT_EQ(values[i], i * 7);
  EXPECT_EQ(values.back(), (count - 1) * 7);
}

}  // namespace
}  // namespace tessel
