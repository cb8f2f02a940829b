#include "indexing/posting_list_encoder.h"

#include "indexing/bit_counter.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {

namespace {

using Posting = PostingListEncoder::Posting;

// Entries of a record list after the entry of record previous. Written or counted by sink.
template <class Sink>
bool PutRecordEntries(Sink& sink, const Posting* entries, uint32_t count, uint32_t previous,
                      bool weighted) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!sink.PutDelta(entries[i].record - previous)) return false;
    if (weighted && !sink.PutGamma(entries[i].value)) return false;
    previous = entries[i].record;
  }
  return true;
}

// Hits from `from` on that lie in the record of hits[from].
uint32_t HitsInRecord(const Posting* hits, uint32_t from, uint32_t written) {
  uint32_t count = 1;
  while (from + count < written && hits[from + count].record == hits[from].record) ++count;
  return count;
}

// The written hits of a word-list group that follows the hit previous; lastRecord is the
// record of the group's last hit (the 4th of a full group). Written or counted by sink.
template <class Sink>
bool PutHits(Sink& sink, const Posting* hits, uint32_t written, Posting previous,
             uint32_t lastRecord) {
  // R = 0: the whole group lies in the record of the previous hit.
  const bool oneRecord = lastRecord == previous.record;
  uint32_t left = 0;  // hits still to come in the current record, when not oneRecord
  if (oneRecord) {
    if (!sink.PutBits(0, 1) || !sink.PutDelta(hits[0].value - previous.value)) return false;
  } else {
    const uint32_t base = hits[0].record == previous.record ? previous.value : 0;
    left = HitsInRecord(hits, 0, written);
    if (!sink.PutBits(1, 1) || !sink.PutDelta(hits[0].record - previous.record + 1) ||
        !sink.PutGamma(left) || !sink.PutDelta(hits[0].value - base)) {
      return false;
    }
    --left;
  }
  for (uint32_t i = 1; i < written; ++i) {
    if (oneRecord || left > 0) {
      if (!sink.PutDelta(hits[i].value - hits[i - 1].value)) return false;
      if (!oneRecord) --left;
      continue;
    }
    left = HitsInRecord(hits, i, written);
    if (!sink.PutDelta(hits[i].record - hits[i - 1].record) || !sink.PutGamma(left) ||
        !sink.PutDelta(hits[i].value)) {
      return false;
    }
    --left;
  }
  return true;
}

}  // namespace

PostingListEncoder::PostingListEncoder() : writer_(buffer_.data(), kInlineLimit, nullptr) {}

void PostingListEncoder::Begin(uint32_t mode, FileClassT* postingArea) {
  mode_ = mode;
  writer_.Reset(postingArea);
  startOffset_ = postingArea != nullptr ? postingArea->Tell() : 0;
  pending_ = 0;
  previous_ = Posting{0, 0};
  entries_ = 0;
  records_ = 0;
}

bool PostingListEncoder::Add(uint32_t record, uint32_t value) {
  if (record == 0) return false;
  return mode_ == WORD_MODE ? AddHit(record, value) : AddRecordEntry(record, value);
}

// A full group is written only when the next record arrives, since a posting for its last
// record may still come and add to that entry's weight.
bool PostingListEncoder::AddRecordEntry(uint32_t record, uint32_t weight) {
  if (pending_ > 0) {
    Posting& last = group_[pending_ - 1];
    if (record < last.record) return false;
    if (record == last.record) {
      last.value += weight;
      return true;
    }
    if (pending_ == kRecordGroup && !WriteRecordGroup()) return false;
  }
  group_[pending_++] = Posting{record, weight};
  ++entries_;
  ++records_;
  return true;
}

bool PostingListEncoder::AddHit(uint32_t record, uint32_t position) {
  const Posting& last = pending_ > 0 ? group_[pending_ - 1] : previous_;
  if (record < last.record || (record == last.record && position <= last.value)) return true;
  if (record != last.record) ++records_;
  group_[pending_++] = Posting{record, position};
  ++entries_;
  return pending_ < kWordGroup || WriteWordGroup();
}

bool PostingListEncoder::WriteRecordGroup() {
  const bool weighted = mode_ == IDF_MODE;
  const Posting* entries = group_.data();
  const bool full = pending_ == kRecordGroup;
  bool ok;
  if (full) {
    const Posting& last = group_[kRecordGroup - 1];
    BitCounter skip;
    PutRecordEntries(skip, entries, kRecordGroup - 1, previous_.record, weighted);
    ok = writer_.PutBits(1, 1) && writer_.PutDelta(skip.Bits()) &&
         writer_.PutDelta(last.record) && (!weighted || writer_.PutGamma(last.value)) &&
         PutRecordEntries(writer_, entries, kRecordGroup - 1, previous_.record, weighted);
  } else {
    ok = writer_.PutBits(0, 1) &&
         PutRecordEntries(writer_, entries, pending_, previous_.record, weighted);
  }
  previous_ = group_[pending_ - 1];
  pending_ = 0;
  return ok;
}

bool PostingListEncoder::WriteWordGroup() {
  const Posting* hits = group_.data();
  const bool full = pending_ == kWordGroup;
  bool ok;
  if (full) {
    const Posting& fourth = group_[kWordGroup - 1];
    BitCounter skip;
    PutHits(skip, hits, kWordGroup - 1, previous_, fourth.record);
    ok = writer_.PutBits(1, 1) && writer_.PutDelta(skip.Bits()) && PutFourthHit(fourth) &&
         PutHits(writer_, hits, kWordGroup - 1, previous_, fourth.record);
  } else {
    ok = writer_.PutBits(0, 1) &&
         PutHits(writer_, hits, pending_, previous_, group_[pending_ - 1].record);
  }
  previous_ = group_[pending_ - 1];
  pending_ = 0;
  return ok;
}

// The 4th hit of a full group is coded against the hit before the group, so that a reader
// can step past the group without decoding hits 1 to 3.
bool PostingListEncoder::PutFourthHit(const Posting& fourth) {
  if (fourth.record == previous_.record) {
    return writer_.PutBits(1, 1) && writer_.PutDelta(fourth.value - previous_.value);
  }
  return writer_.PutBits(0, 1) && writer_.PutDelta(fourth.record - previous_.record) &&
         writer_.PutDelta(fourth.value);
}

bool PostingListEncoder::Finish() {
  if (pending_ > 0) {
    const bool written = mode_ == WORD_MODE ? WriteWordGroup() : WriteRecordGroup();
    if (!written) return false;
  }
  return writer_.Finish() && (!InPostingArea() || writer_.WriteOut());
}

bool PostingListEncoder::MoveToPostingArea() { return writer_.WriteOut(); }

}  // namespace tessel
