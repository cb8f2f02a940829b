// Tests of the dictionary B-tree writer: the page layouts byte for byte, and, for larger key
// sets, the whole tree read back by a small reader of the test's own that checks every rule
// of the format and finds every key by the reader's descent from the root.
#include "dictionary/write_btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/dictionary_header.h"
#include "support/temporary_root.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"

namespace tessel {
namespace {

using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::TemporaryRoot;

constexpr uint32_t kPage = 4096;

std::string Numbered(const char* prefix, uint32_t n) {
  return std::string(prefix).append(std::to_string(n));
}

std::string KeyBytes(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text;
}

int Add(WriteBTreeT& tree, const std::string& key, const std::string& value) {
  const std::string held = KeyBytes(key);
  return tree.AddKey(reinterpret_cast<const uint8_t*>(held.data()),
                     reinterpret_cast<const uint8_t*>(value.data()),
                     static_cast<uint32_t>(value.size()));
}

// Adds a key as the segment encoder does: a full page is written out and the key added again.
void AddWithFlush(WriteBTreeT& tree, const std::string& key, const std::string& value) {
  int added = Add(tree, key, value);
  if (added == WriteBTreeT::kPageFull) {
    ASSERT_EQ(tree.FlushLeafPage(), 1);
    added = Add(tree, key, value);
  }
  ASSERT_EQ(added, WriteBTreeT::kAdded) << key;
}

uint32_t BigEndian(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint32_t LittleEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

size_t CommonPrefix(const std::string& a, const std::string& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// Unsigned byte order, the shorter key first on a common prefix: std::string's order when its
// bytes are compared as unsigned characters.
bool KeyLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) {
                                        return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
                                      });
}

struct Header {
  uint32_t magic, pagesOffset, countsOffset, root, leaves, pageSize, levels;
};

Header ParseHeader(const std::string& file, size_t at) {
  return Header{BigEndian(file, at, 4),      BigEndian(file, at + 8, 4),
                BigEndian(file, at + 16, 4), BigEndian(file, at + 20, 4),
                BigEndian(file, at + 24, 4), BigEndian(file, at + 28, 4),
                BigEndian(file, at + 32, 4)};
}

// Writes a dictionary into a file of its own: the header placeholder at 0, the tree after it,
// the final header; returns the file's bytes.
std::string WriteOut(WriteBTreeT& tree, const ScratchDir& dir) {
  EXPECT_EQ(tree.Finish(), 1);
  tree.ReleaseBuffers();
  const std::string name = dir.File("dictionary");
  {
    FileClassT output(name.c_str());
    EXPECT_EQ(output.Open(FileClassT::kCreate), 1);
    EXPECT_EQ(tree.WriteHeaderPlaceholder(&output), 1);
    EXPECT_EQ(tree.CopyToOutput(), 1);
    EXPECT_EQ(tree.WriteHeader(), 1);
    EXPECT_EQ(output.Close(), 1);
  }
  return ReadWholeFile(name);
}

// One page read back: byte 0, and its entries' keys with their values or child numbers.
struct Page {
  uint8_t separator = 0;
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::vector<uint32_t> children;
  size_t end = 1;  // just after the last entry
};

Page ParsePage(const std::string& page, bool leaf) {
  Page parsed;
  parsed.separator = static_cast<uint8_t>(page[0]);
  size_t at = 1;
  while (at < page.size()) {
    const uint8_t length = static_cast<uint8_t>(page[at]);
    if (!parsed.keys.empty() && length == 0) break;
    std::string key;
    if (parsed.keys.empty()) {
      key = page.substr(at + 1, length);
      at += 1 + length;
    } else {
      const uint8_t shared = static_cast<uint8_t>(page[at + 1]);
      EXPECT_LE(shared, length);
      EXPECT_LE(shared, parsed.keys.back().size());
      key = parsed.keys.back().substr(0, shared) + page.substr(at + 2, length - shared);
      EXPECT_EQ(CommonPrefix(key, parsed.keys.back()), shared) << "shared length of " << key;
      at += 2 + length - shared;
    }
    parsed.keys.push_back(key);
    if (leaf) {
      const uint8_t valueLength = static_cast<uint8_t>(page[at]);
      parsed.values.push_back(page.substr(at + 1, valueLength));
      at += 1 + valueLength;
    } else {
      parsed.children.push_back(LittleEndian(page, at));
      at += 4;
    }
  }
  parsed.end = at;
  EXPECT_EQ(page.find_first_not_of('\0', std::min(at, page.size())), std::string::npos)
      << "bytes after the last entry are not zero";
  return parsed;
}

// The reader's child choice: the first child when the page's first key is not below the
// searched key, else the last entry whose separator is not above it (the separators of a
// page ascend, so a binary search finds it).
uint32_t ChooseChild(const Page& page, const std::string& key) {
  const auto after = std::upper_bound(page.keys.begin() + 1, page.keys.end(), key,
                                      [](const std::string& k, const std::string& separator) {
                                        return KeyLess(k, separator);
                                      });
  return page.children[after - page.keys.begin() - 1];
}

// Reads the whole tree back from file (header at 0), checks every rule of the layout and
// the search of every key, and returns the keys and values in order.
struct Tree {
  Header header;
  std::vector<std::string> keys;
  std::vector<std::string> values;
};

Tree ReadTree(const std::string& file) {
  Tree tree;
  tree.header = ParseHeader(file, 0);
  const Header& h = tree.header;
  EXPECT_EQ(h.magic, kDictionaryMagic);
  EXPECT_EQ(h.pagesOffset, kDictionaryHeaderSize);
  EXPECT_EQ(h.pageSize, kPage);
  const size_t pagesAt = h.pagesOffset;
  const uint32_t pages = h.countsOffset / kPage;
  EXPECT_EQ(file.size(), pagesAt + h.countsOffset + 2 * h.leaves);
  auto page = [&](uint32_t n) { return file.substr(pagesAt + size_t{n} * kPage, kPage); };

  std::vector<Page> parsed(pages);
  std::vector<uint32_t> leafOf;
  std::string previousLast;
  for (uint32_t p = 0; p < h.leaves; ++p) {
    parsed[p] = ParsePage(page(p), true);
    const Page& leaf = parsed[p];
    const std::string& first = leaf.keys[0];
    const size_t want = p == 0 ? std::min<size_t>(1, first.size())
                               : std::min(CommonPrefix(first, previousLast) + 1, first.size());
    EXPECT_EQ(leaf.separator, want) << "leaf page " << p;
    EXPECT_EQ(BigEndian(file, pagesAt + h.countsOffset + 2 * p, 2), leaf.keys.size());
    for (size_t i = 0; i < leaf.keys.size(); ++i) {
      tree.keys.push_back(leaf.keys[i]);
      tree.values.push_back(leaf.values[i]);
      leafOf.push_back(p);
    }
    previousLast = leaf.keys.back();
  }

  // Every level indexes the pages of the one below in order, page by page, until one is left.
  uint32_t below = 0, belowCount = h.leaves, next = h.leaves, levels = 0;
  while (belowCount > 1) {
    ++levels;
    const uint32_t first = next;
    uint32_t child = below;
    while (child < below + belowCount) {
      EXPECT_LT(next, pages);
      if (next >= pages) return tree;
      parsed[next] = ParsePage(page(next), false);
      const Page& index = parsed[next];
      EXPECT_EQ(index.separator, next == first ? 0 : parsed[index.children[0]].separator);
      EXPECT_TRUE(std::is_sorted(index.keys.begin(), index.keys.end(), KeyLess));
      for (size_t i = 0; i < index.keys.size(); ++i, ++child) {
        EXPECT_EQ(index.children[i], child);
        const Page& target = parsed[child];
        const std::string want = next == first && i == 0
                                     ? target.keys[0]
                                     : target.keys[0].substr(0, target.separator);
        EXPECT_EQ(index.keys[i], want) << "index page " << next << " entry " << i;
      }
      // A page is written out only when the next child's entry does not fit it.
      if (child < below + belowCount) {
        const Page& nextChild = parsed[child];
        const size_t needed =
            nextChild.separator + 6 - std::min<size_t>(CommonPrefix(nextChild.keys[0],
                                                                    index.keys.back()),
                                                       nextChild.separator);
        EXPECT_GT(needed, kPage - index.end) << "index page " << next << " ended early";
      }
      ++next;
    }
    below = first;
    belowCount = next - first;
  }
  EXPECT_EQ(levels, h.levels);
  EXPECT_EQ(next, pages);
  EXPECT_EQ(h.root, pages - 1);

  for (size_t k = 0; k < tree.keys.size() && h.leaves > 0; ++k) {
    uint32_t p = h.root;
    for (uint32_t level = 0; level < h.levels; ++level) p = ChooseChild(parsed[p], tree.keys[k]);
    EXPECT_EQ(p, leafOf[k]) << "descent for key " << k;
  }
  return tree;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

std::string Padded(const std::string& entries) { return entries + std::string(kPage - entries.size(), '\0'); }

class WriteBTreeTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(TemporaryRoot::Empty()) << "a temporary file remains"; }
};

