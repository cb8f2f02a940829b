// RecordWindowSpan: which records the contiguous display holds, in order, with each record's
// length in bytes of the text file and in characters of the display (the two differ for UTF-8
// texts and line ends), so that a display position maps back to its record exactly. At most
// kCapacity records are held; recording one more drops the record at the other end, and the
// caller removes that record's characters from the display. Plain data of readwell's main
// window; no Qt, never throws.
#pragma once

#include <cstdint>
#include <deque>

namespace tessel {

class RecordWindowSpan {
 public:
  static constexpr uint32_t kCapacity = 500;

  struct Extent {
    uint32_t bytes = 0;       // length in the text file
    uint32_t characters = 0;  // length in the display
  };

  // Holds only record `first`, of the given extent.
  void Reset(uint32_t first, Extent extent);
  // Holds nothing.
  void Clear();

  uint32_t First() const { return first_; }
  uint32_t Count() const { return static_cast<uint32_t>(extents_.size()); }
  bool Holds(uint32_t record) const { return record >= first_ && record - first_ < Count(); }
  uint64_t Characters() const;
  // Display characters of record k; 0 when k lies outside the window.
  uint32_t CharactersOf(uint32_t k) const { return Holds(k) ? extents_[k - first_].characters : 0; }

  // Record first - 1 now leads the window. Returns the display characters of the record that
  // fell off the end, 0 when none did.
  uint32_t Prepend(Extent extent);
  // Record first + count now ends the window. Returns the display characters of the record
  // that fell off the start, 0 when none did.
  uint32_t Append(Extent extent);

  // Characters of the display before record k; 0 when k lies outside the window.
  uint64_t OffsetOfRecord(uint32_t k) const;
  // Characters of the display after the end of record k; 0 when k lies outside the window.
  uint64_t TextAfterRecord(uint32_t k) const;
  // The record holding display position p (from 0); positions past the end belong to the
  // last record. 0 when the window is empty.
  uint32_t RecordAtPosition(uint64_t p) const;

 private:
  std::deque<Extent> extents_;
  uint32_t first_ = 0;
};

}  // namespace tessel
