#include "retrieval/index_decompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "retrieval/bit_instructions.h"
#include "retrieval/bit_window.h"
#include "retrieval/segment_header.h"
#include "retrieval/word_group_table.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {

// A full word group, header and hits, as a BitWindow reads it.
struct WordGroup {
  uint32_t skip = 0;
  // Bits the window had read when the group began and when its header ended.
  uint64_t startBits = 0;
  uint64_t headerBits = 0;
  uint64_t pendingRecord = 0;
  uint64_t pendingWord = 0;
  uint32_t hitsLeftInRecord = 0;
};

// What the window made of the full word groups that SkipToWordGroup may pass over.
enum class WordGroupPass {
  // Groups whose 4th hits precede the target are passed over; the window could not read the
  // group after them, or no full group follows.
  kPassed,
  // After the groups passed, one whose 4th hit reaches the target, or the list's last, is
  // decoded.
  kDecoded,
  // The window could not read the first group: nothing has moved.
  kUnread,
};

namespace {

// Bounds of the skip lengths a well-formed group can carry: a delta code takes 1 to 42 bits,
// a gamma code 1 to 63.
constexpr uint32_t kShortestDelta = 1;
constexpr uint32_t kLongestDelta = 42;
constexpr uint32_t kLongestGamma = 63;
// The longest coded hit of a word group: an R bit, the record step, the hit count and the word.
constexpr uint32_t kLongestWordHit = 1 + kLongestDelta + kLongestGamma + kLongestDelta;
// Word groups code three hits; the 4th is in the group's header.
constexpr uint32_t kCodedWordHits = 3;
constexpr uint32_t kWordGroupHits = kCodedWordHits + 1;
// Record groups code fourteen entries; the 15th is in the group's header.
constexpr uint32_t kCodedRecordEntries = 14;

void FillHit(HitT* hit, uint32_t record, uint32_t word, uint32_t weight) {
  hit->record = record;
  hit->word = word;
  hit->count = 1;
  hit->weight = weight;
  hit->flagA = 0;
  hit->flagB = 0;
}

// A full record group as a BitWindow reads it: the header's skip length, the group's last
// record and its weight, and the bits the window had read when the header ended.
struct RecordGroup {
  uint32_t skip = 0;
  uint32_t last = 0;
  uint32_t weight = 1;
  uint64_t headerBits = 0;
};

// The header of a full record group into group.
template <bool kWeighted>
[[gnu::always_inline]] inline bool RecordGroupHeader(BitWindow& codes, RecordGroup* group) {
  uint32_t full;
  if (!codes.Refill() || !codes.Bit(&full) || full == 0 || !codes.Delta(&group->skip) ||
      !codes.Delta(&group->last)) {
    return false;
  }
  if constexpr (kWeighted) {
    if (!codes.Refill() || !codes.Gamma(&group->weight)) return false;
  }
  group->headerBits = codes.BitsRead();
  return true;
}

// The entries of a full record group into hits, codes having read its header into group and
// the record before it being previous. Deltas of at least 1 make the records ascend, so the
// 14th staying below the group's last record puts them all in order, below 2^32 and in the
// segment when the last record lies in it; the header's bounds on the last record and the skip
// length follow from the entries matching them.
template <bool kWeighted>
[[gnu::always_inline]] inline bool RecordGroupEntries(BitWindow& codes, uint32_t previous,
                                                      uint32_t lastRecord, HitT* hits,
                                                      const RecordGroup& group) {
  uint64_t record = previous;
  for (uint32_t i = 0; i < kCodedRecordEntries; ++i) {
    uint32_t delta, weight = 1;
    // Record steps take some 9 to 20 bits and weights a few: a refill serves two entries most
    // of the time, and a code that does not fit refills first.
    if (i % 2 == 0 && !codes.Refill()) return false;
    if (!codes.Delta(&delta)) return false;
    record += delta;
    if constexpr (kWeighted) {
      if (!codes.Gamma(&weight)) return false;
    }
    FillHit(hits + i, static_cast<uint32_t>(record), 1, weight);
  }
  if (record >= group.last || codes.BitsRead() - group.headerBits != group.skip ||
      group.last > lastRecord) {
    return false;
  }
  FillHit(hits + kCodedRecordEntries, group.last, 1, group.weight);
  return true;
}

// Up to groups full groups one after another, each read by step.Decode(codes, index, &group),
// which takes the hit before the group from the step and leaves the group's last one there:
// how many were decoded, the last of them in *group. The window stops after the last one, and
// stays in registers from group to group.
template <typename Step, typename Group>
[[gnu::always_inline]] inline uint32_t GroupRun(BitWindow* window, uint32_t groups, Step& step,
                                                Group* group) {
  // Copies whose addresses are not taken stay in registers while the hits are stored.
  BitWindow start = *window;
  uint32_t done = 0;
  while (done < groups) {
    BitWindow codes = start;
    Group decoded;
    if (!step.Decode(codes, done, &decoded)) break;
    ++done;
    *group = decoded;
    start = codes;
  }
  *window = start;
  return done;
}

// The record groups of a GroupRun into hits, the record before them being previous.
template <bool kWeighted>
struct RecordGroupStep {
  uint32_t previous;
  uint32_t lastRecord;
  HitT* hits;