TEST_F(WriteBTreeTest, FirstLeafPageHoldsCatCatalogCatch) {
  std::string file;
  {
    ScratchDir dir;
    WriteBTreeT tree;
    ASSERT_EQ(tree.Init(kPage), 1);
    AddWithFlush(tree, "cat", "1");
    AddWithFlush(tree, "catalog", "22");
    AddWithFlush(tree, "catch", "");
    EXPECT_EQ(tree.FreeBytes(), kPage - (3 + 1 + 3) - (7 - 3 + 2 + 3) - (5 - 3 + 0 + 3));
    file = WriteOut(tree, dir);
    EXPECT_EQ(tree.LeafPages(), 1u);
    EXPECT_EQ(tree.Levels(), 0u);
    EXPECT_EQ(tree.Root(), 0u);
  }
  const Header h = ParseHeader(file, 0);
  EXPECT_EQ(file.substr(0, 4), Bytes({0x05, 0xC7, 0xA3, 0xE0}));
  EXPECT_EQ(h.countsOffset, kPage);
  EXPECT_EQ(h.leaves, 1u);
  EXPECT_EQ(h.levels, 0u);
  EXPECT_EQ(h.root, 0u);
  EXPECT_EQ(file.substr(36, kPage), Padded(Bytes({1, 3, 'c', 'a', 't', 1, '1',           //
                                                  7, 3, 'a', 'l', 'o', 'g', 2, '2', '2',  //
                                                  5, 3, 'c', 'h', 0})));
  EXPECT_EQ(file.substr(36 + kPage), Bytes({0, 3}));
}

