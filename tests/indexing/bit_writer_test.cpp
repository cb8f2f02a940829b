// Tests of the bit stream writer: the gamma and delta codes bit for bit, their lengths, the
// padding of the last byte and the spill of a full buffer into a file.
#include "indexing/bit_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "indexing/bit_counter.h"
#include "support/temporary_root.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"

namespace tessel {
namespace {

using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;

// The bits of bytes as a string of 0 and 1, most significant bit first.
std::string BitString(const uint8_t* bytes, uint32_t count) {
  std::string bits;
  for (uint32_t i = 0; i < count; ++i) {
    // Bit 7 comes first, so 0x80 becomes 10000000.
    for (int b = 7; b >= 0; --b) bits.push_back((bytes[i] >> b & 1) ? '1' : '0');
  }
  return bits;
}

// Decodes codes from a string of 0 and 1, as a reader of the index does.
class BitReader {
 public:
  explicit BitReader(std::string bits) : bits_(std::move(bits)) {}
  uint32_t Bits(int count) {
    uint32_t v = 0;
    // The checked access of at() throws once the stream is exhausted, so a code cut short fails
    // the test instead of yielding a value.
    for (int i = 0; i < count; ++i) v = v << 1 | (bits_.at(at_++) == '1');
    return v;
  }
  // The count of leading zeros is one less than the number of binary digits, and the leading 1 is
  // itself the first digit. For 00101 it skips two zeros and reads the three bits 101, giving 5.
  uint32_t Gamma() {
    int zeros = 0;
    while (bits_.at(at_) == '0') ++zeros, ++at_;
    return Bits(zeros + 1);
  }
  // A gamma code gives the number of digits, then the digits follow without their leading 1, which
  // is put back here. For 01101 the gamma part 011 is 3 and the remaining bits are 01, giving 4 |
  // 1 = 5. For the value 1 no bits follow.
  uint32_t Delta() {
    const int digits = static_cast<int>(Gamma());
    return (uint32_t{1} << (digits - 1)) | Bits(digits - 1);
  }
  size_t Position() const { return at_; }

