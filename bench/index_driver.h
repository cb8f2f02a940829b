// IndexDriver: one engine of the side-by-side comparison, seen the same way by compare_bench:
// build an index of a corpus (one record per corpus record, the corpus reader's words, in one
// or several sessions, commits or transactions), measure its size, then count the records
// that match a query. Implemented by the drivers over the engine's exports, Xapian and
// SQLite FTS5.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// Record-level: the records each word occurs in. Word-level: every occurrence with its
// position, for phrases and proximity.
enum class Level { kRecord, kWord };

// A query, written by each driver in its own language. Proximity pairs the first two words
// within `distance` words of each other; prefix matches the words that begin with words[0].
struct BenchQuery {
  enum class Kind { kTerm, kAnd, kOr, kNot, kPhrase, kNear, kPrefix };
  Kind kind;
  std::vector<std::string> words;
  uint32_t distance = 0;
};

class IndexDriver {
 public:
  virtual ~IndexDriver() = default;

  virtual std::string Name() const = 0;
  // Indexes the corpus (of `records` records) into path, in `segments` equal parts. 1, or 0
  // after printing why.
  virtual int Build(const std::string& corpus, uint32_t records, Level level, uint32_t segments,
                    const std::string& path) = 0;
  // Makes the index at path as small as the engine allows (outside the timed build) and
  // answers its bytes.
  virtual uint64_t Compact(const std::string& path) = 0;
  virtual int Open(const std::string& path) = 0;
  // Matching records, all of them; 1, or 0 after printing why.
  virtual int Count(const BenchQuery& query, uint64_t* records) = 0;
  virtual void Close() = 0;
};

// The words with `between` between each two, for writing a query in a driver's language.
inline std::string Join(const std::vector<std::string>& words, const char* between) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += between;
    joined += word;
  }
  return joined;
}

// The words as a quoted phrase, the same in every driver's language.
inline std::string Quoted(const std::vector<std::string>& words) {
  std::string quoted(1, '"');
  quoted += Join(words, " ");
  quoted += '"';
  return quoted;
}

// Where segment s (from 0) of `segments` equal parts of `records` records ends.
inline uint32_t SegmentEnd(uint32_t s, uint32_t segments, uint32_t records) {
  return static_cast<uint32_t>(uint64_t{s + 1} * records / segments);
}

}  // namespace tessel