TEST_F(WriteBTreeTest, PageStartingWithCatchAfterCatalogHasSeparatorFourAndARoot) {
  std::string file;
  {
    ScratchDir dir;
    WriteBTreeT tree;
    ASSERT_EQ(tree.Init(kPage), 1);
    AddWithFlush(tree, "cat", "a");
    AddWithFlush(tree, "catalog", "b");
    ASSERT_EQ(tree.FlushLeafPage(), 1);
    AddWithFlush(tree, "catch", "c");
    file = WriteOut(tree, dir);
    EXPECT_EQ(tree.Levels(), 1u);
    EXPECT_EQ(tree.Root(), 2u);
  }
  const Header h = ParseHeader(file, 0);
  EXPECT_EQ(h.leaves, 2u);
  EXPECT_EQ(h.levels, 1u);
  EXPECT_EQ(h.root, 2u);
  EXPECT_EQ(h.countsOffset, 3 * kPage);
  EXPECT_EQ(file.substr(36 + kPage, kPage), Padded(Bytes({4, 5, 'c', 'a', 't', 'c', 'h', 1, 'c'})));
  // The root stores page 0's whole first key, then page 1's separator "catc" sharing "cat".
  EXPECT_EQ(file.substr(36 + 2 * kPage, kPage),
            Padded(Bytes({0, 3, 'c', 'a', 't', 0, 0, 0, 0, 4, 3, 'c', 1, 0, 0, 0})));
  EXPECT_EQ(file.substr(36 + 3 * kPage), Bytes({0, 2, 0, 1}));
  ReadTree(file);
}

TEST_F(WriteBTreeTest, DictionaryWithoutKeysHasNoPageAndNoRoot) {
  std::string file;
  {
    ScratchDir dir;
    WriteBTreeT tree;
    ASSERT_EQ(tree.Init(kPage), 1);
    file = WriteOut(tree, dir);
  }
  ASSERT_EQ(file.size(), kDictionaryHeaderSize);
  const Header h = ParseHeader(file, 0);
  EXPECT_EQ(h.magic, kDictionaryMagic);
  EXPECT_EQ(h.pagesOffset, kDictionaryHeaderSize);
  EXPECT_EQ(h.countsOffset, 0u);
  EXPECT_EQ(h.leaves, 0u);
  EXPECT_EQ(h.levels, 0u);
  EXPECT_EQ(h.root, WriteBTreeT::kNoRoot);
  EXPECT_EQ(h.pageSize, kPage);
}

