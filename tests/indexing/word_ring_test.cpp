#include "indexing/word_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tessel_test {
namespace {

using tessel::WordRingT;

struct Entry {
  uint8_t kind;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};

// Entries of every length from 0 to 255, many times over: rings barely larger than the longest
// entry wrap at every few entries and make both sides wait on each other.
TEST(WordRing, CarriesEveryEntryInOrderAcrossWraps) {
  std::vector<Entry> sent;
  for (int i = 0; i < 20000; ++i) {
    sent.push_back({static_cast<uint8_t>(1 + i % 4), std::string(i * 37 % 256, 'a' + i % 26)});
  }
  for (uint32_t ringBytes : {600u, 4099u, 131072u}) {
    SCOPED_TRACE(ringBytes);
    WordRingT ring(ringBytes);
    ASSERT_TRUE(ring.IsValid());
    std::vector<Entry> taken;
    std::thread reader([&] {
      EXPECT_EQ(ring.Drain([&](uint8_t kind, const uint8_t* bytes, uint8_t length) {
                  taken.push_back({kind, std::string(bytes, bytes + length)});
                  return 0;
                }),
                0);
    });
    for (const Entry& e : sent) {
      ASSERT_EQ(ring.Put(e.kind, reinterpret_cast<const uint8_t*>(e.bytes.data()),
                         static_cast<uint8_t>(e.bytes.size())),
                0);
    }
    ring.Close();
    reader.join();
    EXPECT_TRUE(taken == sent);
  }
}

// The reader's failure ends its reading and comes back to the writer, which is not left
// waiting for room, and nothing after the failing entry is taken.
TEST(WordRing, TheReadersFailureReachesTheWriter) {
  WordRingT ring(600);
  int taken = 0;
  std::thread reader([&] {
    EXPECT_EQ(ring.Drain([&](uint8_t, const uint8_t*, uint8_t) { return ++taken == 50 ? -4 : 0; }),
              -4);
  });
  const uint8_t word[40] = {};
  int32_t status = 0;
  for (int i = 0; i < 100000 && status == 0; ++i) status = ring.Put(1, word, sizeof word);
  ring.Close();
  reader.join();
  EXPECT_EQ(status, -4);
  EXPECT_EQ(taken, 50);
}

}  // namespace
}  // namespace tessel_test
