// Reading indexes back through the exported functions: key browsing over every key with its
// summed counts, and every hit of every key, compared with what was fed in.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/open_index.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::CorpusShape;
using tessel_test::ExpectedIndex;
using tessel_test::ExpectedPostings;
using tessel_test::GenerateCorpus;
using tessel_test::Posting;
using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::Searching;
using tessel_test::WriteWholeFile;

// The tests that loop over this build an index per mode, so what they expect has to hold for all
// three kinds of posting.
constexpr int32_t kModes[] = {RECORD_MODE, WORD_MODE, IDF_MODE};

// Byte 0 of a key is its length and the text follows, so the string is built from a count and
// needs no terminator: 4, 'w', 'o', 'r', 'd' gives "word".
std::string KeyText(const unsigned char* key) {
  return std::string(reinterpret_cast<const char*>(key + 1), key[0]);
}

// One length byte and room for 255 bytes of text, so a key must not be longer than 255 bytes: the
// copy would run past the vector. "cherry" becomes 6, its six letters and zeros; the empty key is
// all zeros. Where the call stands inside an argument list, the temporary lives until the called
// function has returned.
std::vector<unsigned char> LengthPrefixed(const std::string& key) {
  std::vector<unsigned char> bytes(256, 0);
  bytes[0] = static_cast<unsigned char>(key.size());
  std::memcpy(bytes.data() + 1, key.data(), key.size());
  return bytes;
}

// Every hit of a vector, from its first on; the word in WORD_MODE, the weight in IDF_MODE and
// 1 in RECORD_MODE.
std::vector<Posting> VectorHits(void* vector, int32_t mode) {
  std::vector<Posting> hits;
  int32_t status;
  // The loop takes the current hit before it moves on, so the vector must stand on its first hit.
  // Any status but IX_OK ends the loop, and a read error therefore shows up as a list that is too
  // short when the caller compares it.
  ixVectorRewind(vector, &status);
  uint32_t record, word, weight;
  ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  while (status == IX_OK) {
    // RECORD_MODE takes word as well, which has to read as 1 there: a word in records 3 and 5 is
    // expected as {3, 1} and {5, 1}.
    hits.emplace_back(record, mode == WORD_MODE ? word : mode == IDF_MODE ? weight : word);
    ixVectorNextHit(vector, &record, &word, &weight, &status);
  }
  return hits;
}

// Counts the places where the record number changes, so the postings of one record must lie next
// to each other. {1, 2}, {1, 5}, {3, 1} gives 2, and an empty list gives 0.
uint32_t DistinctRecords(const std::vector<Posting>& postings) {
  uint32_t records = 0;
  for (size_t i = 0; i < postings.size(); ++i) {
    if (i == 0 || postings[i].first != postings[i - 1].first) ++records;
  }
  return records;
}

// Walks the whole word list with ixFindKey and ixNextKey and fetches every key's hits.
void ExpectIndexReadsBack(const std::string& path, const Corpus& corpus, int32_t mode) {
  // Worked out from the corpus without the index. It is walked in step with the word list below,
  // so both must run in the same key order.
  const ExpectedIndex expected = ExpectedPostings(corpus, mode);
  // The hit count of a key is checked against this separate tally and not against the length of
  // its posting list, so the two are free to differ.
  const std::map<std::string, uint32_t> occurrences = tessel_test::Occurrences(corpus);
  Searching search(path);
  ASSERT_EQ(search.status(), IX_OK);
  uint32_t total = 0;
  int32_t status;
  ixNumberOfRecordsInIndex(search.manager(), &total, &status);
  EXPECT_EQ(total, corpus.size());

  KeyRecord cursor{};
  int32_t found = 0;
  uint32_t records = 0, hits = 0;
  // The empty key sorts before every other. Looking for a key that is absent leaves the cursor on
  // the next larger one, so this starts the walk at the first key of the index.
  const std::vector<unsigned char> empty = LengthPrefixed("");
  ixFindKey(search.manager(), &cursor, empty.data(), &found, &records, &hits, &status);
  auto next = expected.begin();
  while (status == IX_OK) {
    // Must come before the next line, which dereferences the iterator: an index with one key too
    // many would otherwise read past the end of the map.
    ASSERT_NE(next, expected.end()) << "extra key " << KeyText(cursor.key);
    ASSERT_EQ(KeyText(cursor.key), next->first);
    EXPECT_EQ(records, DistinctRecords(next->second)) << next->first;
    EXPECT_EQ(hits, occurrences.at(next->first)) << next->first;

    void* vector = ixGetCurrentQueryVector(search.manager(), &cursor, &status);
    ASSERT_EQ(status, IX_OK) << next->first;
    EXPECT_EQ(VectorHits(vector, mode), next->second) << next->first;
    ixDeleteResultVector(vector, &status);

    ++next;
    unsigned char key[256];
    // The last call in the body, so the loop condition sees the status of this move and not that
    // of the deletion before it.
    ixNextKey(search.manager(), &cursor, key, &records, &hits, &status);
  }
  // The loop also ends on an error. These two checks tell a real end of the list from a failure,
  // and catch expected keys that the index lacks at its end.
  EXPECT_EQ(status, IX_ERR_END_OF_WORDLIST);
  EXPECT_EQ(next, expected.end());
}