  [[gnu::always_inline]] bool Decode(BitWindow& codes, uint32_t index, RecordGroup* group) {
    HitT* entries = hits + (kCodedRecordEntries + 1) * index;
    if (!RecordGroupHeader<kWeighted>(codes, group) ||
        !RecordGroupEntries<kWeighted>(codes, previous, lastRecord, entries, *group)) {
      return false;
    }
    previous = group->last;
    return true;
  }
};

template <bool kWeighted>
[[gnu::always_inline]] inline uint32_t RecordGroupRun(BitWindow* window, uint32_t previous,
                                                      uint32_t lastRecord, uint32_t groups,
                                                      HitT* hits, RecordGroup* group) {
  RecordGroupStep<kWeighted> step{previous, lastRecord, hits};
  return GroupRun(window, groups, step, group);
}

// The same body built for the baseline processor and for one with bmi2 and lzcnt.
template <bool kWeighted>
uint32_t RecordGroupsBaseline(BitWindow* window, uint32_t previous, uint32_t lastRecord,
                              uint32_t groups, HitT* hits, RecordGroup* group) {
  return RecordGroupRun<kWeighted>(window, previous, lastRecord, groups, hits, group);
}

template <bool kWeighted>
[[gnu::target("bmi2,lzcnt")]] uint32_t RecordGroupsWithBitInstructions(
    BitWindow* window, uint32_t previous, uint32_t lastRecord, uint32_t groups, HitT* hits,
    RecordGroup* group) {
  return RecordGroupRun<kWeighted>(window, previous, lastRecord, groups, hits, group);
}

template <bool kWeighted>
uint32_t DecodeRecordGroupCodes(BitWindow* window, uint32_t previous, uint32_t lastRecord,
                                uint32_t groups, HitT* hits, RecordGroup* group) {
  return UseBitInstructions()
             ? RecordGroupsWithBitInstructions<kWeighted>(window, previous, lastRecord, groups,
                                                          hits, group)
             : RecordGroupsBaseline<kWeighted>(window, previous, lastRecord, groups, hits,
                                               group);
}

bool Precedes(uint32_t record, uint32_t word, uint32_t targetRecord, uint32_t targetWord) {
  return record < targetRecord || (record == targetRecord && word < targetWord);
}

// A hit's position as one number, in the order of hits.
uint64_t Key(uint32_t record, uint32_t word) { return uint64_t{record} << 32 | word; }

// The longest header of a full word group: its bit, the skip length, the R bit and the 4th
// hit's two delta codes.
constexpr uint32_t kLongestWordHeader = 1 + kLongestDelta + 1 + 2 * kLongestDelta;

// The 4th hit of a full word group from the header on, the hit before it being (record,
// word): whether the codes are well formed and fit the hit before.
[[gnu::always_inline]] inline bool WordGroupHeader(BitWindow* codes, uint32_t record,
                                                   uint32_t word, WordGroup* group) {
  uint32_t full, sameRecord, delta;
  if (!codes->Refill() || !codes->Bit(&full) || full == 0 || !codes->Delta(&group->skip) ||
      !codes->Bit(&sameRecord) || !codes->Delta(&delta)) {
    return false;
  }
  // The first hit takes an R bit and a delta code at least, the two others a bit each.
  if (group->skip < 4 || group->skip > kCodedWordHits * kLongestWordHit) return false;
  group->pendingRecord = record;
  if (sameRecord) {
    if (record == 0) return false;
    group->pendingWord = uint64_t{word} + delta;
  } else {
    uint32_t pendingWord;
    // The header's codes take some 20 to 45 bits: the refill before them mostly serves this
    // one too, and a code that does not fit refills first.
    if (!codes->Delta(&pendingWord)) return false;
    group->pendingRecord += delta;
    group->pendingWord = pendingWord;
  }
  group->headerBits = codes->BitsRead();
  return true;
}

// The hits of a full word group into hits, codes having read its header into group and the
// hit before it being (previousRecord, previousWord). The checks of the code-by-code
// decoding, made where they can be made once: records never descend within a group, so its
// 4th record lying in the segment puts them all there; words may, so their high halves are
// gathered and tested at the end.
[[gnu::always_inline]] inline bool WordGroupCodedHits(BitWindow& codes, uint32_t previousRecord,
                                                      uint32_t previousWord,
                                                      uint32_t lastRecord, HitT* hits,
                                                      WordGroup* group) {
  uint32_t opensRecord, delta;
  // A hit takes some 15 to 40 bits: one refill serves it.
  if (!codes.Refill() || !codes.Bit(&opensRecord)) return false;
  uint64_t record = previousRecord;
  uint64_t word = previousWord;
  uint32_t left = kCodedWordHits;
  if (!opensRecord) {
    if (previousRecord == 0 || group->pendingRecord != previousRecord) return false;
  } else {
    // The record is coded plus one, so that staying in the previous record codes 1.
    if (!codes.Delta(&delta) || !codes.GammaMostlyOne(&left)) return false;
    record += delta - 1;
    if (record == 0 || left > kCodedWordHits) return false;
    if (record != previousRecord) word = 0;
  }
  if (!codes.Delta(&delta)) return false;
  word += delta;
  --left;
  uint64_t words = word;
  FillHit(hits, static_cast<uint32_t>(record), static_cast<uint32_t>(word), 1);
  for (uint32_t i = 1; i < kCodedWordHits; ++i) {
    if (!codes.Refill()) return false;
    if (left > 0) {
      if (!codes.Delta(&delta)) return false;
      word += delta;
      --left;
    } else {
      uint32_t inRecord, newWord;
      if (!codes.Delta(&delta) || !codes.GammaMostlyOne(&inRecord) || !codes.Delta(&newWord)) {
        return false;
      }
      if (inRecord > kCodedWordHits - i) return false;
      record += delta;
      word = newWord;
      left = inRecord - 1;
    }
    words |= word;
    FillHit(hits + i, static_cast<uint32_t>(record), static_cast<uint32_t>(word), 1);
  }
  if (codes.BitsRead() - group->headerBits != group->skip || (words | group->pendingWord) >> 32 ||
      group->pendingRecord > lastRecord) {
    return false;
  }
  if (record > group->pendingRecord ||
      (record == group->pendingRecord && word >= group->pendingWord)) {
    return false;
  }
  FillHit(hits + kCodedWordHits, static_cast<uint32_t>(group->pendingRecord),
          static_cast<uint32_t>(group->pendingWord), 1);
  group->hitsLeftInRecord = left;
  return true;
}

// The word groups of a GroupRun into hits, the hit before them being (previousRecord,
// previousWord), and where each began into starts.
struct WordGroupStep {
  uint32_t previousRecord;
  uint32_t previousWord;
  uint32_t lastRecord;
  HitT* hits;
  uint64_t* starts;

  [[gnu::always_inline]] bool Decode(BitWindow& codes, uint32_t index, WordGroup* group) {
    group->startBits = codes.BitsRead();
    if (!WordGroupHeader(&codes, previousRecord, previousWord, group) ||
        !WordGroupCodedHits(codes, previousRecord, previousWord, lastRecord,
                            hits + kWordGroupHits * index, group)) {
      return false;
    }
    starts[index] = group->startBits;
    previousRecord = static_cast<uint32_t>(group->pendingRecord);
    previousWord = static_cast<uint32_t>(group->pendingWord);
    return true;
  }
};

[[gnu::always_inline]] inline uint32_t WordGroupRun(BitWindow* window, uint32_t previousRecord,
                                                    uint32_t previousWord, uint32_t lastRecord,
                                                    uint32_t groups, HitT* hits,
                                                    WordGroup* group, uint64_t* starts) {
  WordGroupStep step{previousRecord, previousWord, lastRecord, hits, starts};
  return GroupRun(window, groups, step, group);
}

uint32_t WordGroupsBaseline(BitWindow* window, uint32_t previousRecord, uint32_t previousWord,
                            uint32_t lastRecord, uint32_t groups, HitT* hits, WordGroup* group,
                            uint64_t* starts) {
  return WordGroupRun(window, previousRecord, previousWord, lastRecord, groups, hits, group,
                      starts);
}

[[gnu::target("bmi2,lzcnt")]] uint32_t WordGroupsWithBitInstructions(
    BitWindow* window, uint32_t previousRecord, uint32_t previousWord, uint32_t lastRecord,
    uint32_t groups, HitT* hits, WordGroup* group, uint64_t* starts) {
  return WordGroupRun(window, previousRecord, previousWord, lastRecord, groups, hits, group,
                      starts);
}

// SkipToWordGroup's steps over full word groups through a BitWindow: where they start, what
// they pass and where the groups they note go.
struct WordGroupWalk {
  // The hit before the next group.
  uint32_t previousRecord = 0;
  uint32_t previousWord = 0;
  // Entries of the list from the first group on.
  uint32_t entriesLeft = 0;
  // Groups passed over, and the window's bits read where the next group starts.
  uint32_t passed = 0;
  uint64_t groupStart = 0;
  // The table the groups passed are noted into (or null), the number of the first group and
  // the list's bits before the window.
  WordGroupTableT* table = nullptr;
  uint32_t firstGroup = 0;
  uint64_t bitsBefore = 0;
  // The number of the group the table notes next, UINT32_MAX when it notes no more.
  uint32_t nextNoted = UINT32_MAX;

