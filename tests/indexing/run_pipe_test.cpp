#include "indexing/run_pipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace tessel_test {
namespace {

using tessel::RunPipeT;

std::vector<uint8_t> Pattern(uint32_t bytes) {
  std::vector<uint8_t> pattern(bytes);
  for (uint32_t i = 0; i < bytes; ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return pattern;
}

// A ring and a reader's buffer far smaller than the pieces written and read, so that both
// sides wait on each other and wrap around the ring many times.
TEST(RunPipe, CarriesEveryByteInOrderWhateverThePieceSizes) {
  struct Case {
    uint32_t ringBytes, readerBytes, writePiece, readPiece;
  };
  const Case cases[] = {{7, 5, 13, 3}, {64, 64, 1, 1}, {5, 100, 100, 17}, {1000, 3, 999, 1000}};
  const std::vector<uint8_t> sent = Pattern(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ringBytes << " " << c.readerBytes << " "
                                    << c.writePiece << " " << c.readPiece);
    RunPipeT pipe(c.ringBytes, c.readerBytes);
    ASSERT_TRUE(pipe.IsValid());
    std::thread writer([&] {
      bool written = true;
      for (size_t at = 0; at < sent.size(); at += c.writePiece) {
        const auto piece = static_cast<uint32_t>(std::min<size_t>(c.writePiece, sent.size() - at));
        written = written && pipe.Write(sent.data() + at, piece);
      }
      pipe.CloseWriting(written);
    });
    std::vector<uint8_t> received;
    while (!pipe.AtEnd()) {
      const auto piece =
          static_cast<uint32_t>(std::min<size_t>(c.readPiece, sent.size() - received.size()));
      std::vector<uint8_t> part(piece);
      ASSERT_TRUE(pipe.Read(part.data(), piece));
      received.insert(received.end(), part.begin(), part.end());
    }
    writer.join();
    EXPECT_TRUE(pipe.Complete());
    EXPECT_EQ(received, sent);
    uint8_t beyond = 0;
    EXPECT_FALSE(pipe.Read(&beyond, 1));
  }
}

// A reader that stops frees a writer waiting for room, whose writes then answer 0; a writer
// that closes after a failure leaves the pipe incomplete, and a read past what came fails.
TEST(RunPipe, EitherSideStoppingEndsTheOthersWait) {
  const std::vector<uint8_t> sent = Pattern(1000);
  {
    RunPipeT pipe(16, 8);
    int answer = 1;
    std::thread writer([&] { answer = pipe.Write(sent.data(), 1000); });
    uint8_t first[4];
    ASSERT_TRUE(pipe.Read(first, sizeof first));
    pipe.StopReading();
    writer.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(pipe.Write(sent.data(), 1), 0);
  }
  {
    RunPipeT pipe(64, 64);
    std::thread writer([&] {
      EXPECT_EQ(pipe.Write(sent.data(), 10), 1);
      pipe.CloseWriting(false);
    });
    std::vector<uint8_t> part(20);
    EXPECT_FALSE(pipe.Read(part.data(), 20));
    writer.join();
    EXPECT_TRUE(pipe.AtEnd());
    EXPECT_FALSE(pipe.Complete());
  }
}

}  // namespace
}  // namespace tessel_test
