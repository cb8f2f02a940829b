// Tests of the dictionary reader over trees made by the B-tree writer: search, steps, ordinals
// on a small tree with chosen page boundaries; every key of large random trees of 0, 1 and 2+
// index levels; the dictionary without keys; and damaged trees, which must answer, never crash.
#include "dictionary/read_btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary_header.h"
#include "dictionary/write_btree.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"

namespace tessel {
namespace {

using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;

using Keys = std::vector<std::string>;

// What a segment puts before the dictionary header, between it and the pages, and after
// the count table, so that every offset of the header matters.
const std::string kLead = "segment-head:";
// These five bytes part the header from the pages, so a pages offset that merely skipped the
// header would point five bytes short of page 0.
const std::string kGap = "gap..";
const std::string kTrailer = "postings";

// The length goes into a single byte ahead of the key, so a key may have at most 255 bytes; a
// length of 256 would wrap to 0.
std::string KeyBytes(const std::string& key) {
  return std::string(1, static_cast<char>(key.size())) + key;
}

// The pointer leads into the string's own buffer, so it holds only while that string lives
// unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Unsigned byte order, the shorter key first on a common prefix.
bool KeyLess(const std::string& a, const std::string& b) {
  // Where char is signed, 0xC3 would compare as -61 and sort before 'z' (122). The casts make it
  // 195, which sorts after.
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
}

// A value that names its key's ordinal and varies in length.
std::string ValueOf(uint32_t ordinal) {
  // The ordinal goes in high byte first, followed by ordinal % 7 filler bytes, so lengths run from
  // 4 to 10. Ordinal 12 gives 00 00 00 0C and five filler bytes, nine in total.
  std::string value;
  for (int shift = 24; shift >= 0; shift -= 8) value += static_cast<char>(ordinal >> shift);
  return value + std::string(ordinal % 7, '\xA5');
}

// A cursor's key starts with its length byte, so the text begins one byte on. The bytes are
// copied, which lets callers keep the result after the cursor moves.
std::string KeyOf(const BTreeCursorT& cursor) {
  return std::string(reinterpret_cast<const char*>(cursor.Key() + 1), cursor.Key()[0]);
}

std::string ValueAt(const BTreeCursorT& cursor) {
  return std::string(reinterpret_cast<const char*>(cursor.Value() + 1), cursor.Value()[0]);
}

// Positions count from the start of the file, but the header's offsets are relative: pagesOffset
// to the header's first byte, countsOffset to the first page. Both methods add up these steps, so
// headerPosition must be set before they are called.
struct Built {
  std::string path;
  uint32_t headerPosition = 0;
  DictionaryHeaderT header;
  uint32_t PagesPosition() const { return headerPosition + header.pagesOffset; }
  uint32_t CountsPosition() const { return PagesPosition() + header.countsOffset; }
};

// Writes keys (sorted) with ValueOf(ordinal) values, starting a new leaf page before every
// key whose index is in breaks and whenever a page is full.
Built Build(const std::string& path, const Keys& keys, uint32_t pageSize,
            const std::set<size_t>& breaks = {}) {
  WriteBTreeT writer;
  EXPECT_EQ(writer.Init(pageSize), 1);
  for (size_t i = 0; i < keys.size(); ++i) {
    // The flush comes before the key is added, so a break at 3 ends the page that holds keys 0 to
    // 2 and key 3 opens the next one.
    if (breaks.count(i) != 0) {
      EXPECT_EQ(writer.FlushLeafPage(), 1);
    }
    const std::string key = KeyBytes(keys[i]);
    // Ordinals count from 1, so the key at index 0 gets ValueOf(1).
    const std::string value = ValueOf(static_cast<uint32_t>(i + 1));
    auto add = [&] {
      return writer.AddKey(Bytes(key), Bytes(value), static_cast<uint32_t>(value.size()));
    };
    // kPageFull means the key was not taken, so it has to be offered again once the page is
    // flushed. It gets one retry; a key that does not fit an empty page either fails the check
    // below.
    int added = add();
    if (added == WriteBTreeT::kPageFull) {
      EXPECT_EQ(writer.FlushLeafPage(), 1);
      added = add();
    }
    EXPECT_EQ(added, WriteBTreeT::kAdded) << i;
  }
  EXPECT_EQ(writer.Finish(), 1);
  // The pages are copied out after this release, so each build also checks that CopyToOutput can
  // do without the released buffers.
  writer.ReleaseBuffers();

  Built built;
  built.path = path;
  FileClassT out(path.c_str());
  EXPECT_EQ(out.Open(FileClassT::kCreate), 1);
  EXPECT_EQ(out.Write(kLead.data(), kLead.size()), 1);
  // Taken before the placeholder goes out, because the header starts here and a reader must be
  // placed here before Attach.
  built.headerPosition = out.Tell();
  // The placeholder keeps room for the header ahead of the pages, whose offsets depend on what is
  // written in between. WriteHeader fills that room in last, after the trailer, so it has to go
  // back to this place and not write at the end of the file.
  EXPECT_EQ(writer.WriteHeaderPlaceholder(&out), 1);
  EXPECT_EQ(out.Write(kGap.data(), kGap.size()), 1);
  EXPECT_EQ(writer.CopyToOutput(), 1);
  EXPECT_EQ(out.Write(kTrailer.data(), kTrailer.size()), 1);
  EXPECT_EQ(writer.WriteHeader(), 1);
  EXPECT_EQ(out.Close(), 1);
  // Taken after the pages are copied and the header is written, so that the offsets used by
  // PagesPosition and CountsPosition are the final ones.
  built.header = writer.Header();
  return built;
}

// A reader attached to a dictionary file, the way a segment reader holds it.
struct Opened {
  // The tree keeps using this file, so the file is declared first and is therefore destroyed last.
  // Both are held by pointer, so moving an Opened leaves the address that was given to Attach
  // valid.
  std::unique_ptr<FileClassT> file;
  std::unique_ptr<ReadBTreeT> tree;
  int attached = 0;
  int rootLoaded = 0;
};

// Reports failure through attached and rootLoaded and checks nothing itself, so tests of damaged
// files can call it too. If the file does not open or the seek fails, both stay 0, and tree is
// still a valid object.
Opened Open(const std::string& path, uint32_t headerPosition) {
  Opened opened;
  opened.file = std::make_unique<FileClassT>(path.c_str());
  opened.tree = std::make_unique<ReadBTreeT>(5);
  if (!opened.file->Open(FileClassT::kOpenExisting) || !opened.file->Seek(headerPosition)) {
    return opened;
  }
  // Attach reads the header from the file's current position, which is why the seek comes first.
  // The root can be loaded only once the header is accepted.
  opened.attached = opened.tree->Attach(opened.file.get());
  if (opened.attached) opened.rootLoaded = opened.tree->LoadRoot();
  return opened;
}

// For intact files: a failure to attach or load the root is reported here, so the tests that use
// it need not check again.
Opened Open(const Built& built) {
  Opened opened = Open(built.path, built.headerPosition);
  EXPECT_EQ(opened.attached, 1);
  EXPECT_EQ(opened.rootLoaded, 1);
  return opened;
}

// The temporary made by KeyBytes lives until the call returns, so the probe is valid during the
// search but not afterwards.
int Search(ReadBTreeT& tree, BTreeCursorT& cursor, const std::string& key) {
  return tree.Search(&cursor, Bytes(KeyBytes(key)));
}

// Five leaf pages of 3, 2, 3, 1 and 3 keys under one index page.
class SmallDictionaryTest : public ::testing::Test {
 protected:
  // The list must stay sorted and free of duplicates: the writer takes keys in this order, and
  // ExpectOn derives a key's ordinal from its place here.
  const Keys keys_ = {"cat", "catalog", "catch", "dog", "door", "egg",
                      "eggs", "emu",     "fig",   "gnu", "goat", "zebra"};
  // The members below are initialised in the order they are declared, and each needs the ones
  // before it. Destruction runs backwards, so the reader and its file are gone before the
  // directory is.
  ScratchDir dir_;
  // The breaks are indexes of keys that open a page: cat to catch, dog and door, egg to emu, fig
  // alone, then gnu to zebra.
  Built built_ = Build(dir_.File("small.dict"), keys_, 4096, {3, 5, 8, 9});
  Opened opened_ = Open(built_);
  ReadBTreeT& tree_ = *opened_.tree;