  void UseTable(WordGroupTableT* groupTable) {
    table = groupTable;
    nextNoted = table == nullptr ? UINT32_MAX : table->Entries() * WordGroupTableT::kStride;
  }
  // Notes the group the walk stands at, which starts at bit start of the window, when the
  // table notes it next: the only group number the table takes, checked with one compare.
  void Note(uint64_t start) {
    if (firstGroup + passed != nextNoted) return;
    const uint32_t entries = table->Entries();
    table->Note(nextNoted, {bitsBefore + start, previousRecord, previousWord});
    nextNoted = table->Entries() > entries ? nextNoted + WordGroupTableT::kStride : UINT32_MAX;
  }
};

// SkipToWordGroup's steps over full word groups, one after another within the window: a group
// that is not the list's last and whose 4th hit precedes the target is passed over by the bit
// length of its coded hits, and the first other full group is decoded into hits (kDecoded).
// kUnread when the window cannot read the next group, or no full group follows: the window
// stands where it starts, after the groups passed. The checks of the code-by-code header, the
// 4th hit lying below 2^32 among them, and of WordGroupCodedHits.
[[gnu::always_inline]] inline WordGroupPass PassWordGroupCodes(BitWindow* window,
                                                               WordGroupWalk* walk,
                                                               uint32_t lastRecord,
                                                               uint32_t targetRecord,
                                                               uint32_t targetWord, HitT* hits,
                                                               WordGroup* group) {
  for (;;) {
    const uint32_t left = walk->entriesLeft - kWordGroupHits * walk->passed;
    if (left < kWordGroupHits) return WordGroupPass::kUnread;
    BitWindow codes = *window;
    walk->groupStart = codes.BitsRead();
    if (!WordGroupHeader(&codes, walk->previousRecord, walk->previousWord, group)) {
      return WordGroupPass::kUnread;
    }
    if (left == kWordGroupHits || ((group->pendingRecord | group->pendingWord) >> 32) != 0 ||
        !Precedes(static_cast<uint32_t>(group->pendingRecord),
                  static_cast<uint32_t>(group->pendingWord), targetRecord, targetWord)) {
      if (!WordGroupCodedHits(codes, walk->previousRecord, walk->previousWord, lastRecord, hits,
                              group)) {
        return WordGroupPass::kUnread;
      }
      *window = codes;
      return WordGroupPass::kDecoded;
    }
    if (!codes.Skip(group->skip)) return WordGroupPass::kUnread;
    walk->Note(walk->groupStart);
    *window = codes;
    walk->previousRecord = static_cast<uint32_t>(group->pendingRecord);
    walk->previousWord = static_cast<uint32_t>(group->pendingWord);
    ++walk->passed;
  }
}

WordGroupPass PassWordGroupBaseline(BitWindow* window, WordGroupWalk* walk, uint32_t lastRecord,
                                    uint32_t targetRecord, uint32_t targetWord, HitT* hits,
                                    WordGroup* group) {
  return PassWordGroupCodes(window, walk, lastRecord, targetRecord, targetWord, hits, group);
}

[[gnu::target("bmi2,lzcnt")]] WordGroupPass PassWordGroupWithBitInstructions(
    BitWindow* window, WordGroupWalk* walk, uint32_t lastRecord, uint32_t targetRecord,
    uint32_t targetWord, HitT* hits, WordGroup* group) {
  return PassWordGroupCodes(window, walk, lastRecord, targetRecord, targetWord, hits, group);
}

// ProbeWordGroups' walk through one window: the groups passed and decoded, the targets
// answered and the group decoded last.
struct WordProbeWalk {
  WordGroupWalk walk;
  const HitPositionT* targets = nullptr;
  uint32_t count = 0;
  HitT* found = nullptr;
  // Two groups of room: the group decoded last lies in hits[half, half + 4), where the cursor
  // stands on hits[at].
  HitT* hits = nullptr;
  uint32_t answered = 0;
  bool decoded = false;
  uint32_t half = 0;
  uint32_t at = 0;
  // walk.passed once the group decoded last was counted; the cursor is in that group while
  // no group has been passed since.
  uint32_t passedWithGroup = 0;
  WordGroup group;
  // The hit before the group decoded last.
  uint32_t groupPreviousRecord = 0;
  uint32_t groupPreviousWord = 0;
  // The table entry of the list's last full group.
  uint32_t lastFullEntry = 0;

  bool InGroup() const { return decoded && passedWithGroup == walk.passed; }
};

// Where ProbeWordGroupCodes stopped.
enum class WordProbeStop {
  kAnswered,
  // The group table's jump to the next target lies beyond the window.
  kFar,
  // The window cannot read the group the next target needs, or no full group is left.
  kUnread,
};

// Table entries the next target must lie beyond before a probe jumps through the group table
// rather than passing over the groups' headers.
constexpr uint32_t kProbeJumpEntries = 1;

// What the group table says of the way to a probe's next target.
enum class WordProbeJump {
  // The groups before it are passed over by their headers.
  kNear,
  // The window stands at the start of the group the table let it jump to.
  kJumped,
  // The group to jump to lies beyond the bytes the window holds.
  kBeyond,
};

// A jump within the window moves it over the groups' bits and takes the landing group's
// previous hit from the table, as JumpToWordGroup does through the bit reader.
[[gnu::always_inline]] inline WordProbeJump JumpInWindow(BitWindow* window, WordProbeWalk* probe,
                                                        const HitPositionT& target) {
  WordGroupWalk& walk = probe->walk;
  const WordGroupTableT* table = walk.table;
  if (table == nullptr) return WordProbeJump::kNear;
  constexpr uint32_t kStride = WordGroupTableT::kStride;
  const uint32_t group = walk.firstGroup + walk.passed;
  const uint32_t near = group / kStride + kProbeJumpEntries;
  if (near >= table->Entries() || near > probe->lastFullEntry) return WordProbeJump::kNear;
  const WordGroupTableT::Entry& next = table->At(near);
  if (!Precedes(next.previousRecord, next.previousWord, target.record, target.word)) {
    return WordProbeJump::kNear;
  }
  const uint32_t entry = std::min(table->LastBefore(near, target.record, target.word),
                                  probe->lastFullEntry);
  const WordGroupTableT::Entry& landing = table->At(entry);
  const uint64_t at = walk.bitsBefore + window->BitsRead();
  const uint64_t bits = landing.startBits - at;
  if (landing.startBits < at || bits > UINT32_MAX || !window->Skip(static_cast<uint32_t>(bits))) {
    return WordProbeJump::kBeyond;
  }
  walk.passed = entry * kStride - walk.firstGroup;
  walk.previousRecord = landing.previousRecord;
  walk.previousWord = landing.previousWord;
  return WordProbeJump::kJumped;
}

// ProbeWordGroups' steps within one window: a target that the group decoded last reaches is
// answered from it; otherwise PassWordGroupCodes passes over the groups before it and decodes
// the next one into the other half of the room.
[[gnu::always_inline]] inline WordProbeStop ProbeWordGroupCodes(BitWindow* window,
                                                                WordProbeWalk* probe,
                                                                uint32_t lastRecord) {
  WordGroupWalk& walk = probe->walk;
  while (probe->answered < probe->count) {
    const HitPositionT& target = probe->targets[probe->answered];
    const HitT& fourth = probe->hits[probe->half + kWordGroupHits - 1];
    if (probe->InGroup() && !Precedes(fourth.record, fourth.word, target.record, target.word)) {
      // The 4th hit reaches the target: it stands on the first of the group's hits that do,
      // counted without a branch.
      const HitT* group = probe->hits + probe->half;
      const uint64_t key = Key(target.record, target.word);
      uint32_t at = probe->half;
      for (uint32_t k = 0; k + 1 < kWordGroupHits; ++k) {
        at += Key(group[k].record, group[k].word) < key ? 1 : 0;
      }
      probe->at = at;
      const HitT& hit = probe->hits[at];
      HitT& found = probe->found[probe->answered];
      found = hit;
      found.record = Key(hit.record, hit.word) == key ? hit.record : 0;
      ++probe->answered;
      continue;
    }
    if (JumpInWindow(window, probe, target) == WordProbeJump::kBeyond) return WordProbeStop::kFar;
    const uint32_t half = probe->decoded ? probe->half ^ kWordGroupHits : 0;
    WordGroup group;
    if (PassWordGroupCodes(window, &walk, lastRecord, target.record, target.word,
                           probe->hits + half, &group) != WordGroupPass::kDecoded) {
      return WordProbeStop::kUnread;
    }
    walk.Note(walk.groupStart);
    group.startBits = walk.groupStart;
    probe->group = group;
    probe->groupPreviousRecord = walk.previousRecord;
    probe->groupPreviousWord = walk.previousWord;
    walk.previousRecord = static_cast<uint32_t>(group.pendingRecord);
    walk.previousWord = static_cast<uint32_t>(group.pendingWord);
    ++walk.passed;
    probe->passedWithGroup = walk.passed;
    probe->decoded = true;
    probe->half = half;
    probe->at = half;
  }
  return WordProbeStop::kAnswered;
}

WordProbeStop ProbeWordGroupsBaseline(BitWindow* window, WordProbeWalk* probe,
                                      uint32_t lastRecord) {
  return ProbeWordGroupCodes(window, probe, lastRecord);
}

[[gnu::target("bmi2,lzcnt")]] WordProbeStop ProbeWordGroupsWithBitInstructions(
    BitWindow* window, WordProbeWalk* probe, uint32_t lastRecord) {
  return ProbeWordGroupCodes(window, probe, lastRecord);
}

}  // namespace

