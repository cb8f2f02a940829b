/*
 * Generates word corpora from a seed, indexes them through the ix functions and checks the
 * resulting file against postings worked out directly from the same corpus. BuildIndex and
 * AppendRecords both feed ranges of records to IndexRecords, which runs one indexing session per
 * call. IndexHolds then decodes the file with tessel::IndexCheck and compares it with
 * ExpectedPostings and ExpectedWordCounts, so it needs the corpus and mode the index was built
 * with. Nothing is shared between calls but the file at path.
 */
#include "support/corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "index_check.h"
#include "support/open_index.h"
#include "tessel32.h"

namespace tessel_test {
namespace {

// Writes rank + 1 in base 16, lowest digit first, one syllable per digit. Rank 0 gives "lo"; rank
// 15 gives n = 16, digits 0 then 1, so "kalo". As every syllable has two letters, different ranks
// give different words. Without the + 1, rank 0 would yield an empty word.
std::string VocabularyWord(uint32_t rank) {
  static const char* kSyllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "de",
                                     "an", "el", "or", "us", "im", "ve", "zo"};
  std::string word;
  uint32_t n = rank + 1;
  while (n > 0) {
    word += kSyllables[n % 16];
    n /= 16;
  }
  return word;
}

// A word's frequency in a record stops growing here (as long as the record's words are
// indexed within one run, which holds for the corpora of the tests).
constexpr uint32_t kFrequencyCap = 49152;

}  // namespace

// The order of the random draws is part of the result: one more or one fewer draw changes
// everything generated after it. shape needs a vocabulary and a maxWordsPerRecord of at least 1.
Corpus GenerateCorpus(uint32_t seed, const CorpusShape& shape) {
  std::mt19937 random(seed);
  std::vector<double> weights(shape.vocabulary);
  // Weights fall as 1, 1/2, 1/3 and so on, so rank 0 is drawn about ten times as often as rank 9.
  for (uint32_t i = 0; i < shape.vocabulary; ++i) weights[i] = 1.0 / (i + 1.0);
  std::discrete_distribution<uint32_t> zipf(weights.begin(), weights.end());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<uint32_t> length(1, shape.maxWordsPerRecord);
  std::vector<std::string> vocabulary(shape.vocabulary);
  for (uint32_t i = 0; i < shape.vocabulary; ++i) vocabulary[i] = VocabularyWord(i);

  Corpus corpus(shape.records);
  for (Record& record : corpus) {
    if (unit(random) < shape.emptyRecordShare) continue;
    const uint32_t words = length(random);
    for (uint32_t w = 0; w < words; ++w) {
      if (!record.empty() && unit(random) < shape.repeatShare) {
        record.push_back(record.back());
      } else {
        record.push_back(vocabulary[zipf(random)]);
      }
    }
  }
  return corpus;
}

// For a first record "lo mi lo", the key "lo" gets (1,1) and (1,3) in WORD_MODE, (1,2) in IDF_MODE
// and (1,1) in RECORD_MODE. Records are visited in ascending order, so looking at the last posting
// is enough to tell whether the record already has one.
ExpectedIndex ExpectedPostings(const Corpus& corpus, int32_t mode) {
  ExpectedIndex index;
  for (uint32_t r = 0; r < corpus.size(); ++r) {
    const uint32_t record = r + 1;
    for (uint32_t w = 0; w < corpus[r].size(); ++w) {
      std::vector<Posting>& list = index[corpus[r][w]];
      if (mode == WORD_MODE) {
        list.emplace_back(record, w + 1);
      } else if (list.empty() || list.back().first != record) {
        list.emplace_back(record, 1);
      } else if (mode == IDF_MODE && list.back().second < kFrequencyCap) {
        list.back().second += 1;
      }
    }
  }
  return index;
}

std::map<std::string, uint32_t> Occurrences(const Corpus& corpus) {
  std::map<std::string, uint32_t> counts;
  for (const Record& record : corpus) {
    for (const std::string& word : record) ++counts[word];
  }
  return counts;
}

std::vector<uint32_t> ExpectedWordCounts(const Corpus& corpus) {
  std::vector<uint32_t> counts;
  for (const Record& record : corpus) {
    counts.push_back(record.empty() ? 1 : static_cast<uint32_t>(record.size()));
  }
  return counts;
}

namespace {

void SetWord(WordKey* key, const std::string& word) {
  // Clears what a longer previous word left behind, since the same key is reused. The word must
  // fit key->characters.
  std::memset(key, 0, sizeof *key);
  std::memcpy(key->characters, word.data(), word.size());
  key->length = static_cast<uint8_t>(word.size());
}

}  // namespace

int32_t IndexRecords(void* manager, const Corpus& corpus, size_t first, size_t last,
                     uint32_t bufferBytes) {
  // The session works in these buffers, so they have to outlive it.
  std::vector<uint8_t> b1(bufferBytes), b2(bufferBytes), b3(bufferBytes);
  const int32_t size = static_cast<int32_t>(bufferBytes);
  int32_t status = 0;
  void* session = ixStartIndexingSession(manager, b1.data(), size, b2.data(), size, b3.data(),
                                         size, &status);
  if (status < 0) return status;
  WordKey key;
  // If the first record is empty, the key is passed on before any word has been set.
  std::memset(&key, 0, sizeof key);
  for (size_t r = first; r < last; ++r) {
    // The increment separates records, so three records take two increments. An empty record adds
    // no words but still gets its own number this way.
    if (r != first) {
      ixIncrementRecord(session, &key, &status);
      if (status < 0) return status;
    }
    for (const std::string& word : corpus[r]) {
      SetWord(&key, word);
      ixIndexWord(session, &key, &status);
      if (status < 0) return status;
    }
  }
  ixEndIndexingSession(manager, session, &key, &status);
  return status;
}