struct ScaleCase {
  const char* name;
  CorpusShape shape;
  uint32_t bufferBytes;
};

TEST(RetrievalRoundTrip, EveryKeyAndHitReadsBackInEveryMode) {
  CorpusShape small;
  small.records = 4000;
  CorpusShape manyRecords;
  // Above 65535, so that record numbers no longer fit in 16 bits.
  manyRecords.records = 70000;
  manyRecords.vocabulary = 3000;
  manyRecords.maxWordsPerRecord = 3;
  CorpusShape manyRuns;
  manyRuns.records = 24000;
  manyRuns.vocabulary = 40000;
  manyRuns.maxWordsPerRecord = 50;
  const ScaleCase cases[] = {
      {"4000 records", small, 60000},
      {"more than 65535 records", manyRecords, 400000},
      {"at least 40 runs", manyRuns, 60000},
  };
  // Fixed seeds 101, 102 and 103 give the cases corpora of their own that are the same on each
  // run. The six builds of one case, three modes by two session counts, share one corpus.
  uint32_t seed = 101;
  for (const ScaleCase& c : cases) {
    const Corpus corpus = GenerateCorpus(seed++, c.shape);
    for (int32_t mode : kModes) {
      for (uint32_t sessions : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode << ", " << sessions
                                        << " sessions");
        ScratchDir dir;
        const std::string path = dir.File("doc.ix");
        BuildOptions options;
        options.mode = mode;
        options.sessions = sessions;
        options.bufferBytes = c.bufferBytes;
        ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
        // A fatal failure inside leaves only that function, so the loops go on with the next
        // combination.
        ExpectIndexReadsBack(path, corpus, mode);
      }
    }
  }
}

// Packs one step into a string such as "banana:2/2": key, records, hits. The key buffer is not
// initialised and is read whatever the status, so the call has to fill it at the ends of the list
// too.
std::string Browse(void* manager, KeyRecord* cursor, bool forward, int32_t* status) {
  unsigned char key[256];
  uint32_t records = 0, hits = 0;
  if (forward) {
    ixNextKey(manager, cursor, key, &records, &hits, status);
  } else {
    ixPreviousKey(manager, cursor, key, &records, &hits, status);
  }
  return KeyText(key) + ":" + std::to_string(records) + "/" + std::to_string(hits);
}

// A word-level index of corpus in dir, its records shared out over sessions segments.
std::string WordIndex(const ScratchDir& dir, const char* name, const Corpus& corpus,
                      uint32_t sessions) {
  const std::string path = dir.File(name);
  BuildOptions options;
  options.mode = WORD_MODE;
  options.sessions = sessions;
  EXPECT_EQ(BuildIndex(path, corpus, options), IX_OK);
  return path;
}