IndexDecompressorT::IndexDecompressorT() = default;

IndexDecompressorT::~IndexDecompressorT() = default;

int IndexDecompressorT::InitFromTerm(FileClassT* indexFile, const TermInfoT& info) {
  UseFile(indexFile);
  return Attach(info);
}

int IndexDecompressorT::ReinitFromTerm(const TermInfoT& info) {
  return attached_ ? Attach(info) : 0;
}

int IndexDecompressorT::InitFromRecordTable(FileClassT* indexFile, uint32_t segmentStart,
                                            const SegmentHeaderT& header) {
  const uint64_t offset = static_cast<uint64_t>(segmentStart) + header.recordTableOffset;
  const uint64_t end = offset + header.recordTableLength;
  if (!header.hasRecordTable || end > UINT32_MAX) return 0;
  UseFile(indexFile);
  if (!AttachFile(static_cast<uint32_t>(offset), static_cast<uint32_t>(end))) return 0;
  groupTable_ = nullptr;
  ResetList(0, header.records);
  smallestNorm_ = header.smallestNorm;
  levelBase_ = header.levelBase;
  return 1;
}

int32_t IndexDecompressorT::NextEntry(HitT* hit) {
  if (failure_) return failure_;
  return InSegment(mode_ == WORD_MODE ? NextWordEntry(hit) : NextRecordEntry(hit), *hit);
}

int32_t IndexDecompressorT::NextEntries(HitT* hits, uint32_t capacity, uint32_t* count) {
  *count = 0;
  if (failure_) return failure_;
  const bool wordLevel = mode_ == WORD_MODE;
  while (*count < capacity && decoded_ < total_) {
    HitT* hit = hits + *count;
    const uint32_t group = GroupSize();
    const bool atGroupStart = groupPosition_ == 0 || (wordLevel && groupPosition_ == kWordGroup);
    const uint32_t groups = std::min(total_ - decoded_, capacity - *count) / group;
    if (atGroupStart && groups > 0) {
      uint32_t decoded = 0;
      const int32_t status =
          wordLevel ? DecodeWordGroups(hit, groups, &decoded)
                    : DecodeRecordGroups(hit, groups, &decoded);
      *count += decoded;
      if (status < 0) return status;
      continue;
    }
    const int32_t status =
        InSegment(wordLevel ? NextWordEntry(hit) : NextRecordEntry(hit), *hit);
    if (status < 0) return status;
    ++*count;
  }
  return decoded_ == total_ ? kExhausted : kDecoded;
}

int32_t IndexDecompressorT::SkipTo(HitT* hit, uint32_t targetRecord, uint32_t targetWord) {
  if (failure_) return failure_;
  return InSegment(mode_ == WORD_MODE ? SkipToWord(hit, targetRecord, targetWord)
                                      : SkipToRecord(hit, targetRecord),
                   *hit);
}

void IndexDecompressorT::UseFile(FileClassT* indexFile) {
  if (indexFile == indexFile_) return;
  // A new view may be made at the old one's address: the reader must not take the old
  // view's buffered bytes for the new file's.
  reader_ = BitReader();
  view_.reset();
  indexFile_ = indexFile;
}

void IndexDecompressorT::UseGroupTable(WordGroupTableT* table) {
  groupTable_ = mode_ == WORD_MODE && listEnd_ != 0 ? table : nullptr;
}

int IndexDecompressorT::Attach(const TermInfoT& info) {
  if (info.mode < RECORD_MODE || info.mode > IDF_MODE) return 0;
  groupTable_ = nullptr;
  listBits_ = 0;
  listOffset_ = info.inFile ? info.fileOffset : 0;
  listEnd_ = info.inFile ? info.fileEnd : 0;
  if (info.inFile) {
    if (!AttachFile(info.fileOffset, info.fileEnd)) return 0;
  } else if (info.inlineLength <= kInlineCopyBytes) {
    // The entry's bytes live in the dictionary reader's buffer, which its next step reuses.
    if (info.inlineLength > 0) std::memcpy(inlineCopy_.data(), info.inlineData, info.inlineLength);
    reader_.AttachMemory(inlineCopy_.data(), info.inlineLength);
  } else {
    reader_.AttachMemory(info.inlineData, info.inlineLength);
  }
  ResetList(info.mode, info.entries);
  lastRecord_ = info.lastRecord;
  return 1;
}

int IndexDecompressorT::AttachFile(uint32_t offset, uint32_t end) {
  if (indexFile_ == nullptr) return 0;
  if (!view_) {
    std::unique_ptr<FileClassT> view(new (std::nothrow) FileClassT(indexFile_, kFileBufferBytes));
    if (!view || !view->Status()) return 0;
    view_ = std::move(view);
  }
  reader_.AttachFile(view_.get(), fileBuffer_.data(), kFileBufferBytes, offset, end);
  return 1;
}

void IndexDecompressorT::ResetList(uint32_t mode, uint32_t total) {
  mode_ = mode;
  total_ = total;
  decoded_ = 0;
  failure_ = 0;
  groupPosition_ = 0;
  groupHasSkip_ = false;
  groupWritten_ = 0;
  skipLength_ = 0;
  groupStartBits_ = 0;
  hitsLeftInRecord_ = 0;
  previousRecord_ = 0;
  previousWord_ = 0;
  pendingRecord_ = 0;
  pendingWord_ = 0;
  pendingWeight_ = 1;
  attached_ = true;
}

int32_t IndexDecompressorT::Fail(int32_t status) {
  if (failure_ == 0) failure_ = status;
  return failure_;
}

bool IndexDecompressorT::Read(int ok) {
  if (!ok) Fail(reader_.Failure());
  return ok;
}

bool IndexDecompressorT::Advance(uint32_t from, uint32_t delta, uint32_t* to) {
  const uint64_t sum = static_cast<uint64_t>(from) + delta;
  if (sum > UINT32_MAX) {
    Fail(IX_ERR_COMPRESSION);
    return false;
  }
  *to = static_cast<uint32_t>(sum);
  return true;
}