  // The cursor is on key and holds its value.
  void ExpectOn(const BTreeCursorT& cursor, const std::string& key) {
    ASSERT_TRUE(cursor.OnKey());
    EXPECT_EQ(KeyOf(cursor), key);
    // The expected value follows from the key's index plus one: fig is at index 8, so its value
    // must be ValueOf(9). This catches a cursor that shows the right key with a neighbour's value.
    const auto at = std::find(keys_.begin(), keys_.end(), key);
    ASSERT_NE(at, keys_.end());
    EXPECT_EQ(ValueAt(cursor), ValueOf(static_cast<uint32_t>(at - keys_.begin() + 1)));
  }
};

TEST_F(SmallDictionaryTest, HasFiveLeafPagesUnderOneIndexLevel) {
  EXPECT_EQ(built_.header.leafPages, 5u);
  EXPECT_EQ(built_.header.levels, 1u);
}

TEST_F(SmallDictionaryTest, SearchLandsOnTheKeyOrTheNextGreaterOne) {
  struct Case {
    std::string probe;
    int answer;
    std::optional<std::string> lands;  // none: after the last key
  };
  const Case cases[] = {
      {"", ReadBTreeT::kNotFound, "cat"},  // before the first key
      {"a", ReadBTreeT::kNotFound, "cat"},  // before the first key
      {"cat", ReadBTreeT::kFound, "cat"},
      {"cata", ReadBTreeT::kNotFound, "catalog"},
      {"catch", ReadBTreeT::kFound, "catch"},  // last key of a page
      {"cb", ReadBTreeT::kNotFound, "dog"},  // between leaf pages
      {"dog", ReadBTreeT::kFound, "dog"},  // first key of a page
      {"dz", ReadBTreeT::kNotFound, "egg"},  // between leaf pages
      {"egg", ReadBTreeT::kFound, "egg"},
      {"eggs", ReadBTreeT::kFound, "eggs"},
      {"emu", ReadBTreeT::kFound, "emu"},
      {"f", ReadBTreeT::kNotFound, "fig"},
      {"fig", ReadBTreeT::kFound, "fig"},  // a page of one key
      {"fog", ReadBTreeT::kNotFound, "gnu"},
      {"goat", ReadBTreeT::kFound, "goat"},
      {"zebra", ReadBTreeT::kFound, "zebra"},
      {"zz", ReadBTreeT::kNotFound, std::nullopt},  // after the last key
      {"\xC3\xA9", ReadBTreeT::kNotFound, std::nullopt},  // 0xC3 orders after 'z'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    // A fresh cursor for each probe keeps an earlier landing place from hiding a search that fails
    // to set its own.
    BTreeCursorT cursor;
    EXPECT_EQ(Search(tree_, cursor, c.probe), c.answer);
    if (c.lands) {
      ExpectOn(cursor, *c.lands);
    } else {
      // OnKey would be false for an unplaced cursor too, so the place itself is compared.
      EXPECT_EQ(cursor.place, BTreeCursorT::Place::kAfterLast);
    }
  }
}

TEST_F(SmallDictionaryTest, AfterTheLastKeyThereIsNoNextAndTheLastIsBefore) {
  BTreeCursorT cursor;
  ASSERT_EQ(Search(tree_, cursor, "zz"), ReadBTreeT::kNotFound);
  // The refused step must leave the cursor after the last key, since the step back that follows
  // has to land on zebra and not on goat.
  EXPECT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kNoNext);
  ASSERT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kMoved);
  ExpectOn(cursor, "zebra");
  // From the last key a forward step is refused without moving to the place after it. Otherwise
  // the next step back would answer zebra again instead of goat.
  EXPECT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kNoNext);
  ExpectOn(cursor, "zebra");
  ASSERT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kMoved);
  ExpectOn(cursor, "goat");
}

