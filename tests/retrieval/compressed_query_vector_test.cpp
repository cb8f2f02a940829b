#include "retrieval/compressed_query_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "list_support.h"
#include "retrieval/word_group_table.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::Decoding;
using tessel_test::DecodingBuild;
using tessel_test::EncodedLists;
using tessel_test::ExpectSameHit;
using tessel_test::HitOf;
using tessel_test::List;
using tessel_test::RandomList;
using tessel_test::ScratchDir;
using tessel_test::WordCursorModel;

// Word lists whose length is a multiple of the group size end in a full group that SkipTo
// decodes whole; the others in a short one it steps through. The vectors of a list share a
// group table that the earlier rounds filled as far as they read (or as far as its budget
// allowed), and jump with it.
TEST(TermVectors, WordListSkipsMatchTheCursorModel) {
  std::mt19937 rng(12);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  std::vector<tessel_test::EncodedList> items;
  for (uint32_t length : {1u, 3u, 4u, 5u, 8u, 12u, 13u, 16u, 61u, 64u, 400u}) {
    for (int copy = 0; copy < 3; ++copy) {
      List list = RandomList(rng, WORD_MODE, length);
      items.push_back({list, lists.Add(WORD_MODE, list, copy == 0)});
    }
  }
  FileClassT* file = lists.File();
  for (const tessel_test::EncodedList& item : items) {
    for (Decoding decoding : tessel_test::kGroupBuilds) {
      SCOPED_TRACE(testing::Message() << item.list.size() << " hits"
                                      << (decoding == Decoding::kBaseline ? ", baseline" : ""));
      DecodingBuild build(decoding);
      WordGroupTableT::Budget ample{1u << 20};
      WordGroupTableT::Budget small{5 * sizeof(WordGroupTableT::Entry)};
      WordGroupTableT tables[] = {WordGroupTableT(&ample), WordGroupTableT(&small)};
      for (int round = 0; round < 9; ++round) {
        int32_t status;
        std::unique_ptr<CompressedQueryVectorT> vector = CompressedQueryVectorT::Create(
            file, item.info, &status, round % 3 == 2 ? nullptr : &tables[round % 3]);
        ASSERT_NE(vector, nullptr) << status;
        tessel_test::WalkBesideTheModel(vector.get(), item.list, rng, false);
      }
    }
  }
}

bool Before(const HitPositionT& a, const HitPositionT& b) {
  return a.record < b.record || (a.record == b.record && a.word < b.word);
}

// Probe over the cursor model: the model skips to each target it stands before; a target it
// then stands on is found; once the list ends before a target, it and those after are not.
int32_t ModelProbe(WordCursorModel* model, const std::vector<HitPositionT>& targets,
                   std::vector<HitT>* found) {
  found->assign(targets.size(), HitT{});
  for (size_t i = 0; i < targets.size(); ++i) {
    const HitPositionT& t = targets[i];
    if (!AtOrAfter(model->Current(), t.record, t.word) &&
        (model->SkipTo(t.record, t.word) != IX_OK ||
         !AtOrAfter(model->Current(), t.record, t.word))) {
      for (size_t rest = i; rest < targets.size(); ++rest) (*found)[rest].record = 0;
      return IX_END_OF_VECTOR;
    }
    const HitT hit = model->Current();
    (*found)[i] = hit;
    if (hit.record != t.record || hit.word != t.word) (*found)[i].record = 0;
  }
  return IX_OK;
}

// Ascending targets from the hit at on: hits of the list ahead (some close together, some
// far apart), positions between them, and now and then a record far ahead or beyond the end.
std::vector<HitPositionT> ProbeTargets(std::mt19937& rng, const List& list, const HitT& at) {
  std::vector<HitPositionT> targets;
  HitPositionT last{at.record, at.word > 0 ? at.word - 1 : 0};
  size_t next = 0;
  const size_t count = 1 + rng() % 64;
  while (targets.size() < count) {
    while (next < list.size() && !Before(last, {list[next].record, list[next].value})) ++next;
    const uint32_t kind = rng() % 8;
    HitPositionT t{last.record, last.word + 1 + static_cast<uint32_t>(rng() % 6)};
    if (kind < 4 && next < list.size()) {
      next += rng() % (kind == 0 ? 40 : 3);
      if (next >= list.size()) next = list.size() - 1;
      t = {list[next].record, list[next].value};
    } else if (kind == 4) {
      t = {last.record + 1 + static_cast<uint32_t>(rng() % 4096), static_cast<uint32_t>(rng() % 8)};
    } else if (kind == 5) {
      t = {last.record + 1, 1};
    }
    if (!Before(last, t)) continue;
    targets.push_back(t);
    last = t;
  }
  return targets;
}