int32_t IndexDecompressorT::InSegment(int32_t status, const HitT& hit) {
  return status == kDecoded && hit.record > lastRecord_ ? Fail(IX_ERR_COMPRESSION) : status;
}

bool IndexDecompressorT::SkipPassed() const {
  return reader_.BitsRead() - groupStartBits_ == skipLength_;
}

// Record lists: groups of 15 entries. A full group opens with a 1 bit, the bit length of its
// entries 1 to 14, the absolute record of its 15th entry and, in IDF_MODE, that entry's
// weight; the 15th entry is not coded again. The final, shorter group opens with a 0 bit.
// An entry is the delta code of the record's distance from the previous one, in IDF_MODE
// followed by the gamma code of its weight.

int32_t IndexDecompressorT::DecodeRecord(uint32_t* record, uint32_t* weight) {
  if (groupPosition_ == kRecordGroup - 1) {
    if (!SkipPassed()) return Fail(IX_ERR_COMPRESSION);
    *record = pendingRecord_;
    *weight = pendingWeight_;
    groupPosition_ = 0;
  } else {
    if (groupPosition_ == 0) {
      const int32_t status = ReadRecordGroupHeader();
      if (status < 0) return status;
    }
    const int32_t status = ReadRecordEntry(record, weight);
    if (status < 0) return status;
    ++groupPosition_;
  }
  previousRecord_ = *record;
  ++decoded_;
  return kDecoded;
}

// The checks of DecodeRecord, ReadRecordEntry and InSegment in the same order, with the
// running record kept in a local.
int32_t IndexDecompressorT::DecodeRecordGroups(HitT* hits, uint32_t groups, uint32_t* count) {
  const uint32_t fast = DecodeRecordGroupsFast(hits, groups, mode_ == IDF_MODE);
  if (fast > 0) {
    *count = fast * kRecordGroup;
    return kDecoded;
  }
  const int32_t header = ReadRecordGroupHeader();
  if (header < 0) return header;
  const bool weighted = mode_ == IDF_MODE;
  uint64_t record = previousRecord_;
  for (uint32_t i = 0; i < kRecordGroup - 1; ++i) {
    uint32_t delta = 0;
    uint32_t weight = 1;
    if (!Read(reader_.ReadDelta(&delta))) return failure_;
    record += delta;
    // The group's last record is below 2^32, so this also catches an overflow.
    if (record >= pendingRecord_) return Fail(IX_ERR_COMPRESSION);
    if (weighted && !Read(reader_.ReadGamma(&weight))) return failure_;
    if (record > lastRecord_) return Fail(IX_ERR_COMPRESSION);
    FillHit(hits + i, static_cast<uint32_t>(record), 1, weight);
    *count = i + 1;
  }
  if (!SkipPassed() || pendingRecord_ > lastRecord_) return Fail(IX_ERR_COMPRESSION);
  FillHit(hits + kRecordGroup - 1, pendingRecord_, 1, pendingWeight_);
  *count = kRecordGroup;
  decoded_ += kRecordGroup;
  previousRecord_ = pendingRecord_;
  return kDecoded;
}

// DecodeRecordGroups' checks, made by RecordGroupRun once per group.
uint32_t IndexDecompressorT::DecodeRecordGroupsFast(HitT* hits, uint32_t groups, bool weighted) {
  const uint64_t start = reader_.BitsRead();
  BitWindow window;
  RecordGroup group;
  if (!UseGroupDecoders() || !reader_.Lend(0, &window)) return 0;
  const uint32_t decoded =
      weighted
          ? DecodeRecordGroupCodes<true>(&window, previousRecord_, lastRecord_, groups, hits,
                                         &group)
          : DecodeRecordGroupCodes<false>(&window, previousRecord_, lastRecord_, groups, hits,
                                          &group);
  if (decoded == 0) return 0;
  reader_.TakeBack(window);
  groupHasSkip_ = true;
  skipLength_ = group.skip;
  pendingRecord_ = group.last;
  pendingWeight_ = group.weight;
  groupStartBits_ = start + group.headerBits;
  decoded_ += decoded * kRecordGroup;
  previousRecord_ = pendingRecord_;
  return decoded;
}

int32_t IndexDecompressorT::ReadRecordGroupHeader() {
  uint32_t full;
  if (!Read(reader_.ReadBit(&full))) return failure_;
  if ((full == 1) != (total_ - decoded_ >= kRecordGroup)) return Fail(IX_ERR_COMPRESSION);
  groupHasSkip_ = full == 1;
  if (!groupHasSkip_) return kDecoded;
  uint32_t skip = 0, last = 0, weight = 1;
  if (!Read(reader_.ReadDelta(&skip)) || !Read(reader_.ReadDelta(&last)) ||
      (mode_ == IDF_MODE && !Read(reader_.ReadGamma(&weight)))) {
    return failure_;
  }
  const uint32_t entryBits = kLongestDelta + (mode_ == IDF_MODE ? kLongestGamma : 0);
  const uint32_t shortestEntry = kShortestDelta + (mode_ == IDF_MODE ? 1 : 0);
  // Fourteen entries, each at least one record further, lie between the previous record and
  // the last one.
  if (last <= previousRecord_ || last - previousRecord_ < kRecordGroup ||
      skip < (kRecordGroup - 1) * shortestEntry || skip > (kRecordGroup - 1) * entryBits) {
    return Fail(IX_ERR_COMPRESSION);
  }
  skipLength_ = skip;
  pendingRecord_ = last;
  pendingWeight_ = weight;
  groupStartBits_ = reader_.BitsRead();
  return kDecoded;
}

int32_t IndexDecompressorT::ReadRecordEntry(uint32_t* record, uint32_t* weight) {
  uint32_t delta = 0;
  if (!Read(reader_.ReadDelta(&delta)) || !Advance(previousRecord_, delta, record)) {
    return failure_;
  }
  if (groupHasSkip_ && *record >= pendingRecord_) return Fail(IX_ERR_COMPRESSION);
  *weight = 1;
  if (mode_ == IDF_MODE && !Read(reader_.ReadGamma(weight))) return failure_;
  return kDecoded;
}

int32_t IndexDecompressorT::NextRecordEntry(HitT* hit) {
  if (decoded_ == total_) return kExhausted;
  uint32_t record = 0, weight = 1;
  const int32_t status = DecodeRecord(&record, &weight);
  if (status < 0) return status;
  FillHit(hit, record, 1, weight);
  return kDecoded;
}

int32_t IndexDecompressorT::SkipToRecord(HitT* hit, uint32_t target) {
  if (decoded_ == total_) return kExhausted;
  for (;;) {
    if (groupPosition_ != 0 && (!groupHasSkip_ || pendingRecord_ >= target)) {
      return ScanToRecord(hit, target);
    }
    if (groupPosition_ != 0) {
      const int32_t status = SkipRestOfRecordGroup(hit);
      if (status < 0) return status;
      if (decoded_ == total_) return kDecoded;
    }
    uint32_t record = 0, weight = 1;
    const int32_t status = DecodeRecord(&record, &weight);
    if (status < 0) return status;
    hit->record = record;
    hit->weight = weight;
    if (record >= target || decoded_ == total_) return kDecoded;
  }
}

