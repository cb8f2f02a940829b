#include "retrieval/compressed_query_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "list_support.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::EncodedLists;
using tessel_test::ExpectSameHit;
using tessel_test::HitOf;
using tessel_test::List;
using tessel_test::RandomList;
using tessel_test::ScratchDir;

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
  HitT Current() const { return HitOf(WORD_MODE, list_[at_]); }

 private:
  static bool Reaches(const tessel_test::Entry& e, uint32_t record, uint32_t word) {
    return e.record > record || (e.record == record && e.value >= word);
  }
  const List& list_;
  size_t at_ = 0;
};

// Word lists whose length is a multiple of the group size end in a full group that SkipTo
// decodes whole; the others in a short one it steps through.
TEST(TermVectors, WordListSkipsMatchTheCursorModel) {
  std::mt19937 rng(12);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  struct Item {
    List list;
    TermInfoT info;
  };
  std::vector<Item> items;
  for (uint32_t length : {1u, 3u, 4u, 5u, 8u, 12u, 13u, 16u, 61u, 64u, 400u}) {
    for (int copy = 0; copy < 3; ++copy) {
      List list = RandomList(rng, WORD_MODE, length);
      items.push_back({list, lists.Add(WORD_MODE, list, copy == 0)});
    }
  }
  FileClassT* file = lists.File();
  for (const Item& item : items) {
    SCOPED_TRACE(testing::Message() << item.list.size() << " hits");
    for (int round = 0; round < 6; ++round) {
      int32_t status;
      std::unique_ptr<CompressedQueryVectorT> vector =
          CompressedQueryVectorT::Create(file, item.info, &status);
      ASSERT_NE(vector, nullptr) << status;
      WordCursorModel model(item.list);
      const uint32_t last = item.list.back().record;
      for (size_t step = 0; step < item.list.size() + 2; ++step) {
        const HitT at = vector->Current();
        int32_t got, want;
        if (rng() % 4 == 0) {
          got = vector->Next();
          want = model.Next();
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
  }
}

}  // namespace
}  // namespace tessel