// Probes answer as the cursor model does and leave the cursor where it leaves its own,
// between steps and skips, in every build, with a group table filled by the earlier rounds
// (one whose budget runs out, one let go of midway, or none); the longest list takes more
// than the decoder's buffer, so that probes read on from refills and jump beyond the bytes
// buffered.
TEST(TermVectors, WordListProbesMatchTheCursorModel) {
  std::mt19937 rng(27);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  for (uint32_t length : {1u, 4u, 5u, 13u, 64u, 401u, 6000u}) {
    const List list = RandomList(rng, WORD_MODE, length);
    const TermInfoT info = lists.Add(WORD_MODE, list, length > 4);
    for (Decoding decoding : {Decoding::kBitInstructions, Decoding::kBaseline,
                              Decoding::kCodeByCode}) {
      SCOPED_TRACE(testing::Message() << length << " hits, build " << static_cast<int>(decoding));
      DecodingBuild build(decoding);
      WordGroupTableT::Budget ample{1u << 20};
      WordGroupTableT::Budget small{40 * sizeof(WordGroupTableT::Entry)};
      WordGroupTableT tables[] = {WordGroupTableT(&ample), WordGroupTableT(&small)};
      for (int round = 0; round < 6; ++round) {
        int32_t status;
        std::unique_ptr<CompressedQueryVectorT> vector = CompressedQueryVectorT::Create(
            lists.File(), info, &status, round % 3 == 2 ? nullptr : &tables[round % 3]);
        ASSERT_NE(vector, nullptr) << status;
        WordCursorModel model(list);
        for (int step = 0; step < 200; ++step) {
          SCOPED_TRACE(testing::Message() << "round " << round << ", step " << step);
          // A vector let go of its table mid-walk reads on as before.
          if (round == 1 && step == 50) vector->WalkInOrder();
          const HitT at = vector->Current();
          int32_t got, want;
          const uint32_t kind = rng() % 8;
          if (kind == 0) {
            got = vector->Next();
            want = model.Next();
          } else if (kind == 1) {
            const uint32_t record = at.record + rng() % 2;
            const uint32_t word = at.word + rng() % 12;
            got = vector->SkipTo(record, word);
            want = model.SkipTo(record, word);
          } else {
            const std::vector<HitPositionT> targets = ProbeTargets(rng, list, at);
            std::vector<HitT> found(targets.size());
            std::vector<HitT> expected;
            got = vector->Probe(targets.data(), static_cast<uint32_t>(targets.size()),
                                found.data());
            want = ModelProbe(&model, targets, &expected);
            for (size_t i = 0; i < targets.size(); ++i) {
              ASSERT_EQ(found[i].record, expected[i].record) << "target " << i;
              if (expected[i].record != 0) ExpectSameHit(found[i], expected[i]);
            }
          }
          ASSERT_EQ(got, want);
          ExpectSameHit(vector->Current(), model.Current());
          if (got == IX_END_OF_VECTOR) break;
        }
      }
    }
  }
}

// A word list of length random hits in a file of its own, every single bit of it flipped in
// turn (and last intact), walked twice by each build: a first walk notes the groups into a
// table, a second jumps with it, each walk's steps made and recorded by
// round(vector, list, targets, &steps). What each build records is what decoding code by code
// records.
template <typename Round>
void ExpectFlippedListsWalkAsCodeByCode(std::mt19937& rng, const ScratchDir& dir,
                                        uint32_t length, Round round) {
  const List list = RandomList(rng, WORD_MODE, length);
  std::vector<uint8_t> bytes;
  {
    EncodedLists lists(dir.File("area"));
    bytes = lists.Bytes(lists.Add(WORD_MODE, list, true));
  }
  for (uint32_t bit = 0; bit <= bytes.size() * 8; ++bit) {
    std::vector<uint8_t> flipped = bytes;
    if (bit < bytes.size() * 8) flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    FileClassT file(dir.File("flipped").c_str());
    ASSERT_EQ(file.Open(FileClassT::kCreate), 1);
    ASSERT_EQ(file.Write(flipped.data(), static_cast<uint32_t>(flipped.size())), 1);
    ASSERT_EQ(file.Flush(), 1);
    TermInfoT info;
    info.mode = WORD_MODE;
    info.records = tessel_test::RecordsOf(list);
    info.hits = info.entries = static_cast<uint32_t>(list.size());
    info.inFile = 1;
    info.fileEnd = static_cast<uint32_t>(flipped.size());
    const auto walk = [&](Decoding decoding) {
      DecodingBuild build(decoding);
      WordGroupTableT::Budget budget{1u << 20};
      WordGroupTableT table(&budget);
      std::mt19937 targets(bit);
      std::vector<int32_t> steps;
      for (int pass = 0; pass < 2; ++pass) {
        int32_t status;
        std::unique_ptr<CompressedQueryVectorT> vector =
            CompressedQueryVectorT::Create(&file, info, &status, &table);
        // A list whose first hits cannot be decoded makes no vector.
        if (vector == nullptr) {
          steps.push_back(status);
          return steps;
        }
        round(vector.get(), list, targets, &steps);
      }
      return steps;
    };
    const std::vector<int32_t> expected = walk(Decoding::kCodeByCode);
    for (Decoding decoding : tessel_test::kGroupBuilds) {
      ASSERT_EQ(walk(decoding), expected)
          << "bit " << bit << (decoding == Decoding::kBaseline ? ", baseline" : "");
    }
  }
}

