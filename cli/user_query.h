// UserQuery: a query as the user typed it, in the engine's form (made ready by PrepareQuery as
// readwell does, converted by ixConvertQuery), and what the client reads from that form
// before the engine runs it: its terms, whether it asks for word positions (a phrase, w/N),
// and what makes it unusable as it stands (too long, unpaired parentheses, an empty phrase,
// no word at all), which the engine would answer with a vaguer status or not at all. Plain value; made by
// search for each run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct QueryTerm {
  std::string engine_form;  // "0x6170706c65", "0x6170*": a query of its own
  std::string pattern;      // the key, '*' and '?' wildcards, other '*', '?' and '\' escaped
  bool excluded = false;    // stands right after "!": no record is found for it
};

class UserQuery {
 public:
  // The longest query searched, as in readwell's search box.
  static constexpr size_t kLongestQuery = 1023;

  explicit UserQuery(const std::string& typed);

  const std::string& typed() const { return typed_; }
  const std::string& engine_form() const { return engine_form_; }
  const std::vector<QueryTerm>& terms() const { return terms_; }
  // A phrase or a proximity, which only a word-level index can search as such.
  bool wants_positions() const { return wants_positions_; }
  // Why the query is not run, for a person to read; empty when it can be.
  const std::string& refusal() const { return refusal_; }

 private:
  void ReadEngineForm();
  void Refuse(const std::string& advice, int32_t status);

  std::string typed_;
  std::string engine_form_;
  std::vector<QueryTerm> terms_;
  bool wants_positions_ = false;
  std::string refusal_;
};

// Whether a word (a key as the scanner made it) matches a term's pattern.
bool MatchesPattern(const std::string& pattern, const std::string& word);

}  // namespace tessel