TEST_F(SmallDictionaryTest, StepsWalkEveryKeyAcrossPagesBothWays) {
  BTreeCursorT cursor;
  // A new cursor stands before the first key, so the first step forward lands on cat and the walk
  // needs no search to start.
  Keys forward;
  while (tree_.StepForward(&cursor) == ReadBTreeT::kMoved) forward.push_back(KeyOf(cursor));
  EXPECT_EQ(forward, keys_);
  ExpectOn(cursor, "zebra");

  // The forward walk ended on zebra, and a step back does not report the key it starts from, so
  // that key is put in by hand.
  Keys backward = {KeyOf(cursor)};
  int answer;
  while ((answer = tree_.StepBack(&cursor)) == ReadBTreeT::kMoved) {
    backward.push_back(KeyOf(cursor));
  }
  EXPECT_EQ(answer, ReadBTreeT::kNoPrevious);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, keys_);
  ExpectOn(cursor, "cat");
}

TEST_F(SmallDictionaryTest, StepBackFromAPageStartLandsOnThePreviousPageEnd) {
  struct Case {
    std::string from, lands;
  };
  // These are the first keys of pages two to five. Going back from gnu meets the page that holds
  // only fig, whose first entry is also its last; going back from fig leaves that page again.
  const Case cases[] = {{"dog", "catch"}, {"egg", "door"}, {"fig", "emu"}, {"gnu", "fig"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    BTreeCursorT cursor;
    ASSERT_EQ(Search(tree_, cursor, c.from), ReadBTreeT::kFound);
    EXPECT_EQ(cursor.index, 0u);
    ASSERT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kMoved);
    ExpectOn(cursor, c.lands);
    // The cursor is placed exactly: stepping forward again returns to the page start.
    ASSERT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kMoved);
    ExpectOn(cursor, c.from);
  }
}

TEST_F(SmallDictionaryTest, StepBackFromTheFirstKeyAnswersNoPrevious) {
  BTreeCursorT cursor;
  ASSERT_EQ(Search(tree_, cursor, "cat"), ReadBTreeT::kFound);
  EXPECT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kNoPrevious);
  ExpectOn(cursor, "cat");
  // An unplaced cursor already stands before the first key, so it gets the same answer as one on
  // cat.
  BTreeCursorT fresh;
  EXPECT_EQ(tree_.StepBack(&fresh), ReadBTreeT::kNoPrevious);
}

TEST_F(SmallDictionaryTest, SeekOrdinalCountsKeysFromOne) {
  struct Case {
    uint32_t ordinal;
    std::optional<std::string> lands;  // none: answers kFailed
  };
  // The order matters as much as the values: ordinals jump ahead, go back, repeat and follow
  // refused ones. With pages of 3, 2, 3, 1 and 3 keys, the first four hold 9, so ordinal 10 is the
  // first key of the fifth page, gnu.
  const Case cases[] = {{1, "cat"},     {12, "zebra"}, {13, std::nullopt}, {0, std::nullopt},
                        {3, "catch"},   {10, "gnu"},   {2, "catalog"},     {4, "dog"},
                        {4, "dog"},     {9, "fig"},    {100, std::nullopt}, {6, "egg"},
                        {12, "zebra"},  {11, "goat"},  {1, "cat"}};
  // One cursor serves all cases, so a seek that relied on where the cursor stood before, or on a
  // refused seek leaving it unchanged, would show up here.
  BTreeCursorT cursor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordinal);
    const int answer = tree_.SeekOrdinal(&cursor, c.ordinal);
    if (c.lands) {
      ASSERT_EQ(answer, ReadBTreeT::kMoved);
      ExpectOn(cursor, *c.lands);
    } else {
      EXPECT_EQ(answer, ReadBTreeT::kFailed);
    }
  }
}

TEST_F(SmallDictionaryTest, StepsContinueFromAnOrdinal) {
  BTreeCursorT cursor;
  // Ordinal 3 ends the first page and ordinal 6 opens the third, so both steps have to cross a
  // page. A seek must therefore leave enough in the cursor to find the neighbouring pages, not
  // just the key.
  ASSERT_EQ(tree_.SeekOrdinal(&cursor, 3), ReadBTreeT::kMoved);
  ASSERT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kMoved);
  ExpectOn(cursor, "dog");
  ASSERT_EQ(tree_.SeekOrdinal(&cursor, 6), ReadBTreeT::kMoved);
  ASSERT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kMoved);
  ExpectOn(cursor, "door");
}

