#include "prepared_query.h"

#include <algorithm>
#include <cstdint>

#include "word_characters.h"

namespace tessel {
namespace {

constexpr std::string_view kTypographicApostrophe = "\xE2\x80\x99";

bool IsWordCharacterAt(std::string_view text, size_t at) {
  return at < text.size() && WordCharacterLength(text, at) > 0;
}

// The length of the hyphen or apostrophe at `at` when a word character stands directly on
// either side of it, else 0.
size_t JoinerLength(std::string_view text, size_t at) {
  if (at == 0 || at >= text.size()) return 0;
  size_t length = 0;
  if (text[at] == '-' || text[at] == '\'') {
    length = 1;
  } else if (text.substr(at).starts_with(kTypographicApostrophe)) {
    length = kTypographicApostrophe.size();
  }
  if (length == 0 || !IsWordCharacterAt(text, at + length)) return 0;
  // The character before the joiner ends there: step back over its continuation bytes.
  size_t start = at - 1;
  while (start > 0 && at - start < kLongestWordCharacter &&
         (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return WordCharacterLength(text, start) == at - start ? length : 0;
}

// Wildcards belong to the term they stand in, so a phrase closes after them.
bool IsTermByte(std::string_view text, size_t at) {
  return IsWordCharacterAt(text, at) || (at < text.size() && (text[at] == '*' || text[at] == '?'));
}

size_t TermEnd(std::string_view text, size_t at) {
  while (IsTermByte(text, at)) at += std::max<size_t>(1, WordCharacterLength(text, at));
  return at;
}

}  // namespace

std::string PrepareQuery(std::string_view query) {
  const std::string lower = LowerCased(query);
  const std::string_view text = lower;
  std::string prepared;
  prepared.reserve(text.size() + 8);
  bool in_quotes = false;
  for (size_t i = 0; i < text.size();) {
    if (!IsTermByte(text, i)) {
      if (text[i] == '"') in_quotes = !in_quotes;
      prepared.push_back(text[i++]);
      continue;
    }
    size_t end = TermEnd(text, i);
    if (JoinerLength(text, end) == 0) {
      prepared.append(text, i, end - i);
      i = end;
      continue;
    }
    if (!in_quotes) prepared.push_back('"');
    for (size_t joiner = JoinerLength(text, end);; joiner = JoinerLength(text, end)) {
      prepared.append(text, i, end - i);
      if (joiner == 0) break;
      prepared.push_back(' ');
      i = end + joiner;
      end = TermEnd(text, i);
    }
    if (!in_quotes) prepared.push_back('"');
    i = end;
  }
  return prepared;
}

}  // namespace tessel
