/*
 * Checks that a BitReader decodes what was encoded and fails the right way when it can't. Expected
 * bits come from BitString, which spells gamma and delta codes digit by digit, so the decoder is
 * measured against something other than the engine's own BitWriter; one test compares those two
 * directly. The memory tests attach a byte vector and read from it, and one lends the position to
 * a BitWindow and takes it back. The file tests share a fixture in which Open must come before
 * Attach, since Attach hands the reader the view that Open makes.
 */
#include "retrieval/bit_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bit_string.h"
#include "indexing/bit_writer.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::BitString;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;

// Takes the length from the iterators, so zero bytes inside the codes are kept.
std::string AsText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The gamma codes of 1, 2, ..., count.
BitString CountingGammas(uint32_t count) {
  BitString bits;
  // Starts at 1 because 0 has no binary digits in BitString, and a gamma code needs at least one.
  for (uint32_t v = 1; v <= count; ++v) bits.Gamma(v);
  return bits;
}

TEST(BitReaderCodes, ReadBackWithTheirLengths) {
  struct Case {
    uint32_t value;
    uint32_t gammaBits;
    uint32_t deltaBits;
  };
  // A value of n binary digits takes 2n - 1 bits in gamma, and in delta the gamma code of n plus n
  // - 1 digits. For 65536, n is 17: gamma takes 33 bits, delta 9 + 16 = 25.
  const Case cases[] = {{1, 1, 1},
                        {2, 3, 4},
                        {3, 3, 4},
                        {4, 5, 5},
                        {255, 15, 14},
                        {65536, 33, 25},
                        {0x7FFFFFFFu, 61, 39},
                        {0xFFFFFFFFu, 63, 42}};
  BitString bits;
  for (const Case& c : cases) bits.Gamma(c.value).Delta(c.value);
  const std::vector<uint8_t> bytes = bits.Bytes();

  BitReader reader;
  reader.AttachMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const uint64_t before = reader.BitsRead();
    uint32_t gamma = 0, delta = 0;
    ASSERT_EQ(reader.ReadGamma(&gamma), 1);
    EXPECT_EQ(gamma, c.value);
    EXPECT_EQ(reader.BitsRead() - before, c.gammaBits);
    ASSERT_EQ(reader.ReadDelta(&delta), 1);
    EXPECT_EQ(delta, c.value);
    EXPECT_EQ(reader.BitsRead() - before, c.gammaBits + c.deltaBits);
  }
  EXPECT_EQ(reader.Failure(), 0);
}

TEST(BitReaderCodes, AgreeWithTheEncoder) {
  std::array<uint8_t, 4096> buffer{};
  BitWriter writer(buffer.data(), buffer.size(), nullptr);
  BitString bits;
  // Runs through 1, 4, 13, 40 and so on. The counter has 64 bits so that it can pass 0xFFFFFFFF
  // and end the loop; a 32-bit one would wrap and never fail the test.
  for (uint64_t step = 1; step <= 0xFFFFFFFFu; step = step * 3 + 1) {
    const uint32_t v = static_cast<uint32_t>(step);
    // The five-bit field after each pair shifts the codes that follow against the byte boundaries.
    ASSERT_TRUE(writer.PutGamma(v) && writer.PutDelta(v) && writer.PutBits(v & 0x1F, 5));
    bits.Gamma(v).Delta(v).Field(v & 0x1F, 5);
  }
  ASSERT_TRUE(writer.Finish());
  // Comparing whole bytes also checks the padding: Finish has to complete the last byte with
  // zeros, as BitString does.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + writer.BytesWritten()),
            AsText(bits.Bytes()));
}