TEST(KeyBrowsing, MergesTheWordListsOfAllSegments) {
  ScratchDir dir;
  // Two sessions of two records each: {apple, cherry} and {banana, cherry}.
  const Corpus corpus = {{"apple", "cherry"}, {"cherry"}, {"banana", "cherry"}, {"banana"}};
  Searching search(WordIndex(dir, "doc.ix", corpus, 2));
  ASSERT_EQ(search.status(), IX_OK);
  void* m = search.manager();

  KeyRecord cursor{};
  int32_t found = 0, status = 0;
  uint32_t records = 0, hits = 0;
  ixFindKey(m, &cursor, LengthPrefixed("cherry").data(), &found, &records, &hits, &status);
  EXPECT_EQ(status, IX_OK);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(records, 3u);
  EXPECT_EQ(hits, 3u);
  EXPECT_EQ(Browse(m, &cursor, false, &status), "banana:2/2");
  EXPECT_EQ(Browse(m, &cursor, false, &status), "apple:1/1");
  EXPECT_EQ(Browse(m, &cursor, false, &status), "apple:1/1");
  EXPECT_EQ(status, IX_ERR_END_OF_WORDLIST);
  EXPECT_EQ(Browse(m, &cursor, true, &status), "banana:2/2");
  EXPECT_EQ(Browse(m, &cursor, true, &status), "cherry:3/3");
  EXPECT_EQ(Browse(m, &cursor, true, &status), "cherry:3/3");
  EXPECT_EQ(status, IX_ERR_END_OF_WORDLIST);

  ixFindKey(m, &cursor, LengthPrefixed("avocado").data(), &found, &records, &hits, &status);
  EXPECT_EQ(status, IX_OK);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(KeyText(cursor.key), "banana");
  EXPECT_EQ(records, 2u);
  ixFindKey(m, &cursor, LengthPrefixed("zebra").data(), &found, &records, &hits, &status);
  EXPECT_EQ(status, IX_ERR_END_OF_WORDLIST);
  EXPECT_EQ(KeyText(cursor.key), "zebra");
  EXPECT_EQ(cursor.records, 0u);

  unsigned char key[256];
  ixCurrentKey(m, &cursor, key, &records, &hits, &status);
  EXPECT_EQ(status, IX_OK);
  EXPECT_EQ(KeyText(key), "zebra");

  // Records run on across segments: banana's hits lie in records 3 and 4.
  ixFindKey(m, &cursor, LengthPrefixed("banana").data(), &found, &records, &hits, &status);
  void* vector = ixGetCurrentQueryVector(m, &cursor, &status);
  EXPECT_EQ(VectorHits(vector, WORD_MODE), (std::vector<Posting>{{3, 1}, {4, 1}}));
  ixDeleteResultVector(vector, &status);
}

// Lookups, steps both ways and term queries in any order answer as the merged word list of
// segments that share some keys and not others, whatever each segment's reader stood on.
TEST(KeyBrowsing, LookupsInAnyOrderAnswerAsTheMergedWordList) {
  ScratchDir dir;
  const Corpus corpus = {{"ant", "bee", "bee"}, {"cat"},        {"ant", "hen"},
                         {"bee", "dog"},        {"eel", "cat"}, {"dog"},
                         {"ant", "fox"},        {"gnu"},        {"yak", "fox"}};
  const std::string path = WordIndex(dir, "three.ix", corpus, 3);
  struct Counts {
    uint32_t records = 0;
    uint32_t hits = 0;
  };
  std::map<std::string, Counts> merged;
  for (const auto& record : corpus) {
    std::map<std::string, uint32_t> inRecord;
    for (const auto& word : record) ++inRecord[word];
    for (const auto& [word, times] : inRecord) {
      merged[word].records += 1;
      merged[word].hits += times;
    }
  }
  const std::vector<std::string> pool = {"",    "aa",  "ant", "b",    "bee",   "cat",
                                         "cow", "dog", "eel", "eagle", "fox",  "gnu",
                                         "hen", "ho",  "yak", "zebra"};
  Searching search(path);
  ASSERT_EQ(search.status(), IX_OK);
  void* m = search.manager();
  KeyRecord cursor{};
  std::string at;  // where the model's cursor stands
  Counts atCounts;
  std::mt19937 rng(19);
  for (int step = 0; step < 600; ++step) {
    const std::string key = pool[rng() % pool.size()];
    const uint32_t op = rng() % 4;
    SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " key '" << key
                                    << "' from '" << at << "'");
    int32_t status = -99, found = -1;
    uint32_t records = 99, hits = 99;
    unsigned char text[256];
    int32_t expected = IX_OK;
    if (op == 0) {
      ixFindKey(m, &cursor, LengthPrefixed(key).data(), &found, &records, &hits, &status);
      auto it = merged.lower_bound(key);
      EXPECT_EQ(found, it != merged.end() && it->first == key ? 1 : 0);
      if (it == merged.end()) {
        expected = IX_ERR_END_OF_WORDLIST;
        at = key;
        atCounts = {};
      } else {
        at = it->first;
        atCounts = it->second;
      }
    } else if (op == 1 || op == 2) {
      const bool forward = op == 1;
      if (forward) {
        ixNextKey(m, &cursor, text, &records, &hits, &status);
      } else {
        ixPreviousKey(m, &cursor, text, &records, &hits, &status);
      }
      auto it = forward ? merged.upper_bound(at) : merged.lower_bound(at);
      if (forward ? it == merged.end() : it == merged.begin()) {
        expected = IX_ERR_END_OF_WORDLIST;
      } else {
        if (!forward) --it;
        at = it->first;
        atCounts = it->second;
      }
      EXPECT_EQ(KeyText(text), at);
    } else {
      char query[300];
      ixConvertQuery(key.empty() ? "aa" : key.c_str(), query);
      void* vector = ixProcessQuery(m, "|&!", query, &status);
      ASSERT_EQ(status, IX_OK);
      uint32_t positions = 0;
      ixNumHits(vector, &hits, &records, &positions, &status);
      ixDeleteResultVector(vector, &status);
      const auto it = merged.find(key.empty() ? "aa" : key);
      EXPECT_EQ(records, it != merged.end() ? it->second.records : 0u);
      EXPECT_EQ(hits, it != merged.end() ? it->second.hits : 0u);
      continue;
    }
    EXPECT_EQ(status, expected);
    EXPECT_EQ(KeyText(cursor.key), at);
    EXPECT_EQ(records, atCounts.records);
    EXPECT_EQ(hits, atCounts.hits);
  }
}