TEST_F(SmallDictionaryTest, SearchNeedsTheRootAndAttachHappensOnce) {
  FileClassT file(built_.path.c_str());
  ASSERT_EQ(file.Open(FileClassT::kOpenExisting), 1);
  ASSERT_EQ(file.Seek(built_.headerPosition), 1);
  ReadBTreeT tree(5);
  ASSERT_EQ(tree.Attach(&file), 1);
  // The segment header goes on right after the dictionary header.
  EXPECT_EQ(file.Tell(), built_.headerPosition + kDictionaryHeaderSize);
  BTreeCursorT cursor;
  // Attach alone does not make the tree searchable: until LoadRoot succeeds, a search fails and
  // leaves the cursor off any key.
  EXPECT_EQ(Search(tree, cursor, "cat"), ReadBTreeT::kFailed);
  EXPECT_FALSE(cursor.OnKey());
  // With the file back at a good header, the refusal below can only come from the tree being
  // attached already. The LoadRoot after it shows that the refused call left the first attachment
  // intact.
  ASSERT_EQ(file.Seek(built_.headerPosition), 1);
  EXPECT_EQ(tree.Attach(&file), 0);
  ASSERT_EQ(tree.LoadRoot(), 1);
  EXPECT_EQ(Search(tree, cursor, "cat"), ReadBTreeT::kFound);
}

TEST_F(SmallDictionaryTest, EachReaderAddsItsBudgetToTheSharedCacheWhileAttached) {
  FileClassT& file = *opened_.file;
  // The first reader is attached already, so this limit includes its share.
  const uint32_t limit = file.PageLimit();
  {
    // Reads by the first reader move the position of the shared file, so it has to be set again
    // before another Attach.
    ASSERT_EQ(file.Seek(built_.headerPosition), 1);
    ReadBTreeT second(5);
    ASSERT_EQ(second.Attach(&file), 1);
    EXPECT_EQ(file.PageLimit(), limit + 5);
    ASSERT_EQ(second.LoadRoot(), 1);
    BTreeCursorT cursor;
    for (const std::string& key : keys_) ASSERT_EQ(Search(second, cursor, key), ReadBTreeT::kFound);
    EXPECT_LE(file.PagesHeld(), file.PageLimit());
  }
  // The second reader was destroyed at the end of the block above, and its 5 pages must have been
  // taken off the limit again.
  EXPECT_EQ(file.PageLimit(), limit);
  // The first reader still reads after the second one let its pages go.
  BTreeCursorT cursor;
  EXPECT_EQ(Search(tree_, cursor, "gnu"), ReadBTreeT::kFound);
}

TEST(ReadBTreeEdges, DictionaryWithoutKeysHasNoKeyAnywhere) {
  ScratchDir dir;
  const Built built = Build(dir.File("empty.dict"), {}, 4096);
  ASSERT_EQ(built.header.leafPages, 0u);
  ASSERT_EQ(built.header.rootPage, WriteBTreeT::kNoRoot);
  Opened opened = Open(built);
  ReadBTreeT& tree = *opened.tree;

  // The probes are the empty key, an ordinary one and one that starts with the highest byte.
  // Whichever side of the missing keys the search leaves the cursor on, steps both ways must be
  // refused.
  for (const std::string probe : {"", "a", "\xFF"}) {
    BTreeCursorT cursor;
    EXPECT_EQ(Search(tree, cursor, probe), ReadBTreeT::kNotFound);
    EXPECT_FALSE(cursor.OnKey());
    EXPECT_EQ(tree.StepForward(&cursor), ReadBTreeT::kNoNext);
    EXPECT_EQ(tree.StepBack(&cursor), ReadBTreeT::kNoPrevious);
  }
  BTreeCursorT fresh;
  EXPECT_EQ(tree.StepForward(&fresh), ReadBTreeT::kNoNext);
  EXPECT_EQ(tree.StepBack(&fresh), ReadBTreeT::kNoPrevious);
  for (uint32_t ordinal : {0u, 1u, 2u}) EXPECT_EQ(tree.SeekOrdinal(&fresh, ordinal), 0);
}

TEST(ReadBTreeEdges, EmptyKeyOpensASingleLeafDictionary) {
  ScratchDir dir;
  const Keys keys = {"", "a", "b"};
  const Built built = Build(dir.File("single.dict"), keys, 4096);
  ASSERT_EQ(built.header.levels, 0u);
  Opened opened = Open(built);
  ReadBTreeT& tree = *opened.tree;

  BTreeCursorT cursor;
  EXPECT_EQ(Search(tree, cursor, ""), ReadBTreeT::kFound);
  // The empty key is a real key with a length byte of 0, so the search has to answer kFound and
  // the steps must count it.
  EXPECT_EQ(KeyOf(cursor), "");
  EXPECT_EQ(tree.StepBack(&cursor), ReadBTreeT::kNoPrevious);
  ASSERT_EQ(tree.StepForward(&cursor), ReadBTreeT::kMoved);
  EXPECT_EQ(KeyOf(cursor), "a");
  // "a0" sorts after "a", which is its prefix, and before "b", so the search lands on "b".
  EXPECT_EQ(Search(tree, cursor, "a0"), ReadBTreeT::kNotFound);
  EXPECT_EQ(KeyOf(cursor), "b");
  ASSERT_EQ(tree.SeekOrdinal(&cursor, 1), ReadBTreeT::kMoved);
  EXPECT_EQ(KeyOf(cursor), "");
  EXPECT_EQ(ValueAt(cursor), ValueOf(1));
}

