/*
 * Codes the table one group at a time, since the length written ahead of a group is known only
 * once its records are. Begin sets the norm scale, so the segment's extreme norms must be known
 * before the first Add, which turns each norm into its level at once. A trailing partial group
 * waits for Finish.
 */
#include "indexing/record_table_encoder.h"

#include <cmath>

#include "indexing/bit_counter.h"

namespace tessel {

namespace {

constexpr float kZeroNormStandIn = 0.125f;
constexpr uint32_t kTableFormat = 1;

// Serves both the counting and the writing pass, so the skip equals the bits that follow it.
template <class Sink>
bool PutRecords(Sink& sink, const auto& records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!sink.PutGamma(records[i].wordCount) ||
        !sink.PutBits(records[i].level, RecordTableEncoder::kLevelBits)) {
      return false;
    }
  }
  return true;
}

}  // namespace

RecordTableEncoder::RecordTableEncoder() : writer_(buffer_.data(), buffer_.size(), nullptr) {}

bool RecordTableEncoder::Begin(FileClassT* output, float smallestNorm, float levelBase) {
  writer_.Reset(output);
  smallest_ = smallestNorm;
  base_ = levelBase;
  pending_ = 0;
  records_ = 0;
  return writer_.PutGamma(kTableFormat) && writer_.PutGamma(kGroupSize) &&
         writer_.PutGamma(kLevelBits);
}

bool RecordTableEncoder::Add(uint32_t wordCount, float norm) {
  if (wordCount == 0) return false;
  group_[pending_++] = Record{wordCount, Level(norm, smallest_, base_)};
  ++records_;
  return pending_ < kGroupSize || WriteGroup();
}

bool RecordTableEncoder::WriteGroup() {
  BitCounter skip;
  PutRecords(skip, group_, pending_);
  const bool ok = writer_.PutDelta(skip.Bits()) && PutRecords(writer_, group_, pending_);
  pending_ = 0;
  return ok;
}

bool RecordTableEncoder::Finish() {
  return (pending_ == 0 || WriteGroup()) && writer_.Finish() && writer_.WriteOut();
}

float RecordTableEncoder::MeasuredSmallest(float smallestNorm) {
  return smallestNorm == 0 ? kZeroNormStandIn : smallestNorm;
}

float RecordTableEncoder::LevelBase(float smallestNorm, float largestNorm) {
  const double smallest = MeasuredSmallest(smallestNorm);
  const double largest = largestNorm == 0 ? kZeroNormStandIn : largestNorm;
  // The eighth root cuts the range into eight equal ratios: norms 1 to 256 give base 2.
  return static_cast<float>(std::pow(largest / smallest, 0.125));
}

// A base of 1 (all norms equal) or below leaves the quotient undefined or negative: level 0.
uint32_t RecordTableEncoder::Level(float norm, float smallestNorm, float levelBase) {
  const double x = norm == 0 ? smallestNorm : norm;
  const double level = std::log(x / smallestNorm) / std::log(static_cast<double>(levelBase));
  // Negated so that NaN, from 0 / 0 when all norms are equal, stops here before the cast. With
  // smallest 1 and base 2, norm 10 gives 3.32, level 3; norm 256 gives 8, capped at 7.
  if (!(level >= 1)) return 0;
  return level >= kTopLevel ? kTopLevel : static_cast<uint32_t>(level);
}

}  // namespace tessel
