// IndexDecompressorT: decodes one posting list of a segment, forward only: record lists
// (RECORD_MODE, and IDF_MODE with a weight per entry) in groups of 15 with skip headers, word
// lists (WORD_MODE) in groups of 4, and the record table of word counts and norm levels. Each
// term vector holds one; the optimiser holds a few and re-attaches them from list to list.
//
// A list lies inside its dictionary entry (copied into the decompressor) or in the posting
// area, read through a view of the index file with a 4096-byte buffer that the decompressor
// creates and owns. Data that breaks the list format (codes too long, a group flag that does not
// fit the entry count, records that do not ascend, overflow or lie beyond the last record of
// the segment, a skip that does not match the group, a list running past its data) fails with
// -35, a failed read with -3; after a failure every call answers the same. Not thread-safe.
//
// NextEntries, SkipToWordGroup and ProbeWordGroups decode a full group through a BitWindow, in
// registers and with the checks made once per group, in a build for bmi2 and lzcnt where the
// processor has them; the last two also read there the headers of the groups they pass over,
// and ProbeWordGroups keeps one window for many targets. A group
// that fails there, or whose bytes are not all buffered, is decoded again code by code, which
// gives every result and failure status the same.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "retrieval/bit_reader.h"
#include "retrieval/hit.h"
#include "retrieval/term_info.h"

namespace tessel {

class BitWindow;
class FileClassT;
class WordGroupTableT;
struct WordGroup;
enum class WordGroupPass;
struct SegmentHeaderT;

class IndexDecompressorT {
 public:
  // Results of the decoding operations besides the negative status codes.
  static constexpr int32_t kDecoded = 1;
  static constexpr int32_t kExhausted = 5;

  IndexDecompressorT();
  virtual ~IndexDecompressorT();

  IndexDecompressorT(const IndexDecompressorT&) = delete;
  IndexDecompressorT& operator=(const IndexDecompressorT&) = delete;

  // Attaches to the list info describes, in indexFile when it is in the file. 1, or 0 when
  // the mode is not 1 to 3 or the view of the file cannot be made.
  int InitFromTerm(FileClassT* indexFile, const TermInfoT& info);
  // Attaches an attached decompressor to another list of the same index file, reusing its
  // view and, when the list starts among them, the bytes already buffered. 1, or 0 when the
  // decompressor was never attached.
  int ReinitFromTerm(const TermInfoT& info);
  // Attaches to the record table of the segment whose header, at absolute file offset
  // segmentStart, is header. 1, or 0 when the segment has no record table or the view of the
  // file cannot be made.
  int InitFromRecordTable(FileClassT* indexFile, uint32_t segmentStart,
                          const SegmentHeaderT& header);
  bool IsAttached() const { return attached_; }
  // Word lists in the posting area: the groups' starts and previous hits are noted into table
  // as the decoder reads their headers, and SkipToWordGroup jumps over the groups the table
  // holds. Null (the default) keeps no table. The table stays the caller's; attaching to
  // another list forgets it.
  void UseGroupTable(WordGroupTableT* table);

