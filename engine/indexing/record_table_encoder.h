// RecordTableEncoder: writes a segment's record table, one entry per record in record order
// (entry i describes record i + 1): each record's word count and the 3-bit level of its norm.
// Used by the segment encoder, and by the optimiser when it rebuilds the table of merged
// segments; records are handed over one at a time.
//
// Layout, a bit stream: GAMMA(1) GAMMA(15) GAMMA(3) (format, group size, level width), then
// groups of 15 records, the last possibly shorter: DELTA(skip), then per record GAMMA(word
// count) and the level, most significant bit first; skip counts the bits of the records'
// codes. A level is the integer part of ln(norm / smallest) / ln(base), at most 7, with a norm
// of 0 counted as the smallest; base = (largest / smallest)^(1/8).
#pragma once

#include <array>
#include <cstdint>

#include "indexing/bit_writer.h"

namespace tessel {

class FileClassT;

class RecordTableEncoder {
 public:
  static constexpr uint32_t kGroupSize = 15;
  static constexpr uint32_t kLevelBits = 3;
  static constexpr uint32_t kTopLevel = 7;

  RecordTableEncoder();
  RecordTableEncoder(const RecordTableEncoder&) = delete;
  RecordTableEncoder& operator=(const RecordTableEncoder&) = delete;

  // Starts a table written at output's position, with levels measured from the smallest norm
  // by the level base, as MeasuredSmallest and LevelBase give them.
  bool Begin(FileClassT* output, float smallestNorm, float levelBase);
  // Adds the next record. REQUIRES: wordCount >= 1 (false otherwise).
  bool Add(uint32_t wordCount, float norm);
  // Writes the last group and the last byte.
  bool Finish();
  uint32_t Records() const { return records_; }

  // The smallest norm that levels are measured from (a norm of exactly 0 stands for 1/8) and
  // the level base for the smallest and largest norm of a segment.
  static float MeasuredSmallest(float smallestNorm);
  static float LevelBase(float smallestNorm, float largestNorm);
  static uint32_t Level(float norm, float smallestNorm, float levelBase);

 private:
  struct Record {
    uint32_t wordCount;
    uint32_t level;
  };

  bool WriteGroup();

  std::array<uint8_t, 4096> buffer_{};
  BitWriter writer_;
  float smallest_ = 0;
  float base_ = 0;
  std::array<Record, kGroupSize> group_{};
  uint32_t pending_ = 0;
  uint32_t records_ = 0;
};

}  // namespace tessel