// Keys of every length from 0 to 255 over a few shared stems, with bytes of the whole range
// (0x00 and 0x80..0xFF included), sorted and without duplicates.
Keys RandomKeys(size_t count, uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so the same seed gives the same numbers
  // on every run.
  std::mt19937 random(seed);
  auto byte = [&](uint32_t below) { return static_cast<char>(random() % below); };
  Keys stems(24);
  for (std::string& stem : stems) {
    stem.resize(random() % 256);
    for (char& c : stem) c = byte(256);
  }
  // Built from single characters because a string literal would be cut at the zero byte when
  // converted.
  const std::string narrow = {'a', 'b', '\0', '\x80', '\xFF'};
  std::set<std::string, decltype(&KeyLess)> keys(&KeyLess);
  // The empty key sorts first, so index 0 is "" in every set made here. The damaged page tests
  // rely on this when they compute offsets in page 0.
  keys.insert("");
  // A repeated key does not make the set grow, so the loop counts distinct keys and not attempts.
  while (keys.size() < count) {
    const size_t length = random() % 256;
    // substr gives the whole stem when it is shorter than length, and the loop below fills the
    // rest. With a stem of 40 bytes, a length of 25 takes its first 25 bytes, and a length of 100
    // adds 60 more.
    std::string key = stems[random() % stems.size()].substr(0, length);
    // A narrow alphabet for the rest makes many keys share long prefixes.
    while (key.size() < length) {
      key += random() % 4 == 0 ? byte(256) : narrow[random() % narrow.size()];
    }
    keys.insert(key);
  }
  return Keys(keys.begin(), keys.end());
}

// The expected landing place, worked out from the sorted list: the first key not below the probe,
// or nothing when the probe is above the last key and the cursor must end after it.
std::optional<size_t> LowerBound(const Keys& keys, const std::string& probe) {
  const auto at = std::lower_bound(keys.begin(), keys.end(), probe, KeyLess);
  if (at == keys.end()) return std::nullopt;
  return static_cast<size_t>(at - keys.begin());
}

struct Shape {
  size_t keys;
  uint32_t pageSize;
  uint32_t levels;  // at least, for the deep shape
};

class RandomDictionaryTest : public ::testing::TestWithParam<Shape> {
 protected:
  const Keys keys_ = RandomKeys(GetParam().keys, 20240917);
  ScratchDir dir_;
  // No breaks are given, so a page ends only when the writer reports it full, and the depth of the
  // tree follows from the number of keys and the page size.
  Built built_ = Build(dir_.File("random.dict"), keys_, GetParam().pageSize);
  Opened opened_ = Open(built_);
  ReadBTreeT& tree_ = *opened_.tree;

  // The index counts from 0 and ordinals from 1, hence the + 1. A failed ASSERT ends this helper
  // only, not the test that called it.
  void ExpectOrdinal(const BTreeCursorT& cursor, size_t index) {
    ASSERT_TRUE(cursor.OnKey());
    ASSERT_EQ(KeyOf(cursor), keys_[index]);
    ASSERT_EQ(ValueAt(cursor), ValueOf(static_cast<uint32_t>(index + 1)));
  }
};

TEST_P(RandomDictionaryTest, HasTheExpectedIndexLevels) {
  if (GetParam().levels < 2) {
    EXPECT_EQ(built_.header.levels, GetParam().levels);
  } else {
    EXPECT_GE(built_.header.levels, GetParam().levels);
  }
}

TEST_P(RandomDictionaryTest, SearchFindsEveryKeyAndTheNextOneForAnyOther) {
  BTreeCursorT cursor;
  for (size_t i = 0; i < keys_.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Search(tree_, cursor, keys_[i]), ReadBTreeT::kFound);
    ExpectOrdinal(cursor, i);
  }
  // Probes just after and just before every key, and a key above them all.
  Keys probes = {std::string(255, '\xFF')};
  for (const std::string& key : keys_) {
    // Appending a zero byte gives the very next string in this order, so nothing can lie between
    // the key and the probe. Keys of 255 bytes are left out because the length byte could not hold
    // 256.
    if (key.size() < 255) probes.push_back(key + '\0');
    // Changing the last byte to 0x7F moves the probe down if that byte was higher and up if it was
    // lower. It may also hit another key, so the expected answer is taken from LowerBound and not
    // assumed.
    if (!key.empty()) probes.push_back(key.substr(0, key.size() - 1) + '\x7F');
  }
  for (const std::string& probe : probes) {
    const std::optional<size_t> next = LowerBound(keys_, probe);
    const int answer = Search(tree_, cursor, probe);
    if (!next) {
      ASSERT_EQ(answer, ReadBTreeT::kNotFound);
      ASSERT_EQ(cursor.place, BTreeCursorT::Place::kAfterLast);
      continue;
    }
    ASSERT_EQ(answer, keys_[*next] == probe ? ReadBTreeT::kFound : ReadBTreeT::kNotFound);
    ExpectOrdinal(cursor, *next);
  }
}

TEST_P(RandomDictionaryTest, StepsWalkAllKeysForwardAndBack) {
  BTreeCursorT cursor;
  for (size_t i = 0; i < keys_.size(); ++i) {
    ASSERT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kMoved) << i;
    ExpectOrdinal(cursor, i);
  }
  ASSERT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kNoNext);
  // The cursor is already on the last key, and i is lowered before the body runs, so the first
  // step back is checked against the last key but one. For 30 keys i runs from 28 down to 0.
  for (size_t i = keys_.size() - 1; i-- > 0;) {
    ASSERT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kMoved) << i;
    ExpectOrdinal(cursor, i);
  }
  EXPECT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kNoPrevious);
  ExpectOrdinal(cursor, 0);
}