// The group's last record lies below the target: its unread entries are passed over by their
// bit length and its last entry, known from the header, becomes the hit.
int32_t IndexDecompressorT::SkipRestOfRecordGroup(HitT* hit) {
  const uint64_t consumed = reader_.BitsRead() - groupStartBits_;
  if (consumed > skipLength_) return Fail(IX_ERR_COMPRESSION);
  if (!Read(reader_.SkipBits(static_cast<uint32_t>(skipLength_ - consumed)))) return failure_;
  decoded_ += kRecordGroup - groupPosition_;
  groupPosition_ = 0;
  previousRecord_ = pendingRecord_;
  hit->record = pendingRecord_;
  hit->weight = pendingWeight_;
  return kDecoded;
}

int32_t IndexDecompressorT::ScanToRecord(HitT* hit, uint32_t target) {
  for (;;) {
    uint32_t record = 0, weight = 1;
    const int32_t status = DecodeRecord(&record, &weight);
    if (status < 0) return status;
    hit->record = record;
    hit->weight = weight;
    if (record >= target || decoded_ == total_) return kDecoded;
  }
}

// Word lists: groups of 4 (record, word) hits. A full group opens with a 1 bit, the bit length
// of the codes of its first three hits and its 4th hit; the final, shorter group opens with a
// 0 bit. The first coded hit says with its R bit whether the group stays in the previous
// hit's record; a hit that opens a record carries the number of the group's coded hits that
// lie in it.

int32_t IndexDecompressorT::NextWordEntry(HitT* hit) {
  if (decoded_ == total_) return kExhausted;
  if (groupPosition_ == kWordGroup) groupPosition_ = 0;
  uint32_t record = 0, word = 0;
  int32_t status;
  if (groupPosition_ == kWordGroup - 1 && groupHasSkip_) {
    status = TakePendingWordHit(&record, &word);
  } else if (groupPosition_ == 0) {
    status = ReadWordGroupHeader();
    if (status >= 0) status = ReadFirstWordHit(&record, &word);
  } else {
    status = ReadLaterWordHit(&record, &word);
  }
  if (status < 0) return status;
  DeliverWordHit(record, word, hit);
  return kDecoded;
}

// The checks of NextWordEntry and InSegment in the same order, the running hit kept in locals
// after the first one.
int32_t IndexDecompressorT::DecodeWordGroups(HitT* hits, uint32_t groups, uint32_t* count) {
  groupPosition_ = 0;
  const uint32_t fast = DecodeWordGroupsFast(hits, groups);
  if (fast > 0) {
    *count = fast * kWordGroup;
    return kDecoded;
  }
  const int32_t status = ReadWordGroupHeader();
  return status < 0 ? status : DecodeWordGroupHits(hits, count);
}

int32_t IndexDecompressorT::DecodeWordGroupHits(HitT* hits, uint32_t* count) {
  uint32_t record = 0, word = 0;
  int32_t status = ReadFirstWordHit(&record, &word);
  if (status < 0) return status;
  DeliverWordHit(record, word, hits);
  if (record > lastRecord_) return Fail(IX_ERR_COMPRESSION);
  *count = 1;
  uint32_t left = hitsLeftInRecord_;
  for (uint32_t i = 1; i < kWordGroup - 1; ++i) {
    uint32_t delta = 0;
    if (left > 0) {
      if (!Read(reader_.ReadDelta(&delta)) || !Advance(word, delta, &word)) return failure_;
      --left;
    } else {
      uint32_t inRecord;
      if (!Read(reader_.ReadDelta(&delta)) || !Advance(record, delta, &record) ||
          !Read(reader_.ReadGamma(&inRecord)) || !Read(reader_.ReadDelta(&word))) {
        return failure_;
      }
      if (inRecord > groupWritten_ - i) return Fail(IX_ERR_COMPRESSION);
      left = inRecord - 1;
    }
    FillHit(hits + i, record, word, 1);
    ++decoded_;
    if (record > lastRecord_) return Fail(IX_ERR_COMPRESSION);
    *count = i + 1;
  }
  previousRecord_ = record;
  previousWord_ = word;
  hitsLeftInRecord_ = left;
  groupPosition_ = kWordGroup - 1;
  status = TakePendingWordHit(&record, &word);
  if (status < 0) return status;
  DeliverWordHit(record, word, hits + kWordGroup - 1);
  if (record > lastRecord_) return Fail(IX_ERR_COMPRESSION);
  *count = kWordGroup;
  return kDecoded;
}

// DecodeWordGroups' checks, made by WordGroupRun once per group where they can be. The groups
// before the last one are noted into the table as their headers would have been, the last one
// as the window is taken back.
uint32_t IndexDecompressorT::DecodeWordGroupsFast(HitT* hits, uint32_t groups) {
  const uint64_t start = reader_.BitsRead();
  BitWindow window;
  WordGroup group;
  std::array<uint64_t, kLongestWordRun> starts;
  if (!UseGroupDecoders() || !reader_.Lend(kLongestWordHeader, &window)) return 0;
  const uint32_t wanted = std::min(groups, kLongestWordRun);
  const uint32_t decoded =
      UseBitInstructions()
          ? WordGroupsWithBitInstructions(&window, previousRecord_, previousWord_, lastRecord_,
                                          wanted, hits, &group, starts.data())
          : WordGroupsBaseline(&window, previousRecord_, previousWord_, lastRecord_, wanted,
                               hits, &group, starts.data());
  if (decoded == 0) return 0;
  for (uint32_t i = 0; i + 1 < decoded; ++i) {
    NoteWordGroup(start + starts[i]);
    const HitT& fourth = hits[kWordGroup * i + kWordGroup - 1];
    decoded_ += kWordGroup;
    previousRecord_ = fourth.record;
    previousWord_ = fourth.word;
  }
  TakeBackWordGroup(window, start, group);
  DeliverWordGroup(group);
  return decoded;
}

void IndexDecompressorT::DeliverWordGroup(const WordGroup& group) {
  hitsLeftInRecord_ = group.hitsLeftInRecord;
  previousRecord_ = pendingRecord_;
  previousWord_ = pendingWord_;
  decoded_ += kWordGroup;
  groupPosition_ = kWordGroup;
}

// SkipToWordGroup's steps over groups, made by PassWordGroupCodes.
WordGroupPass IndexDecompressorT::PassWordGroupFast(uint32_t targetRecord, uint32_t targetWord,
                                                    HitT* hit, HitT* hits) {
  const uint64_t start = reader_.BitsRead();
  BitWindow window;
  WordGroup group;
  if (!UseGroupDecoders() || !reader_.Lend(kLongestWordHeader, &window)) {
    return WordGroupPass::kUnread;
  }
  WordGroupWalk walk;
  walk.previousRecord = previousRecord_;
  walk.previousWord = previousWord_;
  walk.entriesLeft = total_ - decoded_;
  walk.UseTable(groupTable_);
  walk.firstGroup = decoded_ / kWordGroup;
  walk.bitsBefore = listBits_ + start;
  const WordGroupPass pass =
      UseBitInstructions()
          ? PassWordGroupWithBitInstructions(&window, &walk, lastRecord_, targetRecord,
                                             targetWord, hits, &group)
          : PassWordGroupBaseline(&window, &walk, lastRecord_, targetRecord, targetWord, hits,
                                  &group);
  if (walk.passed > 0) {
    decoded_ += kWordGroup * walk.passed - 1;
    groupPosition_ = kWordGroup;
    DeliverWordHit(walk.previousRecord, walk.previousWord, hit);
  }
  if (pass == WordGroupPass::kUnread) {
    if (walk.passed == 0) return pass;
    reader_.TakeBack(window);
    return WordGroupPass::kPassed;
  }
  group.startBits = walk.groupStart;
  TakeBackWordGroup(window, start, group);
  DeliverWordGroup(group);
  return pass;
}

