/*
 * Put and TakeLong share the running state record_ and started_ with the inline Take, so postings
 * must be read in the order they lie, from the entry's first. TakeLong gets what the one-byte path
 * declines and changes the state only once the whole posting has passed its checks.
 */
#include "indexing/run_posting_codec.h"

#include "tessel32.h"

namespace tessel {

namespace {

constexpr uint32_t kLongestVarint = 5;  // 35 bits: a 33-bit record field fits

uint32_t PutVarint(uint8_t* out, uint64_t v) {
  uint32_t n = 0;
  while (v >= 0x80) {
    // The cast keeps the low seven bits under the set high bit: 300 becomes 0xAC 0x02.
    out[n++] = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<uint8_t>(v);
  return n;
}

// The bytes taken, or 0 when the varint does not end within available bytes or is too long.
uint32_t TakeVarint(const uint8_t* in, uint32_t available, uint64_t* v) {
  uint64_t value = 0;
  const uint32_t limit = available < kLongestVarint ? available : kLongestVarint;
  for (uint32_t n = 0; n < limit; ++n) {
    value |= uint64_t{in[n] & 0x7Fu} << (7 * n);
    if (in[n] < 0x80) {
      *v = value;
      return n + 1;
    }
  }
  return 0;
}

}  // namespace

uint32_t RunPostingCodecT::Put(uint8_t* out, uint32_t record, uint32_t value) {
  // Records 5 and 8 give the fields 11 and 6; 64 bits keep the top bit of a large record through
  // the shift.
  const uint64_t field =
      started_ ? uint64_t{record - record_} << 1 : uint64_t{record} << 1 | 1;
  started_ = true;
  record_ = record;
  const uint32_t n = PutVarint(out, field);
  return mode_ == RECORD_MODE ? n : n + PutVarint(out + n, value);
}

uint32_t RunPostingCodecT::TakeLong(const uint8_t* in, uint32_t available, uint32_t* record,
                                    uint32_t* value) {
  uint64_t field = 0;
  const uint32_t n = TakeVarint(in, available, &field);
  if (n == 0 || (!started_ && (field & 1) == 0)) return 0;
  const uint64_t full = (field & 1) != 0 ? field >> 1 : record_ + (field >> 1);
  // The 64-bit sum shows an overflow instead of wrapping. An equal record passes, as a word can
  // occur twice in one.
  if (full > UINT32_MAX || full < record_) return 0;
  uint64_t v = 0;
  const uint32_t m = mode_ == RECORD_MODE ? 0 : TakeVarint(in + n, available - n, &v);
  if (mode_ != RECORD_MODE && (m == 0 || v > UINT32_MAX)) return 0;
  started_ = true;
  record_ = static_cast<uint32_t>(full);
  *record = record_;
  *value = static_cast<uint32_t>(v);
  return n + m;
}

}  // namespace tessel