// The empty key sorts first, so it can only open the first leaf page, whose separator length
// is then 0; the first index entry of each level stores it whole, as length 0.
TEST_F(WriteBTreeTest, EmptyKeyOpensTheDictionary) {
  std::string file;
  {
    ScratchDir dir;
    WriteBTreeT tree;
    ASSERT_EQ(tree.Init(kPage), 1);
    AddWithFlush(tree, "", "e");
    AddWithFlush(tree, "a", "f");
    ASSERT_EQ(tree.FlushLeafPage(), 1);
    AddWithFlush(tree, "b", "g");
    file = WriteOut(tree, dir);
  }
  EXPECT_EQ(file.substr(36, kPage), Padded(Bytes({0, 0, 1, 'e', 1, 0, 'a', 1, 'f'})));
  EXPECT_EQ(file.substr(36 + 2 * kPage, kPage),
            Padded(Bytes({0, 0, 0, 0, 0, 0, 1, 0, 'b', 1, 0, 0, 0})));
  const Tree tree = ReadTree(file);
  EXPECT_EQ(tree.keys, (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(tree.values, (std::vector<std::string>{"e", "f", "g"}));
}

// Key sets from one leaf to three levels: long shared prefixes, bytes of 0x80 and above,
// empty and 255-byte values. The tree read back holds the keys in order, the count table
// sums to the number of keys, and the descent finds every key.
TEST_F(WriteBTreeTest, TreesOfAnySizeReadBackAndFindEveryKey) {
  struct Case {
    const char* name;
    uint32_t keys;
    uint32_t valueLength;
    uint32_t levels;
  };
  const Case cases[] = {{"one leaf", 50, 10, 0},
                        {"a few leaves", 400, 40, 1},
                        {"two index levels", 20000, 255, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < c.keys; ++i) {
      std::string key = Numbered("word", i * 7919 % 100003);
      if (i % 3 == 0) key = std::string(120, 'p') + key;
      if (i % 5 == 0) key.push_back(static_cast<char>(0x80 + i % 100));
      keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end(), KeyLess);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::string> values;
    std::string file;
    {
      ScratchDir dir;
      WriteBTreeT tree;
      ASSERT_EQ(tree.Init(kPage), 1);
      for (size_t i = 0; i < keys.size(); ++i) {
        values.push_back(std::string(i % 2 ? c.valueLength : i % c.valueLength, char('v' + i % 3)));
        AddWithFlush(tree, keys[i], values.back());
      }
      file = WriteOut(tree, dir);
      EXPECT_EQ(tree.Levels(), c.levels);
    }
    const Tree tree = ReadTree(file);
    EXPECT_EQ(tree.header.levels, c.levels);
    EXPECT_EQ(tree.keys, keys);
    EXPECT_EQ(tree.values, values);
  }
}

TEST_F(WriteBTreeTest, FullPageAnswersPageFullAndChangesNothing) {
  ScratchDir dir;
  WriteBTreeT tree;
  ASSERT_EQ(tree.Init(kPage), 1);
  const std::string value(255, 'x');
  int added = WriteBTreeT::kAdded;
  uint32_t i = 0;
  for (; added == WriteBTreeT::kAdded; ++i) added = Add(tree, Numbered("k", 100 + i), value);
  EXPECT_EQ(added, WriteBTreeT::kPageFull);
  const uint32_t free = tree.FreeBytes();
  EXPECT_LT(free, 255u + 6);
  EXPECT_EQ(Add(tree, Numbered("k", 100 + i - 1), value), WriteBTreeT::kPageFull);
  EXPECT_EQ(tree.FreeBytes(), free);
  ASSERT_EQ(tree.FlushLeafPage(), 1);
  EXPECT_EQ(Add(tree, Numbered("k", 100 + i - 1), value), WriteBTreeT::kAdded);
  const Tree read = ReadTree(WriteOut(tree, dir));
  EXPECT_EQ(read.keys.size(), i);
  EXPECT_EQ(read.header.leaves, 2u);
}

TEST_F(WriteBTreeTest, RefusesWhatCannotBeWritten) {
  WriteBTreeT tree;
  EXPECT_EQ(Add(tree, "before-init", "v"), 0);
  ASSERT_EQ(tree.Init(kPage), 1);
  ASSERT_EQ(Add(tree, "b", "v"), WriteBTreeT::kAdded);
  EXPECT_EQ(Add(tree, "b", "v"), 0) << "a key twice";
  EXPECT_EQ(Add(tree, "a", "v"), 0) << "a key below the previous one";
  EXPECT_EQ(Add(tree, "c", std::string(256, 'v')), 0) << "a value longer than 255 bytes";
  EXPECT_EQ(Add(tree, "c", "v"), WriteBTreeT::kAdded);
  WriteBTreeT small;
  ASSERT_EQ(small.Init(64), 1);
  EXPECT_EQ(Add(small, "k", std::string(61, 'v')), 0) << "an entry larger than a page";
}

// An abandoned dictionary removes its temporary files too (checked by the fixture).
TEST_F(WriteBTreeTest, AbandonedWriterLeavesNoTemporaryFile) {
  WriteBTreeT tree;
  ASSERT_EQ(tree.Init(kPage), 1);
  for (int i = 0; i < 100; ++i) AddWithFlush(tree, Numbered("key", 1000 + i), std::string(200, 'v'));
  ASSERT_EQ(tree.Init(kPage), 1);
  AddWithFlush(tree, "again", "v");
}

}  // namespace
}  // namespace tessel