// What ReadWordGroupHeader notes of a full group the window read from start on.
void IndexDecompressorT::TakeBackWordGroup(const BitWindow& window, uint64_t start,
                                           const WordGroup& group) {
  reader_.TakeBack(window);
  NoteWordGroup(start + group.startBits);
  groupHasSkip_ = true;
  groupWritten_ = kWordGroup - 1;
  skipLength_ = group.skip;
  groupStartBits_ = start + group.headerBits;
  pendingRecord_ = static_cast<uint32_t>(group.pendingRecord);
  pendingWord_ = static_cast<uint32_t>(group.pendingWord);
}

void IndexDecompressorT::NoteWordGroup(uint64_t start) {
  if (groupTable_ != nullptr) {
    groupTable_->Note(decoded_ / kWordGroup, {listBits_ + start, previousRecord_, previousWord_});
  }
}

// The groups are passed as SkipToWord passes them. The list's last group is decoded even when
// it precedes the target, so that the caller's cursor comes to rest on the list's last hit.
int32_t IndexDecompressorT::SkipToWordGroup(HitT* hit, uint32_t targetRecord, uint32_t targetWord,
                                            HitT* hits, uint32_t* count) {
  *count = 0;
  if (failure_) return failure_;
  while (total_ - decoded_ >= kWordGroup &&
         (groupPosition_ == 0 || groupPosition_ == kWordGroup)) {
    groupPosition_ = 0;
    int32_t status = JumpToWordGroup(decoded_ / kWordGroup, targetRecord, targetWord, hit);
    if (status < 0) return status;
    const WordGroupPass pass = PassWordGroupFast(targetRecord, targetWord, hit, hits);
    if (pass == WordGroupPass::kPassed) continue;
    if (pass == WordGroupPass::kDecoded) {
      *count = kWordGroup;
      return Exhausted() ? kExhausted : kDecoded;
    }
    status = ReadWordGroupHeader();
    if (status < 0) return status;
    if (total_ - decoded_ == kWordGroup ||
        !Precedes(pendingRecord_, pendingWord_, targetRecord, targetWord)) {
      const int32_t decoded = DecodeWordGroupHits(hits, count);
      if (decoded < 0) return decoded;
      return Exhausted() ? kExhausted : kDecoded;
    }
    if (!Read(reader_.SkipBits(skipLength_))) return failure_;
    decoded_ += kWordGroup - 1;
    groupPosition_ = kWordGroup;
    DeliverWordHit(pendingRecord_, pendingWord_, hit);
  }
  return kDecoded;
}

// Each round lends a window and walks it as far as it reads; a target far ahead takes the
// group table's jump between two rounds.
int32_t IndexDecompressorT::ProbeWordGroups(const HitPositionT* targets, uint32_t count,
                                            HitT* found, HitT* hit, HitT* hits,
                                            WordProbe* probe) {
  *probe = WordProbe{};
  if (failure_) return failure_;
  if ((groupPosition_ != 0 && groupPosition_ != kWordGroup) || !UseGroupDecoders()) {
    return kDecoded;
  }
  while (probe->answered < count && total_ - decoded_ >= kWordGroup) {
    const uint64_t start = reader_.BitsRead();
    BitWindow window;
    if (!reader_.Lend(kLongestWordHeader, &window)) return kDecoded;
    WordProbeWalk walk;
    walk.walk.previousRecord = previousRecord_;
    walk.walk.previousWord = previousWord_;
    walk.walk.entriesLeft = total_ - decoded_;
    walk.walk.UseTable(groupTable_);
    walk.walk.firstGroup = decoded_ / kWordGroup;
    walk.walk.bitsBefore = listBits_ + start;
    walk.targets = targets + probe->answered;
    walk.count = count - probe->answered;
    walk.found = found + probe->answered;
    walk.hits = hits;
    walk.lastFullEntry = (total_ / kWordGroup - 1) / WordGroupTableT::kStride;
    const WordProbeStop stop = UseBitInstructions()
                                   ? ProbeWordGroupsWithBitInstructions(&window, &walk, lastRecord_)
                                   : ProbeWordGroupsBaseline(&window, &walk, lastRecord_);
    probe->answered += walk.answered;
    if (walk.walk.passed > 0) {
      const bool inGroup = walk.InGroup();
      probe->at = walk.at;
      probe->end = inGroup ? walk.half + kWordGroup : 0;
      TakeBackProbe(window, start, walk.walk.passed, inGroup ? &walk.group : nullptr,
                    inGroup ? walk.groupPreviousRecord : walk.walk.previousRecord,
                    inGroup ? walk.groupPreviousWord : walk.walk.previousWord, hit);
    }
    if (stop != WordProbeStop::kFar) return kDecoded;
    const HitPositionT& target = targets[probe->answered];
    groupPosition_ = 0;
    const int32_t status =
        JumpToWordGroup(decoded_ / kWordGroup, target.record, target.word, hit);
    if (status < 0) return status;
    probe->end = 0;
  }
  return kDecoded;
}

// A group decoded last is left as PassWordGroupFast leaves the group it decodes, groups passed
// over last as it leaves those.
void IndexDecompressorT::TakeBackProbe(const BitWindow& window, uint64_t start, uint32_t passed,
                                       const WordGroup* group, uint32_t record, uint32_t word,
                                       HitT* hit) {
  if (group != nullptr) {
    decoded_ += kWordGroup * (passed - 1);
    previousRecord_ = record;
    previousWord_ = word;
    TakeBackWordGroup(window, start, *group);
    DeliverWordGroup(*group);
    return;
  }
  reader_.TakeBack(window);
  decoded_ += kWordGroup * passed - 1;
  groupPosition_ = kWordGroup;
  DeliverWordHit(record, word, hit);
}

// The jump lands on a full group that is not beyond the list's last one, every hit before it
// preceding the target: where passing the groups one by one would have come.
int32_t IndexDecompressorT::JumpToWordGroup(uint32_t group, uint32_t targetRecord,
                                            uint32_t targetWord, HitT* hit) {
  constexpr uint32_t kStride = WordGroupTableT::kStride;
  if (groupTable_ == nullptr || group / kStride >= groupTable_->Entries()) return kDecoded;
  const uint32_t lastFull = total_ / kWordGroup - 1;
  const uint32_t entry = std::min(
      groupTable_->LastBefore(group / kStride, targetRecord, targetWord), lastFull / kStride);
  const uint32_t to = entry * kStride;
  if (to <= group) return kDecoded;
  const WordGroupTableT::Entry& landing = groupTable_->At(entry);
  const uint64_t start = landing.startBits;
  const uint64_t byte = listOffset_ + start / 8;
  if (byte >= listEnd_) return Fail(IX_ERR_COMPRESSION);
  reader_.AttachFile(view_.get(), fileBuffer_.data(), kFileBufferBytes,
                     static_cast<uint32_t>(byte), listEnd_);
  listBits_ = start / 8 * 8;
  if (!Read(reader_.SkipBits(static_cast<uint32_t>(start % 8)))) return failure_;
  decoded_ = to * kWordGroup - 1;
  DeliverWordHit(landing.previousRecord, landing.previousWord, hit);
  return kDecoded;
}

