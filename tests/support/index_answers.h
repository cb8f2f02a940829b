// What an index tells through the exported functions, gathered so that two indexes (or one
// index before and after a failure) can be compared for equality: the record total, every
// key of the word list with its counts and hits, and the hits of queries of every kind over
// the most frequent keys. Used by the tests that must show an index answers exactly as
// before (optimising, crashes, full disks).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tessel_test {

// A hit as the result vectors give it: record, word position and weight.
using Hit = std::array<uint32_t, 3>;

struct KeyAnswer {
  uint32_t records = 0;
  uint32_t hits = 0;
  std::vector<Hit> list;
  bool operator==(const KeyAnswer&) const = default;
};

struct IndexAnswers {
  int32_t status = 0;
  uint32_t records = 0;
  std::map<std::string, KeyAnswer> keys;
  std::map<std::string, std::vector<Hit>> queries;
  bool operator==(const IndexAnswers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const IndexAnswers& answers);

// The answers of the manager's running retrieval session.
IndexAnswers AnswersOf(void* manager);

// Opens the index at path in a manager of its own and answers from a retrieval session; a
// failure to open or to start the session is the status of the answers.
IndexAnswers ReadAnswers(const std::string& path);

}  // namespace tessel_test