// Takes one manager through its states: without an index, with an index but no session, in a
// session, and after the session. The calls that fail must leave the cursor fit for the one that
// succeeds.
TEST(KeyBrowsing, NeedsARetrievalSession) {
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  ASSERT_EQ(BuildIndex(path, {{"word"}}, BuildOptions()), IX_OK);
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  KeyRecord cursor{};
  unsigned char key[256];
  uint32_t records, hits;
  ixNextKey(manager, &cursor, key, &records, &hits, &status);
  EXPECT_EQ(status, IX_ERR_NOT_LOADED);
  ixOpenIndex(manager, path.c_str(), &status);
  ixNextKey(manager, &cursor, key, &records, &hits, &status);
  EXPECT_EQ(status, IX_ERR_NOT_SEARCHING);
  EXPECT_EQ(ixGetCurrentQueryVector(manager, &cursor, &status), nullptr);
  EXPECT_EQ(status, IX_ERR_NOT_SEARCHING);
  ixStartRetrievalSession(manager, &status);
  // The cursor is still zeroed, which stands before the first key, so the next key is the first
  // one.
  ixNextKey(manager, &cursor, key, &records, &hits, &status);
  EXPECT_EQ(status, IX_OK);
  EXPECT_EQ(KeyText(key), "word");
  ixEndRetrievalSession(manager, &status);
  ixNextKey(manager, &cursor, key, &records, &hits, &status);
  EXPECT_EQ(status, IX_ERR_NOT_SEARCHING);
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
}

void IndexRecords(void* manager, const Corpus& records) {
  // ASSERT_EQ returns from this helper only; a test that calls it runs on after a failure.
  ASSERT_EQ(tessel_test::IndexRecords(manager, records, 0, records.size(), 60000), IX_OK);
}

TEST(KeyBrowsing, ASegmentFinishedDuringRetrievalIsSearchableAtOnce) {
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixCreateIndex(manager, path.c_str(), RECORD_MODE, &status);
  ixOpenIndex(manager, path.c_str(), &status);
  IndexRecords(manager, {{"old"}, {"old", "words"}});
  ixStartRetrievalSession(manager, &status);
  ASSERT_EQ(status, IX_OK);
  // These become records 3 to 5 behind the two from before the session. The session is not
  // restarted, yet the total is 5, new is found at 2 + 1 and 2 + 3, and old counts records 1, 2
  // and 4.
  IndexRecords(manager, {{"new"}, {"old"}, {"new"}});
  uint32_t total = 0;
  ixNumberOfRecordsInIndex(manager, &total, &status);
  EXPECT_EQ(total, 5u);

  KeyRecord cursor{};
  int32_t found = 0;
  uint32_t records = 0, hits = 0;
  ixFindKey(manager, &cursor, LengthPrefixed("new").data(), &found, &records, &hits, &status);
  EXPECT_EQ(found, 1);
  void* vector = ixGetCurrentQueryVector(manager, &cursor, &status);
  EXPECT_EQ(VectorHits(vector, RECORD_MODE), (std::vector<Posting>{{3, 1}, {5, 1}}));
  ixDeleteResultVector(vector, &status);
  ixFindKey(manager, &cursor, LengthPrefixed("old").data(), &found, &records, &hits, &status);
  EXPECT_EQ(records, 3u);
  ixEndRetrievalSession(manager, &status);
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
}

