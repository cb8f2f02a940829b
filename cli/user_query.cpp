#include "user_query.h"

#include <cctype>

#include "failure_message.h"
#include "prepared_query.h"
#include "tessel32.h"

namespace tessel {
namespace {

// Two hex digits per byte and "0x" per word never exceed four bytes per input byte.
std::string Converted(const std::string& query) {
  const std::string input = PrepareQuery(query);
  std::string output(4 * input.size() + 8, '\0');
  ixConvertQuery(input.data(), output.data());
  output.resize(output.find('\0'));
  return output;
}

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

bool IsTermByte(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f') || c == '*' ||
         c == '?';
}

// The pattern of a term's hex pairs and wildcards, from just after its "0x".
std::string PatternOf(const std::string& form, size_t begin, size_t end) {
  std::string pattern;
  for (size_t i = begin; i < end; ++i) {
    if (form[i] == '*' || form[i] == '?') {
      pattern += form[i];
    } else if (i + 1 < end && form[i + 1] != '*' && form[i + 1] != '?') {
      const char byte = static_cast<char>(HexValue(form[i]) * 16 + HexValue(form[i + 1]));
      if (byte == '*' || byte == '?' || byte == '\\') pattern += '\\';
      pattern += byte;
      ++i;
    }
  }
  return pattern;
}

}  // namespace

UserQuery::UserQuery(const std::string& typed) : typed_(typed) {
  if (typed.size() > kLongestQuery) {
    refusal_ = "the query is " + std::to_string(typed.size()) + " characters long; at most " +
               std::to_string(kLongestQuery) + " are searched";
    return;
  }
  engine_form_ = Converted(typed);
  ReadEngineForm();
}

void UserQuery::Refuse(const std::string& advice, int32_t status) {
  if (refusal_.empty()) refusal_ = WithEngineText(advice, status);
}

// Walks the engine form: terms are "0x" and hex pairs or wildcards; every other character
// is an operator, a parenthesis, a quote or a parameter. Quotes pair up in order, so a
// parenthesis counts as unpaired only outside them (inside, the engine says which one).
void UserQuery::ReadEngineForm() {
  const std::string& form = engine_form_;
  int depth = 0;
  bool in_phrase = false, after_not = false;
  int not_depth = -1;  // the depth of a group "! ( ... )" whose terms are excluded
  for (size_t i = 0; i < form.size(); ++i) {
    const char c = form[i];
    if (c == '0' && i + 1 < form.size() && form[i + 1] == 'x') {
      size_t end = i + 2;
      while (end < form.size() && IsTermByte(form[end])) ++end;
      terms_.push_back({form.substr(i, end - i), PatternOf(form, i + 2, end),
                        after_not || not_depth >= 0});
      after_not = false;
      i = end - 1;
    } else if (c == '"') {
      if (!in_phrase && i + 1 < form.size() && form[i + 1] == '"') {
        Refuse("a phrase needs words between its quotes", IX_ERR_QUOTES);
      }
      in_phrase = !in_phrase;
      wants_positions_ = true;
    } else if (c == 'w') {
      wants_positions_ = true;
      if (i + 2 >= form.size() || form[i + 1] != ':' ||
          !std::isdigit(static_cast<unsigned char>(form[i + 2]))) {
        Refuse("w/ needs a number right after it, as in apple w/3 pie", IX_ERR_BAD_PARAMETER);
      }
    } else if (c == '!') {
      after_not = true;
    } else if (c == '(' && !in_phrase) {
      if (after_not && not_depth < 0) not_depth = depth;
      after_not = false;
      ++depth;
    } else if (c == ')' && !in_phrase) {
      if (--depth < 0) Refuse("a \")\" has no \"(\" before it", IX_ERR_PARENS);
      if (depth == not_depth) not_depth = -1;
    }
  }
  if (depth > 0) Refuse("a \"(\" is not closed by a \")\"", IX_ERR_PARENS);
  if (in_phrase) Refuse("a phrase is not closed: add its closing quote", IX_ERR_RIGHT_QUOTE);
  if (terms_.empty()) Refuse("the query holds no word to search for", IX_ERR_QUERY);
}

bool MatchesPattern(const std::string& pattern, const std::string& word) {
  size_t p = 0, w = 0;
  size_t star = std::string::npos, star_word = 0;
  while (w < word.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_word = w;
      continue;
    }
    if (p < pattern.size()) {
      const bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
      const char wanted = escaped ? pattern[p + 1] : pattern[p];
      if ((!escaped && wanted == '?') || wanted == word[w]) {
        p += escaped ? 2 : 1;
        ++w;
        continue;
      }
    }
    if (star == std::string::npos) return false;
    p = star + 1;
    w = ++star_word;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tessel