 private:
  std::string bits_;
  size_t at_ = 0;
};

TEST(EliasCodes, LengthsAndRoundTrips) {
  struct Case {
    uint32_t value;
    uint32_t gammaBits;
    uint32_t deltaBits;
  };
  // A value of d binary digits takes 2d - 1 bits in gamma, and in delta the gamma length of d plus
  // d - 1. The pairs 255 and 256 straddle a change of d: 8 digits give 15 and 7 + 7 = 14 bits, 9
  // digits give 17 and 7 + 8 = 15.
  const Case cases[] = {{1, 1, 1},        {2, 3, 4},          {3, 3, 4},
                        {4, 5, 5},        {255, 15, 14},      {256, 17, 15},
                        {65536, 33, 25},  {0x7FFFFFFFu, 61, 39}, {0xFFFFFFFFu, 63, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(BitWriter::GammaLength(c.value), c.gammaBits);
    EXPECT_EQ(BitWriter::DeltaLength(c.value), c.deltaBits);
    // The longest pair of codes is 63 + 42 = 105 bits, or 14 bytes, so no case needs a spill file.
    uint8_t buffer[16];
    BitWriter writer(buffer, sizeof buffer, nullptr);
    ASSERT_TRUE(writer.PutGamma(c.value));
    ASSERT_TRUE(writer.PutDelta(c.value));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(writer.BytesWritten(), (c.gammaBits + c.deltaBits + 7) / 8);
    BitReader reader(BitString(buffer, writer.BytesWritten()));
    EXPECT_EQ(reader.Gamma(), c.value);
    // The delta code starts on the very next bit; only Finish pads to a whole byte.
    EXPECT_EQ(reader.Position(), c.gammaBits);
    EXPECT_EQ(reader.Delta(), c.value);
    EXPECT_EQ(reader.Position(), c.gammaBits + c.deltaBits);
    // The counter has to agree with the writer bit for bit, without the rounding up to bytes.
    BitCounter counter;
    counter.PutGamma(c.value);
    counter.PutDelta(c.value);
    EXPECT_EQ(counter.Bits(), c.gammaBits + c.deltaBits);
  }
}

TEST(EliasCodes, MostSignificantBitFirstAndZeroPadded) {
  struct Case {
    const char* name;
    void (*write)(BitWriter&);
    const char* bits;
  };
  // Delta 16 is the gamma code of 5 digits, 00101, and then 0000: nine bits, so a second byte is
  // needed even though it holds only zeros. The 32-bit write after three bits checks a full-width
  // value that starts off a byte boundary.
  const Case cases[] = {
      {"gamma 1", [](BitWriter& w) { w.PutGamma(1); }, "10000000"},
      {"gamma 5", [](BitWriter& w) { w.PutGamma(5); }, "00101000"},
      {"delta 5", [](BitWriter& w) { w.PutDelta(5); }, "01101000"},
      {"delta 16", [](BitWriter& w) { w.PutDelta(16); }, "00101000" "00000000"},
      {"bits",
       [](BitWriter& w) {
         w.PutBits(0b101, 3);
         w.PutBits(0xFFFFFFFFu, 32);
       },
       "10111111" "11111111" "11111111" "11111111" "11100000"},
      {"delta 2^32-1", [](BitWriter& w) { w.PutDelta(0xFFFFFFFFu); },
       "00000100" "00011111" "11111111" "11111111" "11111111" "11000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buffer[16] = {};
    BitWriter writer(buffer, sizeof buffer, nullptr);
    c.write(writer);
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(BitString(buffer, writer.BytesWritten()), c.bits);
  }
}

// Both codes are built around a leading 1 bit, which zero lacks, so the writer and the counter
// must each refuse it.
TEST(EliasCodes, ZeroHasNoCode) {
  uint8_t buffer[4];
  BitWriter writer(buffer, sizeof buffer, nullptr);
  EXPECT_FALSE(writer.PutGamma(0));
  EXPECT_FALSE(writer.PutDelta(0));
  BitCounter counter;
  EXPECT_FALSE(counter.PutGamma(0));
  EXPECT_FALSE(counter.PutDelta(0));
}

// Whatever the buffer's size, the spilled bytes followed by the buffered ones are the stream.
TEST(BitWriterSpill, FullBufferGoesToTheFile) {
  std::vector<uint32_t> values;
  // Gives 1, 4, 13, 40, 121, 364 and 1093; with the largest value added below, the codes take 247
  // bits, or 31 bytes.
  for (uint32_t v = 1; v < 2000; v = v * 3 + 1) values.push_back(v);
  values.push_back(0xFFFFFFFFu);
  uint8_t whole[512];
  BitWriter reference(whole, sizeof whole, nullptr);
  for (uint32_t v : values) ASSERT_TRUE(reference.PutGamma(v) && reference.PutDelta(v));
  ASSERT_TRUE(reference.Finish());
  const std::string stream(reinterpret_cast<char*>(whole), reference.BytesWritten());

  // The first three capacities are smaller than the 31-byte stream and force spills, while 200
  // holds it all, so there the file stays empty until WriteOut.
  for (uint32_t capacity : {1u, 3u, 7u, 200u}) {
    SCOPED_TRACE(capacity);
    ScratchDir dir;
    const std::string name = dir.File("spill");
    std::vector<uint8_t> buffer(capacity);
    {
      FileClassT spill(name.c_str());
      ASSERT_EQ(spill.Open(FileClassT::kCreate), 1);
      BitWriter writer(buffer.data(), capacity, &spill);
      for (uint32_t v : values) ASSERT_TRUE(writer.PutGamma(v) && writer.PutDelta(v));
      ASSERT_TRUE(writer.Finish());
      EXPECT_EQ(writer.BytesWritten(), stream.size());
      // Before WriteOut, bytes leave only as whole buffers.
      EXPECT_EQ(writer.SpilledBytes() % capacity, 0u);
      EXPECT_GE(writer.BufferedBytes(), 1u) << "the buffer keeps the last bytes";
      EXPECT_EQ(stream.substr(writer.SpilledBytes()),
                std::string(reinterpret_cast<const char*>(writer.Buffered()),
                            writer.BufferedBytes()));
      // Appends what is still buffered, after which the file alone holds the complete stream.
      ASSERT_TRUE(writer.WriteOut());
      EXPECT_EQ(writer.SpilledBytes(), stream.size());
      ASSERT_EQ(spill.Close(), 1);
    }
    EXPECT_EQ(ReadWholeFile(name), stream);
  }
}

TEST(BitWriterSpill, FullBufferWithoutFileFails) {
  uint8_t buffer[2];
  BitWriter writer(buffer, sizeof buffer, nullptr);
  // Filling the buffer to its last bit still succeeds; the failure comes only when a further byte
  // needs room.
  EXPECT_TRUE(writer.PutBits(0xFFFF, 16));
  EXPECT_FALSE(writer.PutBits(0xFF, 8));
}

// Bytes for the spill file wait for a few codes; a spill that cannot be written still fails
// the stream, by the code that finds it so or at the latest by Finish.
TEST(BitWriterSpill, SpillThatCannotBeWrittenFailsTheStream) {
  ScratchDir dir;
  const std::string name = dir.File("never-opened");
  // The file object is never opened, so writing to it cannot succeed.
  FileClassT spill(name.c_str());
  uint8_t buffer[3];
  BitWriter writer(buffer, sizeof buffer, &spill);
  bool ok = true;
  // The codes of 1 to 7 already take 29 bits, more than the 3-byte buffer holds, so a spill is due
  // early in the loop. The loop stops at the first refusal, and Finish is then not called.
  for (uint32_t v = 1; v <= 40 && ok; ++v) ok = writer.PutDelta(v);
  EXPECT_FALSE(ok && writer.Finish());
}

TEST(BitWriterSpill, ResetStartsANewStream) {
  uint8_t buffer[4];
  BitWriter writer(buffer, sizeof buffer, nullptr);
  // These 2 + 19 bits end in the middle of a byte, so Reset has to drop pending bits as well as
  // stored bytes. Anything left over would change the single byte 0x80 expected below.
  ASSERT_TRUE(writer.PutBits(0x3, 2) && writer.PutGamma(900));
  writer.Reset(nullptr);
  ASSERT_TRUE(writer.PutGamma(1) && writer.Finish());
  EXPECT_EQ(writer.BytesWritten(), 1u);
  EXPECT_EQ(buffer[0], 0x80);
}

}  // namespace
}  // namespace tessel
