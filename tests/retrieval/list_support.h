// Posting lists for the decoder tests: random lists made from a fixed seed, their encoding
// with the engine's list encoder into inline bytes or a posting area file, and a plain model
// of what decoding them must give, step by step.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "indexing/posting_list_encoder.h"
#include "retrieval/bit_instructions.h"
#include "retrieval/hit.h"
#include "retrieval/query_vector_base.h"
#include "retrieval/term_info.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel_test {

// The group decoders are built twice, for the baseline processor and for one with bmi2 and
// lzcnt, and can be turned off so that every group is decoded code by code: while this
// lives, the decoding it names is used.
enum class Decoding { kBitInstructions, kBaseline, kCodeByCode };

class DecodingBuild {
 public:
  explicit DecodingBuild(Decoding decoding) {
    tessel::ForceBaselineDecoding(decoding == Decoding::kBaseline);
    tessel::ForceCodeByCodeDecoding(decoding == Decoding::kCodeByCode);
  }
  ~DecodingBuild() {
    tessel::ForceBaselineDecoding(false);
    tessel::ForceCodeByCodeDecoding(false);
  }
  DecodingBuild(const DecodingBuild&) = delete;
  DecodingBuild& operator=(const DecodingBuild&) = delete;
};

// The two builds of the group decoders, each to be checked against code by code.
constexpr Decoding kGroupBuilds[] = {Decoding::kBitInstructions, Decoding::kBaseline};

// One entry of a list: value is the weight in IDF_MODE, the word position in WORD_MODE and 1
// in RECORD_MODE.
struct Entry {
  uint32_t record;
  uint32_t value;
};
using List = std::vector<Entry>;

inline uint32_t RecordsOf(const List& list) {
  uint32_t records = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == 0 || list[i].record != list[i - 1].record) ++records;
  }
  return records;
}

// Mostly small steps, some large, a few very large, as real lists have.
inline uint32_t RandomStep(std::mt19937& rng) {
  const uint32_t kind = rng() % 100;
  if (kind < 70) return 1 + rng() % 3;
  if (kind < 95) return 1 + rng() % 1000;
  return 1 + rng() % (1u << 20);
}

inline List RandomList(std::mt19937& rng, uint32_t mode, uint32_t entries) {
  List list;
  uint32_t record = 0;
  while (list.size() < entries) {
    record += RandomStep(rng);
    if (mode != WORD_MODE) {
      const uint32_t weight =
          mode == IDF_MODE ? (rng() % 8 == 0 ? 1 + rng() % 100000 : 1 + rng() % 4) : 1;
      list.push_back({record, weight});
      continue;
    }
    const uint32_t hits = rng() % 10 == 0 ? 1 + rng() % 40 : 1 + rng() % 5;
    uint32_t word = 0;
    for (uint32_t i = 0; i < hits && list.size() < entries; ++i) {
      word += RandomStep(rng);
      list.push_back({record, word});
    }
  }
  return list;
}

// A list and the info of its encoding.
struct EncodedList {
  List list;
  tessel::TermInfoT info;
};

// Lists encoded one after another into a posting area file, or kept inline when short enough.
// The file is made in dir and read back through FileClassT once every list is in.
class EncodedLists {
 public:
  explicit EncodedLists(const std::string& path)
      : area_(std::make_unique<tessel::FileClassT>(path.c_str())) {
    EXPECT_EQ(area_->Open(tessel::FileClassT::kCreate), 1);
  }

  // Encodes list in mode; a list that fits inline stays inline unless toFile.
  tessel::TermInfoT Add(uint32_t mode, const List& list, bool toFile = false) {
    encoder_.Begin(mode, area_.get());
    for (const Entry& e : list) EXPECT_TRUE(encoder_.Add(e.record, e.value));
    EXPECT_TRUE(encoder_.Finish());
    tessel::TermInfoT info;
    info.mode = mode;
    info.records = RecordsOf(list);
    info.hits = static_cast<uint32_t>(list.size());
    info.entries = mode == WORD_MODE ? info.hits : info.records;
    EXPECT_EQ(encoder_.Entries(), info.entries);
    if (!encoder_.InPostingArea() && toFile) {
      EXPECT_TRUE(encoder_.MoveToPostingArea());
    }
    if (encoder_.InPostingArea() || toFile) {
      info.inFile = 1;
      info.fileOffset = encoder_.StartOffset();
      info.fileEnd = encoder_.StartOffset() + encoder_.Length();
    } else {
      const uint8_t* bytes = encoder_.InlineBytes();
      inline_.emplace_back(bytes, bytes + encoder_.Length());
      info.inlineData = inline_.back().data();
      info.inlineLength = encoder_.Length();
    }
    return info;
  }