// The status and the hit the cursor stands on after a step.
void Record(const CompressedQueryVectorT& vector, int32_t status, std::vector<int32_t>* steps) {
  const HitT now = vector.Current();
  steps->insert(steps->end(),
                {status, static_cast<int32_t>(now.record), static_cast<int32_t>(now.word)});
}

// Skips of a term vector over a word list in a file with a bit flipped: the hits and statuses
// of both builds are those of decoding code by code.
TEST(TermVectors, FlippedWordListsSkipAsCodeByCode) {
  std::mt19937 rng(14);
  ScratchDir dir;
  for (uint32_t length : {12u, 61u, 400u}) {
    SCOPED_TRACE(testing::Message() << length << " hits");
    ExpectFlippedListsWalkAsCodeByCode(
        rng, dir, length,
        [](CompressedQueryVectorT* vector, const List& list, std::mt19937& targets,
           std::vector<int32_t>* steps) {
          for (size_t step = 0; step < list.size() + 2; ++step) {
            const HitT at = vector->Current();
            const uint32_t kind = targets() % 4;
            const uint32_t record = at.record + (kind == 3 ? targets() % 4096 : kind);
            const int32_t status = vector->SkipTo(record, targets() % 16);
            Record(*vector, status, steps);
            if (status != IX_OK) break;
          }
        });
  }
}

// Probes of a word list in a file with a bit flipped: what each build finds, its statuses and
// where its cursor stays are those of decoding code by code.
TEST(TermVectors, FlippedWordListsProbeAsCodeByCode) {
  std::mt19937 rng(15);
  ScratchDir dir;
  for (uint32_t length : {13u, 400u}) {
    SCOPED_TRACE(testing::Message() << length << " hits");
    ExpectFlippedListsWalkAsCodeByCode(
        rng, dir, length,
        [](CompressedQueryVectorT* vector, const List& list, std::mt19937& targets,
           std::vector<int32_t>* steps) {
          int32_t status;
          do {
            const std::vector<HitPositionT> probes =
                ProbeTargets(targets, list, vector->Current());
            std::vector<HitT> found(probes.size());
            status = vector->Probe(probes.data(), static_cast<uint32_t>(probes.size()),
                                   found.data());
            for (const HitT& hit : found) steps->push_back(static_cast<int32_t>(hit.record));
            Record(*vector, status, steps);
          } while (status == IX_OK);
        });
  }
}

// A word list in the file walked by Next alone, whose blocks grow to many groups decoded at
// once, notes every group into a table where and after which hit it starts, as decoding code by
// code does; a later vector's skips with that table land where the model says.
TEST(TermVectors, SteppingNotesTheGroupsAsCodeByCode) {
  std::mt19937 rng(21);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  for (uint32_t length : {64u, 401u, 1000u}) {
    SCOPED_TRACE(testing::Message() << length << " hits");
    const List list = RandomList(rng, WORD_MODE, length);
    const TermInfoT info = lists.Add(WORD_MODE, list, true);
    const auto noted = [&](Decoding decoding) {
      DecodingBuild build(decoding);
      WordGroupTableT::Budget budget{1u << 20};
      WordGroupTableT table(&budget);
      int32_t status;
      std::unique_ptr<CompressedQueryVectorT> vector =
          CompressedQueryVectorT::Create(lists.File(), info, &status, &table);
      EXPECT_NE(vector, nullptr) << status;
      if (vector == nullptr) return std::vector<WordGroupTableT::Entry>();
      while (vector->Next() == IX_OK) {
      }
      std::vector<WordGroupTableT::Entry> entries;
      for (uint32_t e = 0; e < table.Entries(); ++e) entries.push_back(table.At(e));

      WordCursorModel model(list);
      vector = CompressedQueryVectorT::Create(lists.File(), info, &status, &table);
      EXPECT_NE(vector, nullptr) << status;
      if (vector == nullptr) return entries;
      for (size_t at = rng() % 8; at < list.size(); at += 1 + rng() % 64) {
        const uint32_t record = list[at].record;
        const uint32_t word = list[at].value + rng() % 2;
        EXPECT_EQ(vector->SkipTo(record, word), model.SkipTo(record, word)) << "hit " << at;
        ExpectSameHit(vector->Current(), model.Current());
      }
      return entries;
    };
    const std::vector<WordGroupTableT::Entry> expected = noted(Decoding::kCodeByCode);
    EXPECT_EQ(expected.size(), (length / 4 + 1) / WordGroupTableT::kStride);
    for (Decoding decoding : tessel_test::kGroupBuilds) {
      SCOPED_TRACE(decoding == Decoding::kBaseline ? "baseline" : "bmi2 and lzcnt");
      const std::vector<WordGroupTableT::Entry> entries = noted(decoding);
      ASSERT_EQ(entries.size(), expected.size());
      for (size_t e = 0; e < entries.size(); ++e) {
        EXPECT_EQ(entries[e].startBits, expected[e].startBits) << "entry " << e;
        EXPECT_EQ(entries[e].previousRecord, expected[e].previousRecord) << "entry " << e;
        EXPECT_EQ(entries[e].previousWord, expected[e].previousWord) << "entry " << e;
      }
    }
  }
}