TEST(BitReaderCodes, FixedWidthFieldsAndSingleBits) {
  const std::vector<uint8_t> bytes =
      BitString().Bits("1 011").Field(0x0FF00FF0u, 32).Bits("101").Bytes();
  BitReader reader;
  reader.AttachMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint32_t bit = 0, field = 7, wide = 0, last = 0;
  ASSERT_EQ(reader.ReadBit(&bit), 1);
  EXPECT_EQ(bit, 1u);
  ASSERT_EQ(reader.ReadBits(3, &field), 1);
  EXPECT_EQ(field, 3u);
  // A read of no bits succeeds and stores 0, replacing the 3 left by the read before.
  ASSERT_EQ(reader.ReadBits(0, &field), 1);
  EXPECT_EQ(field, 0u);
  // Starts at bit 4, so the 32 bits are spread over five bytes.
  ASSERT_EQ(reader.ReadBits(32, &wide), 1);
  EXPECT_EQ(wide, 0x0FF00FF0u);
  ASSERT_EQ(reader.ReadBits(3, &last), 1);
  EXPECT_EQ(last, 5u);
  EXPECT_EQ(reader.BitsRead(), 39u);
}

TEST(BitReaderCodes, SkipsLandOnTheNextCode) {
  const BitString counting = CountingGammas(300);
  const std::vector<uint8_t> bytes = counting.Bytes();
  // Bits of the gamma codes of 1..n: the skip to the code of n + 1.
  auto bitsBefore = [](uint32_t n) { return CountingGammas(n).size(); };
  for (uint32_t n : {0u, 1u, 3u, 7u, 20u, 64u, 200u, 298u}) {
    SCOPED_TRACE(n);
    BitReader reader;
    reader.AttachMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t first = 0;
    ASSERT_EQ(reader.ReadGamma(&first), 1);
    // The code of 1 is already read, so the skip covers the codes of 2 to n + 1. For n = 3 that is
    // 3 + 3 + 5 = 11 bits, and the next code is that of 5.
    ASSERT_EQ(reader.SkipBits(bitsBefore(n + 1) - bitsBefore(1)), 1);
    uint32_t value = 0;
    ASSERT_EQ(reader.ReadGamma(&value), 1);
    EXPECT_EQ(value, n + 2);
  }
}

// A window lent by the reader reads delta codes of every digit count, from every bit offset
// within a byte, as the reader does; one of 33 digits is refused.
TEST(BitWindowCodes, DeltasOfEveryLengthReadAsTheReaderReadsThem) {
  std::vector<uint32_t> values;
  for (uint32_t digits = 1; digits <= 32; ++digits) {
    const uint32_t smallest = uint32_t{1} << (digits - 1);
    values.push_back(smallest);
    values.push_back(smallest | (smallest - 1));
    // Adds alternating digits below the leading one: for 4 digits the shift by 29 leaves 2, giving
    // 8 | 2 = 1010. The shift is done in 64 bits because for one digit it is by 32, which is
    // undefined on a 32-bit operand.
    values.push_back(smallest | static_cast<uint32_t>(uint64_t{0x55555555} >> (33 - digits)));
  }
  for (uint32_t lead = 0; lead < 8; ++lead) {
    SCOPED_TRACE(lead);
    BitString bits;
    bits.Bits(std::string(lead, '1'));
    for (uint32_t v : values) bits.Delta(v);
    // A complete delta code of 33 digits: 11 bits of gamma, then 32 ones. The zeros behind it keep
    // the end of the data away, so the refusal comes from the digit count.
    bits.Gamma(33).Bits(std::string(32, '1')).Bits(std::string(160, '0'));
    const std::vector<uint8_t> bytes = bits.Bytes();
    BitReader reader;
    reader.AttachMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t skipped = 0;
    ASSERT_EQ(reader.ReadBits(lead, &skipped), 1);
    BitWindow window;
    ASSERT_EQ(reader.Lend(0, &window), 1);
    for (uint32_t v : values) {
      SCOPED_TRACE(v);
      const uint64_t before = window.BitsRead();
      uint32_t value = 0;
      ASSERT_TRUE(window.Delta(&value));
      EXPECT_EQ(value, v);
      EXPECT_EQ(window.BitsRead() - before, BitString().Delta(v).size());
    }
    uint32_t value = 0;
    EXPECT_FALSE(window.Delta(&value));
    reader.TakeBack(window);
    // The refused code uses up no bits: taken back, the reader stands at its first bit, before the
    // 11 + 32 + 160 bits, and then fails on it by itself.
    EXPECT_EQ(reader.BitsRead(), bits.size() - 11 - 32 - 160);
    EXPECT_EQ(reader.ReadDelta(&value), 0);
    EXPECT_EQ(reader.Failure(), IX_ERR_COMPRESSION);
  }
}

