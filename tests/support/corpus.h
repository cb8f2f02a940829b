// Generated documents for tests that index at scale, and the index a correct engine must
// build from them. A corpus is a list of records, each a list of words; words follow a
// Zipf-like distribution over a fixed vocabulary, so that a few words have long posting lists
// and most have short ones. Everything is decided by the seed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessel_test {

struct CorpusShape {
  uint32_t records = 1000;
  uint32_t vocabulary = 5000;
  uint32_t maxWordsPerRecord = 40;
  double emptyRecordShare = 0.05;   // records without any word
  double repeatShare = 0.05;        // words that repeat the word before them
};

using Record = std::vector<std::string>;
using Corpus = std::vector<Record>;

Corpus GenerateCorpus(uint32_t seed, const CorpusShape& shape);

// One hit of a key: its record number across the whole index, and the word position
// (WORD_MODE), the number of occurrences in the record (IDF_MODE) or 1 (RECORD_MODE).
using Posting = std::pair<uint32_t, uint32_t>;
using ExpectedIndex = std::map<std::string, std::vector<Posting>>;

// What the index of corpus holds in the given mode; records are numbered from 1.
ExpectedIndex ExpectedPostings(const Corpus& corpus, int32_t mode);
// How often each word occurs in the whole corpus: the hit count of its key in any mode.
std::map<std::string, uint32_t> Occurrences(const Corpus& corpus);
// Each record's word count as the record table keeps it: an empty record counts 1.
std::vector<uint32_t> ExpectedWordCounts(const Corpus& corpus);

struct BuildOptions {
  int32_t mode = 1;
  uint32_t bufferBytes = 60000;  // each of the three session buffers
  uint32_t sessions = 1;         // records are shared out evenly over this many sessions
};

// Indexes records first to last (exclusive) of corpus into the manager's open index in one
// session with three buffers of bufferBytes; returns the first negative status met, or 0.
int32_t IndexRecords(void* manager, const Corpus& corpus, size_t first, size_t last,
                     uint32_t bufferBytes);

// Opens the index at path in a manager of its own and indexes records first to last
// (exclusive) of corpus in one session, as IndexRecords does; the first negative status met,
// or 0.
int32_t AppendRecords(const std::string& path, const Corpus& corpus, size_t first, size_t last,
                      uint32_t bufferBytes = 60000);

// Creates an index at path and indexes corpus through the exported functions; returns the
// first negative status met, or 0.
int32_t BuildIndex(const std::string& path, const Corpus& corpus, const BuildOptions& options);

// Runs the index checker on the index at path: true when it finds the file free of
// violations; *report receives its violations and notes.
bool IndexIsClean(const std::string& path, std::string* report);

// Checks the index at path, as the index checker decodes it, against the postings and word
// counts corpus must give in mode; *report receives the violations and differences found.
bool IndexHolds(const std::string& path, const Corpus& corpus, int32_t mode,
                std::string* report);

}  // namespace tessel_test