  // The next entry of the list into hit (count 1, flags 0, score untouched): kDecoded,
  // kExhausted when the list is exhausted, or a negative status.
  int32_t NextEntry(HitT* hit);
  // Moves on to the first entry at or after the target. Record lists (the target word is
  // ignored) always consume at least one entry and, when no entry reaches the target, stop
  // on the list's last entry with kDecoded; they set only the record and weight of hit. Word
  // lists return the current hit unchanged when it is at or after the target already.
  // kExhausted when the list was exhausted before the call.
  int32_t SkipTo(HitT* hit, uint32_t targetRecord, uint32_t targetWord);
  // Decodes the next entries of the list, at most capacity of them (at least 1), into hits:
  // the number decoded in *count, and kDecoded, or kExhausted when the list has no entry
  // left after them, or the negative status of the entry that could not be decoded (the
  // entries before it are delivered).
  int32_t NextEntries(HitT* hits, uint32_t capacity, uint32_t* count);
  // Word lists: passes, like SkipTo, over the full groups whose last hit precedes the target,
  // the last hit passed into hit. Then, when a full group follows, decodes it whole into hits
  // (the number delivered in *count, 4 unless a failure cut it short), as NextEntries would:
  // kDecoded, kExhausted when the list has no entry left after them, or the failure. When no
  // full group follows, or the decoder does not stand at a group start, *count is 0 and SkipTo
  // takes the cursor on from hit.
  int32_t SkipToWordGroup(HitT* hit, uint32_t targetRecord, uint32_t targetWord, HitT* hits,
                          uint32_t* count);
  // Where ProbeWordGroups came to: the targets answered, and where the cursor rests: on
  // hits[at], with the hits before hits[end] after it, when end > 0, else on *hit (left as
  // it was when nothing moved).
  struct WordProbe {
    uint32_t answered = 0;
    uint32_t at = 0;
    uint32_t end = 0;
  };
  // Word lists, the decoder standing at a group start: answers the count targets, ascending,
  // as SkipToWordGroup and a step through the group it decodes would reach them, one after
  // another through one BitWindow. For each, unless the group decoded last reaches it, passes
  // over the full groups whose 4th hit precedes it (jumping through the group table when it
  // lies a few groups ahead) and decodes the next full group into hits, 8 hits of room that
  // the groups take in turns by halves; then copies the group's hit that stands on the target
  // into found[i], or sets found[i].record to 0. Stops before a target that the window cannot
  // reach or the list's full groups do not; the last hit passed over into *hit. kDecoded, or
  // the failure of a jump.
  int32_t ProbeWordGroups(const HitPositionT* targets, uint32_t count, HitT* found, HitT* hit,
                          HitT* hits, WordProbe* probe);
  // Entries per group of the list attached: 4 in word lists, 15 in record lists.
  uint32_t GroupSize() const { return mode_ == WORD_MODE ? kWordGroup : kRecordGroup; }
  // Whether every entry of the list has been decoded.
  bool Exhausted() const { return decoded_ == total_; }
  // The next record of a record table: its word count and the norm its level stands for.
  // kDecoded, kExhausted or a negative status. REQUIRES: attached by InitFromRecordTable.
  int32_t ReadRecordTableEntry(uint32_t* wordCount, float* norm);

 private:
  static constexpr uint32_t kRecordGroup = 15;
  static constexpr uint32_t kWordGroup = 4;
  // The most word groups decoded through one window.
  static constexpr uint32_t kLongestWordRun = 16;
  static constexpr uint32_t kFileBufferBytes = 4096;
  // Dictionary entry values hold at most 255 bytes; longer inline data is read in place.
  static constexpr uint32_t kInlineCopyBytes = 256;

  // Makes indexFile the file that lists in the file are read from.
  void UseFile(FileClassT* indexFile);
  // Positions the bit reader on the list info describes and resets the list state.
  int Attach(const TermInfoT& info);
  int AttachFile(uint32_t offset, uint32_t end);
  void ResetList(uint32_t mode, uint32_t total);
  int32_t Fail(int32_t status);
  // Passes ok through, taking the bit reader's failure as this decompressor's when it is 0.
  bool Read(int ok);
  // *to = from + delta, failing on overflow.
  bool Advance(uint32_t from, uint32_t delta, uint32_t* to);
  // Whether the bits read since the group's skip header are exactly the skip length.
  bool SkipPassed() const;
  // Passes the result of a decoding step through, failing it when the hit it decoded lies
  // beyond the last record of the list's segment.
  int32_t InSegment(int32_t status, const HitT& hit);

  // Record lists.
  int32_t DecodeRecord(uint32_t* record, uint32_t* weight);
  // Whole groups of 15 entries into hits, the decoder standing at a group start with at least
  // groups full groups left (groups >= 1): one or more of them, the entries delivered in
  // *count, and kDecoded, or the failure after the *count entries delivered.
  int32_t DecodeRecordGroups(HitT* hits, uint32_t groups, uint32_t* count);
  // Up to groups of DecodeRecordGroups' groups, headers included, through a BitWindow while
  // their bytes are buffered and they decode without a failure: how many it decoded. The
  // first group it cannot decode has not moved, and is decoded code by code.
  uint32_t DecodeRecordGroupsFast(HitT* hits, uint32_t groups, bool weighted);
  int32_t ReadRecordGroupHeader();
  int32_t ReadRecordEntry(uint32_t* record, uint32_t* weight);
  int32_t NextRecordEntry(HitT* hit);
  int32_t SkipToRecord(HitT* hit, uint32_t target);
  int32_t SkipRestOfRecordGroup(HitT* hit);
  int32_t ScanToRecord(HitT* hit, uint32_t target);