  // The bytes of a list, wherever it lies.
  std::vector<uint8_t> Bytes(const tessel::TermInfoT& info) {
    if (!info.inFile) return {info.inlineData, info.inlineData + info.inlineLength};
    std::vector<uint8_t> bytes(info.fileEnd - info.fileOffset);
    EXPECT_EQ(area_->Flush(), 1);
    EXPECT_EQ(area_->Seek(info.fileOffset), 1);
    EXPECT_EQ(area_->Read(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(area_->SeekEnd(), 1);
    return bytes;
  }

  // Pads the file with filler bytes up to position.
  void PadTo(uint32_t position) {
    while (area_->Tell() < position) EXPECT_EQ(area_->WriteByte(0x5A), 1);
  }

  // The file to decode from; no list may be added afterwards.
  tessel::FileClassT* File() {
    EXPECT_EQ(area_->Flush(), 1);
    return area_.get();
  }

 private:
  std::unique_ptr<tessel::FileClassT> area_;
  tessel::PostingListEncoder encoder_;
  std::deque<std::vector<uint8_t>> inline_;
};

inline tessel::HitT HitOf(uint32_t mode, const Entry& e) {
  tessel::HitT hit;
  hit.record = e.record;
  hit.word = mode == WORD_MODE ? e.value : 1;
  hit.weight = mode == IDF_MODE ? e.value : 1;
  return hit;
}

// What a decoder must answer for a list: 1 with the entry, 5 past the end.
class ListModel {
 public:
  ListModel(uint32_t mode, const List& list) : mode_(mode), list_(list) {}

  int32_t Next(tessel::HitT* hit) {
    if (next_ == list_.size()) return 5;
    *hit = HitOf(mode_, list_[next_++]);
    return 1;
  }

  int32_t SkipTo(tessel::HitT* hit, uint32_t record, uint32_t word) {
    if (next_ == list_.size()) return 5;
    if (mode_ == WORD_MODE) {
      while (next_ < list_.size() && !tessel::AtOrAfter(*hit, record, word)) Next(hit);
      return 1;
    }
    // Record lists move on at least once and stop on the last entry at worst.
    const Entry* e;
    do {
      e = &list_[next_++];
    } while (e->record < record && next_ < list_.size());
    hit->record = e->record;
    hit->weight = HitOf(mode_, *e).weight;
    return 1;
  }

 private:
  uint32_t mode_;
  const List& list_;
  size_t next_ = 0;
};

inline void ExpectSameHit(const tessel::HitT& actual, const tessel::HitT& expected) {
  EXPECT_EQ(actual.record, expected.record);
  EXPECT_EQ(actual.word, expected.word);
  EXPECT_EQ(actual.weight, expected.weight);
  EXPECT_EQ(actual.count, expected.count);
  EXPECT_EQ(actual.flagA, expected.flagA);
  EXPECT_EQ(actual.flagB, expected.flagB);
}

// The cursor of a word-level term vector over a plain list: Next steps one hit; SkipTo answers
// the end on the last hit, stays on a hit at or after the target, else moves to the first hit
// that reaches the target or, when none does, to the last hit.
class WordCursorModel {
 public:
  explicit WordCursorModel(const List& list) : list_(list) {}
  int32_t Next() {
    if (at_ + 1 == list_.size()) return IX_END_OF_VECTOR;
    ++at_;
    return IX_OK;
  }
  int32_t SkipTo(uint32_t record, uint32_t word) {
    if (at_ + 1 == list_.size()) return IX_END_OF_VECTOR;
    while (at_ + 1 < list_.size() && !Reaches(list_[at_], record, word)) ++at_;
    return IX_OK;
  }
  tessel::HitT Current() const { return HitOf(WORD_MODE, list_[at_]); }

 private:
  static bool Reaches(const Entry& e, uint32_t record, uint32_t word) {
    return e.record > record || (e.record == record && e.value >= word);
  }
  const List& list_;
  size_t at_ = 0;
};

// Steps vector and the model of its list side by side at random, and expects every answer and
// hit to be the model's: Next, skips to targets near and far and beyond the last record, and,
// with runs, the whole run ahead taken at once.
inline void WalkBesideTheModel(tessel::QueryVectorBaseT* vector, const List& list,
                               std::mt19937& rng, bool runs) {
  WordCursorModel model(list);
  const uint32_t last = list.back().record;
  for (size_t step = 0; step < list.size() + 2; ++step) {
    const tessel::HitT at = vector->Current();
    int32_t got, want;
    const uint32_t choice = rng() % 4;
    if (choice == 0) {
      got = vector->Next();
      want = model.Next();
    } else if (runs && choice == 1) {
      const size_t run = vector->Run().size();
      got = vector->Advance(run);
      want = IX_OK;
      for (size_t n = 0; n < run && want == IX_OK; ++n) want = model.Next();
    } else {
      const uint32_t kind = rng() % 8;
      uint32_t record = at.record + (kind < 4 ? 0 : rng() % 3);
      uint32_t word = at.word + rng() % 12;
      if (kind == 6) record = at.record + rng() % (1u << 12);
      if (kind == 7) record = last + 1;
      got = vector->SkipTo(record, word);
      want = model.SkipTo(record, word);
    }
    ASSERT_EQ(got, want) << "step " << step;
    ExpectSameHit(vector->Current(), model.Current());
    if (got == IX_END_OF_VECTOR) break;
  }
}

}  // namespace tessel_test