// A table noting every kStride-th group: entries 0 to 3 for groups 0, kStride, 2 kStride and
// 3 kStride, after the hits (0, 0), (1, 20), (2, 5) and (3, 1). The last entry from a start
// whose previous hit precedes the target, or the start.
TEST(WordGroupTable, FindsTheLastEntryBeforeTheTarget) {
  constexpr uint32_t kStride = WordGroupTableT::kStride;
  WordGroupTableT::Budget budget{1u << 10};
  WordGroupTableT table(&budget);
  const uint32_t previous[][2] = {{0, 0}, {1, 20}, {2, 5}, {3, 1}};
  for (uint32_t g = 0; g < 4 * kStride; ++g) {
    const uint32_t e = g / kStride;
    table.Note(g, {100u * g, previous[e][0], previous[e][1]});
  }
  // Out of order and repeated groups are not noted.
  table.Note(6 * kStride, {600, 9, 9});
  table.Note(2 * kStride, {999, 9, 9});
  ASSERT_EQ(table.Entries(), 4u);
  EXPECT_EQ(table.At(2).startBits, 200u * kStride);
  struct Case {
    uint32_t from, record, word, expected;
  };
  const Case cases[] = {{0, 1, 1, 0}, {0, 1, 20, 0}, {0, 1, 21, 1}, {0, 2, 6, 2},
                        {0, 3, 1, 2}, {0, 9, 9, 3},  {2, 1, 1, 2},  {1, 3, 1, 2},
                        {3, 9, 9, 3}, {1, 2, 5, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(table.LastBefore(c.from, c.record, c.word), c.expected)
        << c.from << " " << c.record << " " << c.word;
  }
}

TEST(WordGroupTable, StopsGrowingWhenTheBudgetIsSpent) {
  WordGroupTableT::Budget budget{3 * sizeof(WordGroupTableT::Entry)};
  WordGroupTableT table(&budget);
  for (uint32_t g = 0; g < 20; ++g) table.Note(g, {g, 1, g + 1});
  EXPECT_EQ(table.Entries(), 3u);
  EXPECT_EQ(budget.bytesLeft, 0u);
  EXPECT_EQ(table.LastBefore(0, 5, 5), 2u);
}

// A table that knows its list's length takes the room of all its entries with the first one,
// as far as the budget allows, and no more after it. A list of 10 entries' worth of full
// groups and a short group.
TEST(WordGroupTable, TakesTheRoomOfItsListAtOnce) {
  constexpr uint32_t kEntryBytes = sizeof(WordGroupTableT::Entry);
  constexpr uint32_t kGroups = 10 * WordGroupTableT::kStride;
  constexpr uint32_t kHits = kGroups * WordGroupTableT::kGroupHits + 3;
  struct Case {
    uint64_t budget, entries, left;
  };
  const Case cases[] = {{100 * kEntryBytes, 10, 90 * kEntryBytes},
                        {3 * kEntryBytes + 1, 3, 1}};
  for (const Case& c : cases) {
    WordGroupTableT::Budget budget{c.budget};
    WordGroupTableT table(&budget, kHits);
    table.Note(0, {0, 0, 0});
    EXPECT_EQ(budget.bytesLeft, c.left) << c.budget;
    for (uint32_t g = 1; g < kGroups; ++g) table.Note(g, {g, 1, g});
    EXPECT_EQ(table.Entries(), c.entries) << c.budget;
    EXPECT_EQ(budget.bytesLeft, c.left) << c.budget;
  }
}

}  // namespace
}  // namespace tessel