  // Word lists.
  int32_t NextWordEntry(HitT* hit);
  // Whole groups of 4 hits into hits, the decoder standing at a group start with at least
  // groups full groups left (groups >= 1): one or more of them, the hits delivered in *count,
  // and kDecoded, or the failure after the *count hits delivered.
  int32_t DecodeWordGroups(HitT* hits, uint32_t groups, uint32_t* count);
  // Up to groups of DecodeWordGroups' groups (at most kLongestWordRun), headers included,
  // through a BitWindow while their bytes are buffered and they decode without a failure: how
  // many it decoded. The first group it cannot decode has not moved, and is decoded code by
  // code.
  uint32_t DecodeWordGroupsFast(HitT* hits, uint32_t groups);
  // SkipToWordGroup's steps over full groups through one BitWindow: passes over those that
  // are not the list's last and whose 4th hit precedes the target, the last of these hits
  // into hit, then decodes the next full group into hits as DecodeWordGroups would. Nothing
  // moves when the window cannot read the first group.
  WordGroupPass PassWordGroupFast(uint32_t targetRecord, uint32_t targetWord, HitT* hit,
                                  HitT* hits);
  // Moves the decoder past the passed groups that a ProbeWordGroups walk through window, lent
  // at bit start, counted: when group is given, the last of them was decoded into it and the
  // hit before it is (record, word); else the last was passed over, and its 4th hit (record,
  // word) goes into *hit. REQUIRES: passed > 0.
  void TakeBackProbe(const BitWindow& window, uint64_t start, uint32_t passed,
                     const WordGroup* group, uint32_t record, uint32_t word, HitT* hit);
  // Counts a full word group decoded through a BitWindow and makes its 4th hit the previous.
  void DeliverWordGroup(const WordGroup& group);
  // Resumes after a full word group's header (and hits) that the window lent at bit start
  // read, noting the header as ReadWordGroupHeader does.
  void TakeBackWordGroup(const BitWindow& window, uint64_t start, const WordGroup& group);
  // Notes the group the decoder stands at, which starts at bit start, into the group table.
  void NoteWordGroup(uint64_t start);
  // One group of DecodeWordGroups code by code, its header read already.
  int32_t DecodeWordGroupHits(HitT* hits, uint32_t* count);
  int32_t SkipToWord(HitT* hit, uint32_t targetRecord, uint32_t targetWord);
  int32_t ReadWordGroupHeader();
  int32_t ReadFirstWordHit(uint32_t* record, uint32_t* word);
  int32_t ReadLaterWordHit(uint32_t* record, uint32_t* word);
  int32_t TakePendingWordHit(uint32_t* record, uint32_t* word);
  // Counts the hit just decoded and makes it the previous one.
  void DeliverWordHit(uint32_t record, uint32_t word, HitT* hit);
  // Standing at the start of group `group`, passes over the groups before the last one the
  // table holds whose previous hit precedes the target, the last hit passed into hit.
  int32_t JumpToWordGroup(uint32_t group, uint32_t targetRecord, uint32_t targetWord,
                          HitT* hit);

  int32_t ReadRecordTableHeader();

  BitReader reader_;
  // Bits of the list before the point the bit reader was attached at.
  uint64_t listBits_ = 0;
  // The list in the posting area: its absolute start and the end of its data.
  uint32_t listOffset_ = 0;
  uint32_t listEnd_ = 0;
  WordGroupTableT* groupTable_ = nullptr;
  int32_t failure_ = 0;
  bool attached_ = false;
  uint32_t mode_ = 0;
  FileClassT* indexFile_ = nullptr;
  std::unique_ptr<FileClassT> view_;

  // List counters.
  uint32_t decoded_ = 0;
  uint32_t total_ = 0;
  uint32_t lastRecord_ = UINT32_MAX;

  // The current group: entries decoded from it, whether it has a skip header and how many of
  // its entries are coded after that header; the skip length and the bit count at which the
  // group's skipped part starts.
  uint32_t groupPosition_ = 0;
  bool groupHasSkip_ = false;
  uint32_t groupWritten_ = 0;
  uint32_t skipLength_ = 0;
  uint64_t groupStartBits_ = 0;
  // Word lists: hits of the group still to come in the current record.
  uint32_t hitsLeftInRecord_ = 0;

  uint32_t previousRecord_ = 0;
  uint32_t previousWord_ = 0;
  // The group's last entry, taken from its skip header.
  uint32_t pendingRecord_ = 0;
  uint32_t pendingWord_ = 0;
  uint32_t pendingWeight_ = 1;

  // Record tables.
  uint32_t tableGroupSize_ = 0;
  uint32_t levelWidth_ = 0;
  float smallestNorm_ = 0;
  float levelBase_ = 0;

  std::array<uint8_t, kInlineCopyBytes> inlineCopy_;
  std::array<uint8_t, kFileBufferBytes> fileBuffer_;
};

}  // namespace tessel