TEST(BitReaderFailures, AreReportedAndStick) {
  struct Case {
    const char* name;
    BitString bits;
    bool delta;
  };
  // The two cut codes run out even with the zero padding of the last byte. Gamma(20) promises 19
  // more digits, but only 4 and 3 padding bits follow.
  const Case cases[] = {
      {"gamma of 33 digits", BitString().Bits(std::string(32, '0') + "1" + std::string(32, '0')),
       false},
      {"delta of 33 digits", BitString().Gamma(33).Bits(std::string(32, '1')), true},
      {"zeros to the end", BitString().Bits(std::string(40, '0')), false},
      {"code cut by the end", BitString().Bits("0000 0001"), false},
      {"delta cut by the end", BitString().Gamma(20).Bits("0101"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.bits.Bytes();
    BitReader reader;
    reader.AttachMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t value = 0;
    EXPECT_EQ(c.delta ? reader.ReadDelta(&value) : reader.ReadGamma(&value), 0);
    EXPECT_EQ(reader.Failure(), IX_ERR_COMPRESSION);
    uint32_t bit = 0;
    EXPECT_EQ(reader.ReadBit(&bit), 0);
    // Even a skip of no bits fails once the reader has failed.
    EXPECT_EQ(reader.SkipBits(0), 0);
    EXPECT_EQ(reader.Failure(), IX_ERR_COMPRESSION);
  }
}

TEST(BitReaderFailures, NothingIsReadBeyondTheData) {
  const std::vector<uint8_t> bytes = {0xFF, 0xFF};
  BitReader reader;
  // Only the first byte is attached. The second is there in memory, so a reader running past its
  // end would get a 1 instead of failing.
  reader.AttachMemory(bytes.data(), 1);
  uint32_t value = 0;
  EXPECT_EQ(reader.ReadBits(8, &value), 1);
  EXPECT_EQ(reader.ReadBit(&value), 0);
  EXPECT_EQ(reader.Failure(), IX_ERR_COMPRESSION);

  reader.AttachMemory(bytes.data(), 2);
  EXPECT_EQ(reader.SkipBits(17), 0);
  EXPECT_EQ(reader.Failure(), IX_ERR_COMPRESSION);
  // Attaching again clears the failure; otherwise the skip below, which ends exactly at the end of
  // the data, could not succeed.
  reader.AttachMemory(bytes.data(), 2);
  EXPECT_EQ(reader.SkipBits(16), 1);
  EXPECT_EQ(reader.ReadBit(&value), 0);
}

// File-backed reading goes through a view with its own buffer and a reader buffer of 4096
// bytes, so codes spread over many refills.
class BitReaderFile : public ::testing::Test {
 protected:
  void Open(const std::vector<uint8_t>& bytes) {
    WriteWholeFile(dir_.File("bits"), AsText(bytes));
    file_ = std::make_unique<FileClassT>(dir_.File("bits").c_str());
    ASSERT_EQ(file_->Open(FileClassT::kOpenExisting), 1);
    view_ = std::make_unique<FileClassT>(file_.get(), 4096);
    ASSERT_EQ(view_->Status(), 1);
  }
  // Both arguments are byte offsets from the start of the file, and end is the first byte not to
  // be read.
  void Attach(uint32_t position, uint32_t end) {
    reader_.AttachFile(view_.get(), buffer_.data(), buffer_.size(), position, end);
  }

  ScratchDir dir_;
  std::unique_ptr<FileClassT> file_;
  // Declared after file_ so that it is destroyed first, as it is built on that file.
  std::unique_ptr<FileClassT> view_;
  std::array<uint8_t, 4096> buffer_{};
  BitReader reader_;
};

TEST_F(BitReaderFile, ReadsCodesAcrossRefillsFromAnyStart) {
  const uint32_t kCount = 6000;  // about 19 KB of codes
  // The starts lie at and around the buffer size of 4096 and, with 9000, beyond two whole buffers.
  for (uint32_t lead : {0u, 1u, 4095u, 4096u, 9000u}) {
    SCOPED_TRACE(lead);
    std::vector<uint8_t> bytes(lead, 0xAA);
    const std::vector<uint8_t> codes = CountingGammas(kCount).Bytes();
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    Open(bytes);
    Attach(lead, static_cast<uint32_t>(bytes.size()));
    for (uint32_t v = 1; v <= kCount; ++v) {
      uint32_t value = 0;
      ASSERT_EQ(reader_.ReadGamma(&value), 1) << v;
      ASSERT_EQ(value, v);
    }
  }
}

TEST_F(BitReaderFile, SkipsOverWholeBuffers) {
  const BitString codes = CountingGammas(6000);
  Open(codes.Bytes());
  for (uint32_t n : {1u, 500u, 1500u, 4000u, 5999u}) {
    SCOPED_TRACE(n);
    Attach(0, static_cast<uint32_t>(codes.Bytes().size()));
    uint32_t value = 0;
    ASSERT_EQ(reader_.ReadGamma(&value), 1);
    // Takes off the single bit of the code of 1, already read. For n = 4000 the skip is 83833
    // bits, more than two buffers.
    ASSERT_EQ(reader_.SkipBits(CountingGammas(n).size() - 1), 1);
    ASSERT_EQ(reader_.ReadGamma(&value), 1);
    EXPECT_EQ(value, n + 1);
  }
}

TEST_F(BitReaderFile, StopsAtTheEndOfItsData) {
  const std::vector<uint8_t> bytes(10000, 0xFF);
  Open(bytes);
  uint32_t value = 0;
  // The file goes on with ones after byte 5002, so it is the given end that stops the reader,
  // which reports bad data and not a failed read.
  Attach(5000, 5002);
  EXPECT_EQ(reader_.ReadBits(16, &value), 1);
  EXPECT_EQ(reader_.ReadBit(&value), 0);
  EXPECT_EQ(reader_.Failure(), IX_ERR_COMPRESSION);

  Attach(100, 6000);
  EXPECT_EQ(reader_.SkipBits(5900 * 8 + 1), 0);
  EXPECT_EQ(reader_.Failure(), IX_ERR_COMPRESSION);
}

TEST_F(BitReaderFile, AShortFileIsAReadFailure) {
  const std::vector<uint8_t> bytes(5000, 0xFF);
  Open(bytes);
  uint32_t value = 0;
  Attach(0, 9000);  // the data claims more than the file holds
  // Skips to the last byte the file holds; the read of 8 bits then uses it up, and the next bit
  // lies within the claimed data but outside the file.
  EXPECT_EQ(reader_.SkipBits(4999 * 8), 1);
  EXPECT_EQ(reader_.ReadBits(8, &value), 1);
  EXPECT_EQ(reader_.ReadBit(&value), 0);
  EXPECT_EQ(reader_.Failure(), IX_ERR_READ);

  // Here the start itself is beyond the end of the file, so the very first read fails.
  Attach(7000, 9000);
  EXPECT_EQ(reader_.ReadBit(&value), 0);
  EXPECT_EQ(reader_.Failure(), IX_ERR_READ);
}

}  // namespace
}  // namespace tessel