int32_t AppendRecords(const std::string& path, const Corpus& corpus, size_t first, size_t last,
                      uint32_t bufferBytes) {
  OpenIndex index(path);
  if (index.status() != IX_OK) return index.status();
  return IndexRecords(index.manager(), corpus, first, last, bufferBytes);
}

int32_t BuildIndex(const std::string& path, const Corpus& corpus, const BuildOptions& options) {
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  if (status < 0) return status;
  ixCreateIndex(manager, path.c_str(), options.mode, &status);
  if (status == 0) ixOpenIndex(manager, path.c_str(), &status);
  // Rounds up so that no record is left over: 10 records in 4 sessions go 3, 3, 3, 1. Rounding can
  // also use fewer sessions than asked: 10 records in 6 sessions make five of 2. options.sessions
  // must not be 0.
  const size_t perSession = (corpus.size() + options.sessions - 1) / options.sessions;
  for (size_t first = 0; status == 0 && first < corpus.size(); first += perSession) {
    status = IndexRecords(manager, corpus, first, std::min(corpus.size(), first + perSession),
                          options.bufferBytes);
  }
  // A separate status keeps the cleanup calls from overwriting the result of the build.
  int32_t closeStatus = 0;
  ixCloseIndex(manager, &closeStatus);
  ixDestroyIndexManager(manager, &closeStatus);
  return status;
}

namespace {

std::string Lines(const tessel::CheckReport& report) {
  std::string lines;
  for (const tessel::CheckFinding& f : report.violations()) {
    lines += "violation (" + f.kind + "): " + tessel::CheckReport::Line(f) + "\n";
  }
  for (const tessel::CheckFinding& f : report.notes()) {
    lines += "note: " + tessel::CheckReport::Line(f) + "\n";
  }
  return lines;
}

// Shows the total and the first four postings, so lists of equal size that differ only later look
// the same in a report.
std::string Shown(const std::vector<Posting>& postings) {
  std::string shown = std::to_string(postings.size()) + " postings";
  for (size_t i = 0; i < postings.size() && i < 4; ++i) {
    shown += " (" + std::to_string(postings[i].first) + "," +
             std::to_string(postings[i].second) + ")";
  }
  return shown;
}

// The differences between the keys an index holds and those expected, the first few of them.
std::string KeyDifferences(const tessel::IndexDump& dump, const ExpectedIndex& expected) {
  std::map<std::string, std::vector<Posting>> found;
  for (const auto& [key, postings] : dump.keys()) found[key] = postings;
  std::string differences;
  int shown = 0;
  // Caps the report at 20 lines; further differences are dropped from the text, which is already
  // non-empty by then.
  auto differ = [&](const std::string& key, const std::string& line) {
    if (shown++ < 20) differences += "key \"" + key + "\": " + line + "\n";
  };
  for (const auto& [key, postings] : expected) {
    const auto it = found.find(key);
    if (it == found.end()) {
      differ(key, "missing, expected " + Shown(postings));
    } else if (it->second != postings) {
      differ(key, Shown(it->second) + ", expected " + Shown(postings));
    }
  }
  // The loop above can't see keys that only the index holds.
  for (const auto& [key, postings] : found) {
    if (expected.count(key) == 0) differ(key, Shown(postings) + ", not expected at all");
  }
  return differences;
}

}  // namespace

// The report may hold notes even when the result is true, so go by the return value.
bool IndexIsClean(const std::string& path, std::string* report) {
  tessel::IndexCheck check;
  const tessel::CheckStatus status = check.Run(path);
  *report = status == tessel::CheckStatus::kUnreadable ? check.unreadable() + "\n"
                                                       : Lines(check.report());
  return status == tessel::CheckStatus::kClean;
}

bool IndexHolds(const std::string& path, const Corpus& corpus, int32_t mode,
                std::string* report) {
  tessel::IndexCheck check(true);
  const tessel::CheckStatus status = check.Run(path);
  if (status == tessel::CheckStatus::kUnreadable) {
    *report = check.unreadable();
    return false;
  }
  std::string differences;
  if (check.records() != corpus.size()) {
    differences += "records " + std::to_string(check.records()) + ", expected " +
                   std::to_string(corpus.size()) + "\n";
  }
  differences += KeyDifferences(check.dump(), ExpectedPostings(corpus, mode));
  // The message gives only the number of entries, so both figures can be equal when it is a single
  // count that differs.
  if (mode != RECORD_MODE && check.dump().word_counts() != ExpectedWordCounts(corpus)) {
    differences += "word counts differ: " + std::to_string(check.dump().word_counts().size()) +
                   " entries, expected " + std::to_string(corpus.size()) + "\n";
  }
  *report = Lines(check.report()) + differences;
  // Notes go into the report but don't make the check fail; only the status and the differences
  // count.
  return status == tessel::CheckStatus::kClean && differences.empty();
}

}  // namespace tessel_test