// A search leaves the cursor where steps go on from: a step back from the key a probe lands
// on reaches the key before it, a step forward the key after it. Probes are every key, its
// first half and the key with a byte past its end.
TEST_P(RandomDictionaryTest, StepsGoOnFromWhereASearchLands) {
  Keys probes;
  for (const std::string& key : keys_) {
    probes.push_back(key);
    probes.push_back(key.substr(0, key.size() / 2));
    if (key.size() < 255) probes.push_back(key + '\x01');
  }
  BTreeCursorT cursor;
  for (const std::string& probe : probes) {
    const std::optional<size_t> next = LowerBound(keys_, probe);
    // A probe above the last key lands on no key, so there is nothing to step from.
    if (!next) continue;
    SCOPED_TRACE(*next);
    // The probe may or may not be a key itself, so both answers are accepted and only a failure is
    // ruled out.
    ASSERT_NE(Search(tree_, cursor, probe), ReadBTreeT::kFailed);
    if (*next == 0) {
      ASSERT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kNoPrevious);
    } else {
      ASSERT_EQ(tree_.StepBack(&cursor), ReadBTreeT::kMoved);
      ExpectOrdinal(cursor, *next - 1);
    }
    // The step back moved the cursor, so the search is repeated to test the forward step from the
    // same landing place.
    ASSERT_NE(Search(tree_, cursor, probe), ReadBTreeT::kFailed);
    if (*next + 1 == keys_.size()) {
      ASSERT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kNoNext);
    } else {
      ASSERT_EQ(tree_.StepForward(&cursor), ReadBTreeT::kMoved);
      ExpectOrdinal(cursor, *next + 1);
    }
  }
}

TEST_P(RandomDictionaryTest, SeekOrdinalReachesEveryKeyInAnyOrder) {
  BTreeCursorT cursor;
  const uint32_t total = static_cast<uint32_t>(keys_.size());
  for (uint32_t ordinal = 1; ordinal <= total; ++ordinal) {
    ASSERT_EQ(tree_.SeekOrdinal(&cursor, ordinal), ReadBTreeT::kMoved) << ordinal;
    ExpectOrdinal(cursor, ordinal - 1);
  }
  EXPECT_EQ(tree_.SeekOrdinal(&cursor, total + 1), ReadBTreeT::kFailed);
  EXPECT_EQ(tree_.SeekOrdinal(&cursor, 0), ReadBTreeT::kFailed);
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    // Values run from 1 to total, so the jumps stay within the valid ordinals. They begin right
    // after two refused seeks on the same cursor.
    const uint32_t ordinal = 1 + random() % total;
    ASSERT_EQ(tree_.SeekOrdinal(&cursor, ordinal), ReadBTreeT::kMoved) << ordinal;
    ExpectOrdinal(cursor, ordinal - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RandomDictionaryTest,
                         ::testing::Values(Shape{30, 16384, 0}, Shape{3000, 4096, 1},
                                           Shape{4000, 1024, 2}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           // Test names must be unique within the suite and use only letters,
                           // digits and underscores. The three shapes give Levels0, Levels1 and
                           // Levels2OrMore.
                           return "Levels" + std::to_string(info.param.levels) +
                                  (info.param.levels >= 2 ? "OrMore" : "");
                         });

// Damaged dictionaries: every answer is one an intact dictionary could give or a failure,
// and every walk ends, however the bytes were changed.
class DamagedDictionaryTest : public ::testing::Test {
 protected:
  const Keys keys_ = RandomKeys(3000, 99);
  ScratchDir dir_;
  Built built_ = Build(dir_.File("intact.dict"), keys_, 1024);
  // Read once after built_ has written the file, so it must stay declared after it. Tests change
  // copies and leave this one as it is.
  const std::string intact_ = ReadWholeFile(built_.path);

  // Writes the damaged bytes and runs every operation over them.
  void Exercise(const std::string& bytes) {
    const std::string path = dir_.File("damaged.dict");
    WriteWholeFile(path, bytes);
    Opened opened = Open(path, built_.headerPosition);
    // Refusing the file at Attach is a proper answer to damage, so there is nothing more to check.
    if (!opened.attached) return;
    ReadBTreeT& tree = *opened.tree;
    // No walk can meet more entries than the file has bytes.
    const size_t cap = bytes.size() + 2;
    BTreeCursorT cursor;
    for (size_t i = 0; i < keys_.size(); i += 97) {
      const int answer = Search(tree, cursor, keys_[i]);
      ASSERT_TRUE(answer == ReadBTreeT::kFound || answer == ReadBTreeT::kNotFound ||
                  answer == ReadBTreeT::kFailed);
      // Without a root no search can be answered, so kNotFound would be a wrong claim about the
      // keys here.
      if (!opened.rootLoaded) {
        ASSERT_EQ(answer, ReadBTreeT::kFailed);
      }
    }
    BTreeCursorT walker;
    size_t steps = 0;
    int answer;
    while ((answer = tree.StepForward(&walker)) == ReadBTreeT::kMoved) ASSERT_LT(++steps, cap);
    ASSERT_TRUE(answer == ReadBTreeT::kNoNext || answer == ReadBTreeT::kFailed);
    // The walk back starts wherever the forward walk ended, which may be in the middle of the tree
    // after a failure.
    steps = 0;
    while ((answer = tree.StepBack(&walker)) == ReadBTreeT::kMoved) ASSERT_LT(++steps, cap);
    ASSERT_TRUE(answer == ReadBTreeT::kNoPrevious || answer == ReadBTreeT::kFailed);
    // With 3000 keys, 3000 is the last ordinal of the intact tree and 3001 the first past it. The
    // mixed order makes seeks go backwards as well, and the largest u32 tries sums of page counts
    // at their limit.
    for (uint32_t ordinal : {1u, 2u, 1500u, 3000u, 3001u, 3u, 10u, 2u, 0xFFFFFFFFu}) {
      answer = tree.SeekOrdinal(&cursor, ordinal);
      ASSERT_TRUE(answer == ReadBTreeT::kMoved || answer == ReadBTreeT::kFailed);
    }
  }

  uint32_t RootPosition() const {
    // Pages are numbered from 0 and lie next to each other, so a page's number times the page size
    // is its offset from page 0.
    return built_.PagesPosition() + built_.header.rootPage * built_.header.pageSize;
  }
  void PutU32(std::string& bytes, size_t at, uint32_t value, bool littleEndian = false) {
    for (int i = 0; i < 4; ++i) {
      // Header fields are stored high byte first, child page numbers in index pages low byte
      // first. 0x0102 becomes 00 00 01 02 in the header and 02 01 00 00 in a page.
      const int shift = littleEndian ? 8 * i : 24 - 8 * i;
      bytes[at + i] = static_cast<char>(value >> shift);
    }
  }
};

TEST_F(DamagedDictionaryTest, IntactCopyHasTwoLevelsAndReadsBack) {
  ASSERT_GE(built_.header.levels, 2u);
  Opened opened = Open(built_);
  BTreeCursorT cursor;
  ASSERT_EQ(opened.tree->SeekOrdinal(&cursor, 3000), ReadBTreeT::kMoved);
  EXPECT_EQ(KeyOf(cursor), keys_.back());
}

TEST_F(DamagedDictionaryTest, RandomByteChangesNeverCrashOrLoop) {
  std::mt19937 random(4242);
  const uint32_t start = built_.headerPosition;
  // The count table takes 2 bytes per leaf page and ends the dictionary. The lead and the trailer
  // are left out because changes there would not touch it.
  const uint32_t end = built_.CountsPosition() + 2 * built_.header.leafPages;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    std::string bytes = intact_;
    const int changes = 1 + random() % 8;
    for (int i = 0; i < changes; ++i) {
      // One change in four hits the header, the rest anywhere in the tree.
      const uint32_t at = random() % 4 == 0 ? start + random() % kDictionaryHeaderSize
                                            : start + random() % (end - start);
      // One change in four flips a single bit, which keeps the value close to a plausible one; the
      // others set a random byte. % binds tighter than <<, so the bit number runs from 0 to 7.
      bytes[at] = static_cast<char>(random() % 4 == 0 ? bytes[at] ^ (1 << random() % 8)
                                                      : random() % 256);
    }
    Exercise(bytes);
    // An ASSERT inside Exercise returns only from Exercise, so the loop has to stop itself after
    // the first failing trial.
    if (HasFatalFailure()) return;
  }
}

