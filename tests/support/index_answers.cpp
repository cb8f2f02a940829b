/*
 * Walks an index's word list key by key, storing the counts and hits of each key, then builds
 * queries from the keys with the most hits and stores what those return. The queries are derived
 * from the collected keys, so the walk has to come first. Each result vector is copied into plain
 * values and deleted at once, so the answers outlive the manager. Failures are stored as values
 * too, which makes them count in a comparison.
 */
#include "support/index_answers.h"

#include <algorithm>
#include <utility>

#include "support/open_index.h"
#include "tessel32.h"

namespace tessel_test {
namespace {

std::vector<Hit> VectorHits(void* vector) {
  std::vector<Hit> hits;
  int32_t status;
  ixVectorRewind(vector, &status);
  uint32_t record, word, weight;
  ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  // A vector without a current hit fails the first read and gives an empty list.
  while (status == IX_OK) {
    hits.push_back({record, word, weight});
    ixVectorNextHit(vector, &record, &word, &weight, &status);
  }
  return hits;
}

// Queries of every kind over the three most frequent keys, in the user language.
std::vector<std::string> QueriesOver(const std::map<std::string, KeyAnswer>& keys) {
  std::vector<std::pair<uint32_t, std::string>> byHits;
  for (const auto& [key, answer] : keys) {
    if (!key.empty()) byHits.emplace_back(answer.hits, key);
  }
  // Sorts by falling hit count, equal counts by falling key, so equal word lists give the same
  // queries: (5, "a") and (5, "b") put "b" first.
  std::sort(byHits.rbegin(), byHits.rend());
  if (byHits.size() < 3) return {};
  const std::string& a = byHits[0].second;
  const std::string& b = byHits[1].second;
  const std::string& c = byHits[2].second;
  return {a,
          a + " & " + b,
          a + " | " + b + " & " + c,
          a + " ! " + b,
          "\"" + a + " " + b + "\"",
          a + " w/3 " + c,
          a.substr(0, 1) + "*",
          a + " " + b + " " + c};
}

void AddQueryAnswers(void* manager, IndexAnswers* answers) {
  for (const std::string& query : QueriesOver(answers->keys)) {
    char converted[4096];
    ixConvertQuery(query.c_str(), converted);
    int32_t status;
    void* vector = ixProcessQuery(manager, "|&!", converted, &status);
    if (vector == nullptr) {
      // A query without a vector leaves one pseudo hit carrying its status, so -1 is stored as {0,
      // 0, 4294967295}.
      answers->queries[query] = {{0, 0, static_cast<uint32_t>(status)}};
      continue;
    }
    answers->queries[query] = VectorHits(vector);
    ixDeleteResultVector(vector, &status);
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const IndexAnswers& answers) {
  return out << "{status " << answers.status << ", " << answers.records << " records, "
             << answers.keys.size() << " keys}";
}

IndexAnswers AnswersOf(void* manager) {
  IndexAnswers answers;
  ixNumberOfRecordsInIndex(manager, &answers.records, &answers.status);
  KeyRecord cursor{};
  const unsigned char empty[256] = {};
  int32_t found = 0;
  KeyAnswer key;
  int32_t status;
  ixFindKey(manager, &cursor, empty, &found, &key.records, &key.hits, &status);
  while (status == IX_OK) {
    void* vector = ixGetCurrentQueryVector(manager, &cursor, &status);
    if (status != IX_OK) break;
    key.list = VectorHits(vector);
    ixDeleteResultVector(vector, &status);
    // The first byte of the cursor's key is its length and the text follows it.
    answers.keys[std::string(reinterpret_cast<const char*>(cursor.key + 1), cursor.key[0])] = key;
    unsigned char text[256];
    ixNextKey(manager, &cursor, text, &key.records, &key.hits, &status);
  }
  // Running out of keys is the normal end; another status is kept, so a walk cut short shows.
  if (status != IX_ERR_END_OF_WORDLIST) answers.status = status;
  AddQueryAnswers(manager, &answers);
  return answers;
}

IndexAnswers ReadAnswers(const std::string& path) {
  OpenIndex index(path);
  IndexAnswers answers;
  answers.status = index.status();
  if (answers.status == IX_OK) ixStartRetrievalSession(index.manager(), &answers.status);
  return answers.status == IX_OK ? AnswersOf(index.manager()) : answers;
}

}  // namespace tessel_test