// Opens a damaged index and reads all of it that it lets read. Any status may come back, but
// every call returns, and the loops are bounded in case a damaged index would let them run.
void ReadEverything(const std::string& path) {
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixOpenIndex(manager, path.c_str(), &status);
  if (status == IX_OK) ixStartRetrievalSession(manager, &status);
  if (status == IX_OK) {
    KeyRecord cursor{};
    int32_t found;
    uint32_t records, hits;
    ixFindKey(manager, &cursor, LengthPrefixed("").data(), &found, &records, &hits, &status);
    for (int steps = 0; status == IX_OK && steps < 5000; ++steps) {
      // The status is not tested: a list that cannot be read does not end the walk, since
      // ixNextKey sets the status again below.
      void* vector = ixGetCurrentQueryVector(manager, &cursor, &status);
      if (vector != nullptr) {
        uint32_t record, word, weight;
        // Kept apart from status, so that reaching the end of one list does not mix with the walk
        // over the keys.
        int32_t walk;
        ixVectorRewind(vector, &walk);
        for (int n = 0; walk == IX_OK && n < 100000; ++n) {
          ixVectorNextHit(vector, &record, &word, &weight, &walk);
        }
        ixDeleteResultVector(vector, &walk);
      }
      unsigned char key[256];
      ixNextKey(manager, &cursor, key, &records, &hits, &status);
    }
    ixPreviousKey(manager, &cursor, nullptr, &records, &hits, &status);
  }
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
}

TEST(DamagedIndex, TruncatedAndFlippedFilesNeverCrash) {
  CorpusShape shape;
  shape.records = 600;
  shape.vocabulary = 800;
  const Corpus corpus = GenerateCorpus(29, shape);
  std::mt19937 random(31);
  for (int32_t mode : kModes) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    const std::string path = dir.File("doc.ix");
    BuildOptions options;
    options.mode = mode;
    options.sessions = 3;
    ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
    const std::string intact = ReadWholeFile(path);
    const std::string damaged = dir.File("damaged.ix");
    // The first 4096 bytes stay intact. The range includes both ends, so size - 1 is the last byte
    // that can be flipped and also the longest truncation, which still loses a byte.
    std::uniform_int_distribution<size_t> anywhere(4096, intact.size() - 1);
    for (int trial = 0; trial < 150; ++trial) {
      std::string bytes = intact;
      if (trial % 3 == 0) {
        bytes.resize(anywhere(random));
      } else {
        // Trials divisible by 3 are cut short, 50 of the 150. The others get trial % 4 + 1 flips
        // of one bit each: trial 1 gets two, trial 7 four.
        for (int flips = 0; flips <= trial % 4; ++flips) {
          bytes[anywhere(random)] ^= static_cast<char>(1 << (random() % 8));
        }
      }
      WriteWholeFile(damaged, bytes);
      // Nothing is expected of the result; the trial passes when the call returns.
      ReadEverything(damaged);
    }
  }
}

// Records are numbered across segments from the segments' record counts: a first segment that
// claims fewer records than its lists hold, or so many that the numbers wrap, is damaged.
TEST(DamagedIndex, SegmentRecordCountsThatCannotNumberItsHits) {
  // 4204 + 112 = 4316, so the loop below overwrites bytes 4316 to 4319.
  constexpr size_t kFirstSegmentRecords = 4204 + 112;
  struct Case {
    const char* name;
    uint32_t records;
    // retrieval is the status of opening and starting the session, search that of the query. When
    // the first is an error no query is made, so the search value of the second case is not used.
    int32_t retrieval;
    int32_t search;
  };
  const Case cases[] = {
      {"fewer than its lists hold", 1, IX_OK, IX_ERR_COMPRESSION},
      {"numbers that wrap", 0xFFFFFFFEu, IX_ERR_READ, IX_OK},
  };
  const Corpus corpus(6, {"word"});
  for (int32_t mode : kModes) {
    ScratchDir dir;
    const std::string path = dir.File("doc.ix");
    BuildOptions options;
    options.mode = mode;
    options.sessions = 2;
    ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
    const std::string intact = ReadWholeFile(path);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
      std::string bytes = intact;
      for (int i = 0; i < 4; ++i) {
        // Most significant byte first: the shifts are 24, 16, 8 and 0, so 1 is stored as 0, 0, 0,
        // 1. Each case starts from the intact bytes because the file itself is overwritten.
        bytes[kFirstSegmentRecords + i] = static_cast<char>(c.records >> (24 - 8 * i));
      }
      WriteWholeFile(path, bytes);
      Searching search(path);
      ASSERT_EQ(search.status(), c.retrieval);
      if (c.retrieval != IX_OK) continue;
      int32_t status;
      // A count that is too small lets the session start and shows only when the list is read, so
      // the query has to report it.
      void* vector = ixProcessQuery(search.manager(), "|&!", "0x776f7264", &status);
      EXPECT_EQ(status, c.search);
      if (vector != nullptr) ixDeleteResultVector(vector, &status);
    }
  }
}

}  // namespace
