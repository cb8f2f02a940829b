// RunPostingCodecT: writes and reads the postings of one entry of a run file. A posting is a
// record field followed, in WORD_MODE, by the word position and, in IDF_MODE, by the
// frequency, each a base-128 varint (seven bits a byte, least significant first, the high bit
// set on every byte but the last). The record field is record << 1 | 1 for the first posting
// the codec writes in an entry and (record - the record before) << 1 after it. A merge appends
// the postings of several runs to one entry as they lie, so an entry read back can hold
// several absolute records, each starting the stretch of one run.
//
// One codec per entry: the word table makes one for each entry it writes, the segment encoder
// one for each merged entry it reads. Owns nothing.
#pragma once

#include <cstdint>

#include "tessel32.h"

namespace tessel {

class RunPostingCodecT {
 public:
  // The longest posting: a record field of 33 bits and a 32-bit value.
  static constexpr uint32_t kLongestPosting = 10;

  explicit RunPostingCodecT(int mode) : mode_(mode) {}

  // Writes a posting to out; the bytes written. value is the word position (WORD_MODE) or the
  // frequency (IDF_MODE) and is not written in RECORD_MODE. REQUIRES: record is not below the
  // record put before.
  uint32_t Put(uint8_t* out, uint32_t record, uint32_t value);

  // Reads the posting at in, of which available bytes are there: sets record and value (0 in
  // RECORD_MODE) and answers the bytes it took; 0 when the posting does not end within
  // available bytes, is longer than kLongestPosting or goes back before the record read
  // before (the first posting of an entry must hold its absolute record).
  uint32_t Take(const uint8_t* in, uint32_t available, uint32_t* record, uint32_t* value) {
    // Most postings follow the one before with one byte a field.
    const uint32_t fields = mode_ == RECORD_MODE ? 1 : 2;
    if (started_ && available >= fields && (in[0] & 0x81) == 0 &&
        (fields == 1 || in[1] < 0x80) && in[0] >> 1 <= UINT32_MAX - record_) {
      record_ += in[0] >> 1;
      *record = record_;
      *value = fields == 1 ? 0 : in[1];
      return fields;
    }
    return TakeLong(in, available, record, value);
  }

 private:
  uint32_t TakeLong(const uint8_t* in, uint32_t available, uint32_t* record, uint32_t* value);

  int mode_;
  uint32_t record_ = 0;
  bool started_ = false;
};

}  // namespace tessel
