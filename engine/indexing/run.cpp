/*
 * Reads a sorted run entry by entry through one data buffer and combines the counts of equal keys
 * met in other runs. SetRange and NextEntry stop with the postings of the current entry still
 * unread, so CopyPostings or SkipPostings must come before the next NextEntry. WinsOver gathers
 * the counts in the winner's merged header, which WriteMergedKey writes, while CopyPostings copies
 * the postings of its own run only.
 */
#include "indexing/run.h"

#include <algorithm>
#include <cstring>

#include "dictionary/key_order.h"
#include "storage/file_class.h"

namespace tessel {

RunT::RunT(uint8_t* slice, uint32_t sliceBytes)
    : key_(slice), data_(slice + kKeyBufferBytes), capacity_(sliceBytes - kKeyBufferBytes) {}

void RunT::Attach(FileClassT* source, MFileT* destination) {
  source_ = source;
  destination_ = destination;
}

void RunT::LimitKeys(const uint8_t* from, const uint8_t* before) {
  from_ = from;
  before_ = before;
}

int RunT::SetRange(uint32_t start, uint32_t length, uint32_t ordinal) {
  skipping_ = from_ != nullptr;
  start_ = start;
  length_ = length;
  ordinal_ = ordinal;
  loaded_ = 0;
  consumed_ = 0;
  next_ = 0;
  end_ = 0;
  return NextEntry();
}

// Entries before the lower limit are passed over; the first at the upper limit ends the run.
int RunT::NextEntry() {
  for (;;) {
    const int read = ReadEntry();
    if (read <= 0) return read;
    if (before_ != nullptr && CompareKeys(key_, before_) >= 0) {
      // Marks the whole run as consumed, so that further calls keep answering -1.
      consumed_ = length_;
      return -1;
    }
    if (!skipping_ || CompareKeys(key_, from_) >= 0) {
      // The run is sorted, so no later key can lie before the lower limit and the comparison is
      // dropped.
      skipping_ = false;
      return 1;
    }
    if (!SkipPostings()) return 0;
  }
}

int RunT::ReadEntry() {
  if (consumed_ >= length_) return -1;
  uint8_t header[RunEntryHeader::kBytes];
  // The length byte must be read first, as it sets how many key bytes follow.
  if (!Take(key_, 1) || !Take(key_ + 1, key_[0]) || !Take(header, RunEntryHeader::kBytes)) {
    return 0;
  }
  prefix_ = KeyPrefix(key_);
  header_ = RunEntryHeader::Decode(header);
  // Counts absorbed for the key before must not carry over to this one.
  merged_ = header_;
  combinedRuns_ = 1;
  return 1;
}

int RunT::WriteMergedKey() {
  return destination_->WriteKey(key_) && destination_->WriteEntryHeader(merged_);
}

int RunT::CopyPostings() {
  uint32_t left = header_.dataLength;
  while (left > 0) {
    if (next_ == end_ && !Refill()) return 0;
    const uint32_t part = std::min(left, end_ - next_);
    if (!destination_->WritePostings(data_ + next_, part)) return 0;
    next_ += part;
    consumed_ += part;
    left -= part;
  }
  return 1;
}

bool RunT::WinsOver(RunT& other) {
  if (prefix_ != other.prefix_) return prefix_ < other.prefix_;
  const int order = CompareKeys(key_, other.key_);
  if (order != 0) return order < 0;
  if (ordinal_ < other.ordinal_) {
    // Absorbing adds up through the rounds: if run 1 beats run 2 and then loses to run 0 on the
    // same key, run 0 ends with three combined runs. Comparing the same pair twice for one key
    // would count it twice.
    Absorb(other);
    return true;
  }
  other.Absorb(*this);
  return false;
}

// Postings past the data buffer are not read at all: the next refill starts beyond them.
int RunT::SkipPostings() {
  const uint32_t inBuffer = std::min(header_.dataLength, end_ - next_);
  const uint32_t beyond = header_.dataLength - inBuffer;
  // Checked before anything changes: postings reaching past the run's end are an error. With 50
  // bytes buffered, 200 to skip and 600 of 1000 loaded, 150 lie beyond, and the next refill starts
  // at 750.
  if (beyond > length_ - loaded_) return 0;
  next_ += inBuffer;
  consumed_ += header_.dataLength;
  loaded_ += beyond;
  return 1;
}

int RunT::Refill() {
  const uint32_t n = std::min(capacity_, length_ - loaded_);
  // One positioned read: the readers of a step take turns on the same file.
  if (n == 0 || !source_->ReadFresh(start_ + loaded_, data_, n)) return 0;
  loaded_ += n;
  next_ = 0;
  end_ = n;
  return 1;
}

int RunT::Take(uint8_t* dest, uint32_t n) {
  while (n > 0) {
    if (next_ == end_ && !Refill()) return 0;
    const uint32_t part = std::min(n, end_ - next_);
    std::memcpy(dest, data_ + next_, part);
    dest += part;
    next_ += part;
    consumed_ += part;
    n -= part;
  }
  return 1;
}

void RunT::Absorb(const RunT& other) {
  // Takes the other's merged counts, not its own header, so that runs it absorbed earlier are
  // included.
  merged_.occurrences += other.merged_.occurrences;
  merged_.dataLength += other.merged_.dataLength;
  merged_.postings += other.merged_.postings;
  combinedRuns_ += other.combinedRuns_;
}

}  // namespace tessel
