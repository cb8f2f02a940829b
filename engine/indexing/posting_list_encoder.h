// PostingListEncoder: encodes the posting list of one key from its postings, handed over one
// at a time in list order, whatever they come from (the merged run of a session, or the lists
// of several segments being merged). The codes collect in a 200-byte buffer; a list that
// outgrows it continues in the posting area file, so short lists can be stored inline in the
// key's dictionary entry. Owned by the segment encoder, which reuses it for every key; it
// allocates nothing.
//
// Record lists (RECORD_MODE, and IDF_MODE with a weight per entry) come in groups of 15
// entries, each entry DELTA(record - previous record) [GAMMA(weight)]:
//   full group:  1, DELTA(skip), DELTA(15th record), [GAMMA(15th weight)], entries 1 to 14
//   last group:  0, its 1 to 14 entries
// where skip is the number of bits of entries 1 to 14 and the previous record is the 15th
// record of the group before (0 at the start).
//
// Word lists (WORD_MODE) hold (record, position) hits in groups of 4:
//   full group:  1, DELTA(skip), S, the 4th hit, then hits 1 to 3
//   last group:  0, its 1 to 3 hits
// The 4th hit is S = 1, DELTA(position step) when it lies in the record of the hit before the
// group, else S = 0, DELTA(record step), DELTA(position). The first written hit has a bit R:
// 0 when the whole group lies in the record of the hit before it, then DELTA(position step);
// otherwise 1, DELTA(record step + 1), GAMMA(count), DELTA(position - base), base being the
// previous position in the same record or 0. count is the number of the group's written hits
// from this one on in its record; a later hit in the same record is DELTA(position step), one
// opening a new record DELTA(record step), GAMMA(count), DELTA(position). skip counts every
// bit of hits 1 to 3, the R bit included.
#pragma once

#include <array>
#include <cstdint>

#include "indexing/bit_writer.h"

namespace tessel {

class FileClassT;

class PostingListEncoder {
 public:
  // Lists of at most this many bytes stay in the buffer, to be stored inline.
  static constexpr uint32_t kInlineLimit = 200;
  static constexpr uint32_t kRecordGroup = 15;
  static constexpr uint32_t kWordGroup = 4;

  // A posting as the encoder holds it: value is the position, the weight or unused.
  struct Posting {
    uint32_t record;
    uint32_t value;
  };

  PostingListEncoder();
  PostingListEncoder(const PostingListEncoder&) = delete;
  PostingListEncoder& operator=(const PostingListEncoder&) = delete;

  // Starts the list of a new key in mode (1 to 3). Bytes beyond the inline limit are written
  // to postingArea from its current position, the list's start offset.
  void Begin(uint32_t mode, FileClassT* postingArea);
  // Adds the next posting. value is the word position in WORD_MODE, the frequency in
  // IDF_MODE, and is ignored in RECORD_MODE. In the record modes a posting for the record of
  // the entry before it (a record split between two runs) joins that entry, its frequency
  // added to the weight. In WORD_MODE a hit that does not come after the hit before it is
  // dropped: a word indexed as special in a run that began inside a record gets position 1
  // of that record, which the run before may already have passed. false when the posting
  // cannot be coded (record 0, a value of 0, records out of order) or the posting area
  // cannot be written.
  bool Add(uint32_t record, uint32_t value);
  // Writes the pending group and completes the last byte; a list that spilled into the
  // posting area gets the rest of its bytes written there too.
  bool Finish();
  // For an inline list whose dictionary entry can never fit a page: writes its bytes to the
  // posting area at the list's start offset.
  bool MoveToPostingArea();

  // Distinct records of the list.
  uint32_t Records() const { return records_; }
  // Entries coded: hits in WORD_MODE, records otherwise.
  uint32_t Entries() const { return entries_; }
  bool InPostingArea() const { return writer_.SpilledBytes() > 0; }
  // Position in the posting area file where the list starts or would start.
  uint32_t StartOffset() const { return startOffset_; }
  // After Finish: the list's length, and its bytes while it is inline.
  uint32_t Length() const { return writer_.BytesWritten(); }
  const uint8_t* InlineBytes() const { return writer_.Buffered(); }

 private:
  bool AddRecordEntry(uint32_t record, uint32_t weight);
  bool AddHit(uint32_t record, uint32_t position);
  bool WriteRecordGroup();
  bool WriteWordGroup();
  bool PutFourthHit(const Posting& fourth);

  std::array<uint8_t, kInlineLimit> buffer_{};
  BitWriter writer_;
  uint32_t mode_ = 0;
  uint32_t startOffset_ = 0;
  std::array<Posting, kRecordGroup> group_{};
  uint32_t pending_ = 0;     // postings in group_
  Posting previous_{0, 0};   // the last entry coded before the pending group
  uint32_t entries_ = 0;
  uint32_t records_ = 0;
};

}  // namespace tessel