TEST_F(DamagedDictionaryTest, TruncatedFilesNeverCrashOrLoop) {
  // The + 1 keeps the step above 0 for short files and limits the loop to at most 150 lengths. The
  // first is 0, an empty file.
  const size_t step = intact_.size() / 150 + 1;
  for (size_t length = 0; length < intact_.size(); length += step) {
    SCOPED_TRACE(length);
    Exercise(intact_.substr(0, length));
    if (HasFatalFailure()) return;
  }
  // Cut inside the count table: the header alone tells that the tree cannot be whole.
  const std::string cut = intact_.substr(0, built_.CountsPosition() + 1);
  WriteWholeFile(dir_.File("cut.dict"), cut);
  EXPECT_EQ(Open(dir_.File("cut.dict"), built_.headerPosition).attached, 0);
}

TEST_F(DamagedDictionaryTest, HeadersNoWriterMakesAreRefused) {
  const uint32_t h = built_.headerPosition;
  const DictionaryHeaderT& header = built_.header;
  struct Case {
    const char* name;
    uint32_t offset;  // of the big-endian u32 within the header
    uint32_t value;
  };
  // Each case changes one field and leaves the others intact, so it can be caught only by a limit
  // or by comparing fields. The root is the last page, so there are rootPage + 1 pages: rootPage +
  // 2 leaves are too many, and rootPage levels do not fit beside many leaves. With the header at
  // 13, 0xFFFFFFF0 still gives 0xFFFFFFFD as the start of the pages; adding the counts offset
  // passes 4 GiB.
  const Case cases[] = {
      {"root one too high", 20, header.rootPage + 1},
      {"root one too low", 20, header.rootPage - 1},
      {"root of an empty tree", 20, WriteBTreeT::kNoRoot},
      {"no leaf pages", 24, 0},
      {"more leaf pages than pages", 24, header.rootPage + 2},
      {"page size 0", 28, 0},
      {"huge page size", 28, 0x7FFFFFFF},
      {"levels without room", 32, header.rootPage},
      {"no levels over many leaves", 32, 0},
      {"counts offset off by one", 16, header.countsOffset + 1},
      {"pages offset past 4 GiB", 8, 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = intact_;
    PutU32(bytes, h + c.offset, c.value);
    const std::string path = dir_.File("header.dict");
    WriteWholeFile(path, bytes);
    EXPECT_EQ(Open(path, h).attached, 0);
  }
}

TEST_F(DamagedDictionaryTest, DamagedPagesFailTheOperationThatMeetsThem) {
  const uint32_t pageSize = built_.header.pageSize;
  const uint32_t page0 = built_.PagesPosition();
  const uint32_t root = RootPosition();
  // The root's first entry starts at byte 1 with the length of its separator, followed by the
  // separator itself and the child's page number. Skipping 2 bytes and that length reaches the
  // number.
  const uint32_t rootFirstChild = root + 2 + static_cast<uint8_t>(intact_[root + 1]);
  // Page 0 opens with the empty key: its second entry's shared length is at offset 1+1+1+5.
  ASSERT_EQ(intact_[page0 + 1], '\0');
  // The first value is ValueOf(1), which has 4 + 1 = 5 bytes, so the sum is 1 + 1 + 1 + 5 + 1 = 9.
  // The key before is empty and has nothing to share, so any shared length above 0 is too long.
  const uint32_t secondShared = page0 + 1 + 1 + 1 + static_cast<uint8_t>(intact_[page0 + 2]) + 1;
  // The separators written by one of the cases are made of zero bytes. The last key must sort
  // above them, or the search would stop before it reached the cut entry.
  ASSERT_NE(keys_.back()[0], '\0');
  // This is the low byte of the first page's count. At 2 or more, taking one off borrows nothing
  // and still leaves a count above 0.
  ASSERT_GE(static_cast<uint8_t>(intact_[built_.CountsPosition() + 1]), 2);
  // Names the operation that has to run into the damage, since a damaged page goes unnoticed until
  // something reads it.
  enum class Meets { kSearchFirst, kSearchLast, kStepFromFirst, kOrdinalOne };
  struct Case {
    const char* name;
    Meets meets;
    std::function<void(std::string&)> damage;
  };
  // Page 0 is a leaf, so the third case depends on the tree having at least two index levels: only
  // then must the root's child be another index page. The two count cases ask for ordinal 1, which
  // lies within the count either way, so the seek has to check the count against the page's
  // entries.
  const Case cases[] = {
      {"root child past the pages", Meets::kSearchFirst,
       [&](std::string& b) { PutU32(b, rootFirstChild, 0xFFFFFF00u, true); }},
      {"root child is the root", Meets::kSearchFirst,
       [&](std::string& b) { PutU32(b, rootFirstChild, built_.header.rootPage, true); }},
      {"root child is a leaf one level early", Meets::kSearchFirst,
       [&](std::string& b) { PutU32(b, rootFirstChild, 0, true); }},
      {"root entries run past the page", Meets::kSearchLast,
       [&](std::string& b) {
         // An empty first key, then separators of 255 zero bytes, the last cut by the page end.
         b.replace(root, pageSize, pageSize, '\0');
         // The empty first separator and its child end at 6, and each further entry takes 2 + 255
         // + 4 = 261 bytes. In a page of 1024 bytes they start at 6, 267, 528 and 789, and the
         // last would end at 1050, past the page.
         for (uint32_t at = 2 + 4; at + 1 < pageSize; at += 2 + 255 + 4) b[root + at] = '\xFF';
       }},
      {"shared length longer than the key before", Meets::kStepFromFirst,
       [&](std::string& b) { b[secondShared] = b[secondShared - 1]; }},
      {"leaf entries run past the page", Meets::kOrdinalOne,
       [&](std::string& b) { b.replace(page0, pageSize, pageSize, '\xFF'); }},
      {"count one too high", Meets::kOrdinalOne,
       [&](std::string& b) { b[built_.CountsPosition() + 1] += 1; }},
      {"count one too low", Meets::kOrdinalOne,
       [&](std::string& b) { b[built_.CountsPosition() + 1] -= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = intact_;
    c.damage(bytes);
    const std::string path = dir_.File("page.dict");
    WriteWholeFile(path, bytes);
    Opened opened = Open(path, built_.headerPosition);
    // The header is intact in all these cases, so attaching and loading the root must still
    // succeed, even where the root page itself is damaged.
    ASSERT_EQ(opened.attached, 1);
    ASSERT_EQ(opened.rootLoaded, 1);
    ReadBTreeT& tree = *opened.tree;
    BTreeCursorT cursor;
    switch (c.meets) {
      case Meets::kSearchFirst:
        EXPECT_EQ(Search(tree, cursor, keys_[0]), ReadBTreeT::kFailed);
        EXPECT_FALSE(cursor.OnKey());
        break;
      case Meets::kSearchLast:
        EXPECT_EQ(Search(tree, cursor, keys_.back()), ReadBTreeT::kFailed);
        break;
      case Meets::kStepFromFirst:
        // The first entry of the page is untouched, so the search succeeds and the failure must
        // come from the step to the second.
        ASSERT_EQ(Search(tree, cursor, keys_[0]), ReadBTreeT::kFound);
        EXPECT_EQ(tree.StepForward(&cursor), ReadBTreeT::kFailed);
        // A failed step leaves the cursor on the key it had, still readable.
        EXPECT_EQ(KeyOf(cursor), keys_[0]);
        EXPECT_EQ(tree.SeekOrdinal(&cursor, 2), ReadBTreeT::kFailed);
        break;
      case Meets::kOrdinalOne:
        EXPECT_EQ(tree.SeekOrdinal(&cursor, 1), ReadBTreeT::kFailed);
        // Unlike a failed step, a failed seek must not leave the cursor on a key, since a caller
        // could take that key for the one it asked for.
        EXPECT_FALSE(cursor.OnKey());
        break;
    }
  }
}

}  // namespace
}  // namespace tessel
