#include "support/corpus.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "support/open_index.h"
#include "tessel32.h"

namespace tessel_test {
namespace {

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

Corpus GenerateCorpus(uint32_t seed, const CorpusShape& shape) {
  std::mt19937 random(seed);
  std::vector<double> weights(shape.vocabulary);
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
  std::memset(key, 0, sizeof *key);
  std::memcpy(key->characters, word.data(), word.size());
  key->length = static_cast<uint8_t>(word.size());
}

}  // namespace

int32_t IndexRecords(void* manager, const Corpus& corpus, size_t first, size_t last,
                     uint32_t bufferBytes) {
  std::vector<uint8_t> b1(bufferBytes), b2(bufferBytes), b3(bufferBytes);
  const int32_t size = static_cast<int32_t>(bufferBytes);
  int32_t status = 0;
  void* session = ixStartIndexingSession(manager, b1.data(), size, b2.data(), size, b3.data(),
                                         size, &status);
  if (status < 0) return status;
  WordKey key;
  std::memset(&key, 0, sizeof key);
  for (size_t r = first; r < last; ++r) {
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
  const size_t perSession = (corpus.size() + options.sessions - 1) / options.sessions;
  for (size_t first = 0; status == 0 && first < corpus.size(); first += perSession) {
    status = IndexRecords(manager, corpus, first, std::min(corpus.size(), first + perSession),
                          options.bufferBytes);
  }
  int32_t closeStatus = 0;
  ixCloseIndex(manager, &closeStatus);
  ixDestroyIndexManager(manager, &closeStatus);
  return status;
}

namespace {

// Runs a shell command line; returns its exit code (-1 when it could not run) and its output.
int RunCommand(const std::string& line, std::string* output) {
  output->clear();
  FILE* pipe = popen((line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunIxcheck(const std::string& command, const std::string& path, std::string* output) {
  return RunCommand(std::string(TESSEL_PYTHON) + " " + TESSEL_IXCHECK + " " + command + " '" +
                        path + "'",
                    output);
}

namespace {

std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string ExpectedJson(const Corpus& corpus, int32_t mode) {
  std::string json = "{\"records\": " + std::to_string(corpus.size()) + ", \"index\": {";
  bool first = true;
  for (const auto& [key, postings] : ExpectedPostings(corpus, mode)) {
    json += (first ? "\"" : ", \"") + Hex(key) + "\": [";
    for (size_t i = 0; i < postings.size(); ++i) {
      json += i ? ",[" : "[";
      json += std::to_string(postings[i].first);
      json += ",";
      json += std::to_string(postings[i].second);
      json += "]";
    }
    json += "]";
    first = false;
  }
  json += "}";
  if (mode != RECORD_MODE) {
    json += ", \"word_counts\": [";
    const std::vector<uint32_t> counts = ExpectedWordCounts(corpus);
    for (size_t i = 0; i < counts.size(); ++i) {
      if (i) json += ",";
      json += std::to_string(counts[i]);
    }
    json += "]";
  }
  return json + "}";
}

}  // namespace

bool IndexHolds(const std::string& path, const Corpus& corpus, int32_t mode,
                std::string* report) {
  const std::string expectedPath = path + ".expected.json";
  FILE* out = std::fopen(expectedPath.c_str(), "w");
  if (out == nullptr) return false;
  const std::string json = ExpectedJson(corpus, mode);
  std::fwrite(json.data(), 1, json.size(), out);
  std::fclose(out);
  const int status = RunCommand(std::string(TESSEL_PYTHON) + " " + TESSEL_COMPARE_DUMP + " " +
                                    TESSEL_IXCHECK + " '" + expectedPath + "' '" + path + "'",
                                report);
  std::remove(expectedPath.c_str());
  return status == 0;
}

}  // namespace tessel_test