// A full group whose 4th hit precedes the target is passed over by its bit length; every hit
// it holds precedes the target too, so the result is the same as stepping hit by hit.
int32_t IndexDecompressorT::SkipToWord(HitT* hit, uint32_t targetRecord, uint32_t targetWord) {
  if (decoded_ == total_) return kExhausted;
  for (;;) {
    if (decoded_ == total_ || AtOrAfter(*hit, targetRecord, targetWord)) return kDecoded;
    const bool atGroupStart = groupPosition_ == 0 || groupPosition_ == kWordGroup;
    if (!atGroupStart || total_ - decoded_ < kWordGroup) {
      const int32_t status = NextWordEntry(hit);
      if (status < 0) return status;
      continue;
    }
    groupPosition_ = 0;
    int32_t status = ReadWordGroupHeader();
    if (status < 0) return status;
    uint32_t record = 0, word = 0;
    if (Precedes(pendingRecord_, pendingWord_, targetRecord, targetWord)) {
      if (!Read(reader_.SkipBits(skipLength_))) return failure_;
      decoded_ += kWordGroup - 1;
      groupPosition_ = kWordGroup;
      record = pendingRecord_;
      word = pendingWord_;
    } else {
      status = ReadFirstWordHit(&record, &word);
      if (status < 0) return status;
    }
    DeliverWordHit(record, word, hit);
  }
}

int32_t IndexDecompressorT::ReadWordGroupHeader() {
  const WordGroupTableT::Entry entry{listBits_ + reader_.BitsRead(), previousRecord_,
                                     previousWord_};
  uint32_t full;
  if (!Read(reader_.ReadBit(&full))) return failure_;
  const uint32_t remaining = total_ - decoded_;
  if ((full == 1) != (remaining >= kWordGroup)) return Fail(IX_ERR_COMPRESSION);
  groupHasSkip_ = full == 1;
  groupWritten_ = groupHasSkip_ ? kWordGroup - 1 : remaining;
  if (!groupHasSkip_) return kDecoded;
  uint32_t skip = 0, sameRecord = 0, delta = 0;
  if (!Read(reader_.ReadDelta(&skip)) || !Read(reader_.ReadBit(&sameRecord)) ||
      !Read(reader_.ReadDelta(&delta))) {
    return failure_;
  }
  // The first hit takes an R bit and a delta code at least, the two others a bit each.
  if (skip < 4 || skip > kCodedWordHits * kLongestWordHit) return Fail(IX_ERR_COMPRESSION);
  if (sameRecord) {
    if (previousRecord_ == 0) return Fail(IX_ERR_COMPRESSION);
    pendingRecord_ = previousRecord_;
    if (!Advance(previousWord_, delta, &pendingWord_)) return failure_;
  } else {
    if (!Advance(previousRecord_, delta, &pendingRecord_) ||
        !Read(reader_.ReadDelta(&pendingWord_))) {
      return failure_;
    }
  }
  skipLength_ = skip;
  groupStartBits_ = reader_.BitsRead();
  if (groupTable_ != nullptr) {
    groupTable_->Note(decoded_ / kWordGroup, entry);
  }
  return kDecoded;
}

int32_t IndexDecompressorT::ReadFirstWordHit(uint32_t* record, uint32_t* word) {
  uint32_t opensRecord;
  if (!Read(reader_.ReadBit(&opensRecord))) return failure_;
  uint32_t base = previousWord_;
  if (!opensRecord) {
    // The whole group, its 4th hit included, stays in the previous hit's record.
    if (previousRecord_ == 0 || (groupHasSkip_ && pendingRecord_ != previousRecord_)) {
      return Fail(IX_ERR_COMPRESSION);
    }
    *record = previousRecord_;
    hitsLeftInRecord_ = groupWritten_;
  } else {
    // The record is coded plus one, so that staying in the previous record codes 1.
    uint32_t delta = 0, count = 0;
    if (!Read(reader_.ReadDelta(&delta)) || !Advance(previousRecord_, delta - 1, record) ||
        !Read(reader_.ReadGamma(&count))) {
      return failure_;
    }
    if (*record == 0 || count > groupWritten_) return Fail(IX_ERR_COMPRESSION);
    if (*record != previousRecord_) base = 0;
    hitsLeftInRecord_ = count;
  }
  uint32_t delta = 0;
  if (!Read(reader_.ReadDelta(&delta)) || !Advance(base, delta, word)) return failure_;
  --hitsLeftInRecord_;
  groupPosition_ = 1;
  return kDecoded;
}

int32_t IndexDecompressorT::ReadLaterWordHit(uint32_t* record, uint32_t* word) {
  uint32_t delta = 0;
  if (hitsLeftInRecord_ > 0) {
    if (!Read(reader_.ReadDelta(&delta)) || !Advance(previousWord_, delta, word)) {
      return failure_;
    }
    *record = previousRecord_;
    --hitsLeftInRecord_;
  } else {
    uint32_t count;
    if (!Read(reader_.ReadDelta(&delta)) || !Advance(previousRecord_, delta, record) ||
        !Read(reader_.ReadGamma(&count)) || !Read(reader_.ReadDelta(word))) {
      return failure_;
    }
    if (count > groupWritten_ - groupPosition_) return Fail(IX_ERR_COMPRESSION);
    hitsLeftInRecord_ = count - 1;
  }
  ++groupPosition_;
  return kDecoded;
}

int32_t IndexDecompressorT::TakePendingWordHit(uint32_t* record, uint32_t* word) {
  if (!SkipPassed() || !Precedes(previousRecord_, previousWord_, pendingRecord_, pendingWord_)) {
    return Fail(IX_ERR_COMPRESSION);
  }
  *record = pendingRecord_;
  *word = pendingWord_;
  groupPosition_ = kWordGroup;
  return kDecoded;
}

void IndexDecompressorT::DeliverWordHit(uint32_t record, uint32_t word, HitT* hit) {
  ++decoded_;
  previousRecord_ = record;
  previousWord_ = word;
  FillHit(hit, record, word, 1);
}

// Record tables: the codes 1, the group size and the level width, then groups of records,
// each the bit length of its records' codes followed, per record, by the gamma code of its
// word count and its norm level in level-width bits.

int32_t IndexDecompressorT::ReadRecordTableEntry(uint32_t* wordCount, float* norm) {
  if (failure_) return failure_;
  if (decoded_ == total_) return kExhausted;
  if (decoded_ == 0) {
    const int32_t status = ReadRecordTableHeader();
    if (status < 0) return status;
  }
  if (groupPosition_ == tableGroupSize_) {
    if (!Read(reader_.ReadDelta(&skipLength_))) return failure_;
    groupStartBits_ = reader_.BitsRead();
    groupPosition_ = 0;
  }
  uint32_t count, level;
  if (!Read(reader_.ReadGamma(&count)) || !Read(reader_.ReadBits(levelWidth_, &level))) {
    return failure_;
  }
  ++decoded_;
  ++groupPosition_;
  if ((groupPosition_ == tableGroupSize_ || decoded_ == total_) && !SkipPassed()) {
    return Fail(IX_ERR_COMPRESSION);
  }
  *wordCount = count;
  *norm = smallestNorm_ * std::pow(levelBase_, static_cast<float>(level) + 0.5f);
  return kDecoded;
}

int32_t IndexDecompressorT::ReadRecordTableHeader() {
  uint32_t format;
  if (!Read(reader_.ReadGamma(&format)) || !Read(reader_.ReadGamma(&tableGroupSize_)) ||
      !Read(reader_.ReadGamma(&levelWidth_))) {
    return failure_;
  }
  if (levelWidth_ > 32) return Fail(IX_ERR_COMPRESSION);
  groupPosition_ = tableGroupSize_;
  return kDecoded;
}

}  // namespace tessel
