#include "snippet.h"

#include <algorithm>
#include <vector>

#include "word_characters.h"

namespace tessel {
namespace {

constexpr size_t kLeadingContext = 50;
constexpr size_t kLongestKey = 255;  // the indexer cuts longer words
constexpr char kDelimiter[] = "<REC>";
constexpr size_t kDelimiterLength = sizeof kDelimiter - 1;

struct WordSpan {
  size_t begin;
  size_t end;
};

// The byte spans of the record's words; the word at position p is element p - 1.
std::vector<WordSpan> WordSpans(const std::string& text) {
  std::vector<WordSpan> spans;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, kDelimiterLength, kDelimiter) == 0) {
      i += kDelimiterLength;
    } else if (WordCharacterLength(text, i) > 0) {
      const size_t begin = i;
      while (const size_t length = WordCharacterLength(text, i)) i += length;
      spans.push_back({begin, i});
    } else {
      ++i;
    }
  }
  return spans;
}

// Line ends, tabs, other control bytes and the delimiter become single spaces, so the
// snippet is one line of the record's own text.
void AppendFlattened(const std::string& text, size_t begin, size_t end, std::string* out) {
  for (size_t i = begin; i < end; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool delimiter =
        i + kDelimiterLength <= end && text.compare(i, kDelimiterLength, kDelimiter) == 0;
    if (delimiter) i += kDelimiterLength - 1;
    const bool blank = delimiter || byte < 0x20 || byte == 0x7f || byte == ' ';
    if (!blank) {
      out->push_back(static_cast<char>(byte));
    } else if (!out->empty() && out->back() != ' ') {
      out->push_back(' ');
    }
  }
}

// The snippet begins at a word: the first one that starts within the context before the
// first hit (the hit itself at the latest).
size_t SnippetBegin(const std::vector<WordSpan>& spans, size_t first_hit) {
  if (first_hit <= kLeadingContext) return 0;
  const size_t earliest = first_hit - kLeadingContext;
  for (const WordSpan& span : spans) {
    if (span.begin >= earliest) return std::min(span.begin, first_hit);
  }
  return first_hit;
}

// The snippet ends after a word, unless that would cut away more than half of it (a single
// word longer than that is cut where the width ends).
size_t SnippetEnd(const std::vector<WordSpan>& spans, size_t begin, size_t size, size_t width) {
  const size_t end = std::min(size, begin + width);
  if (end == size) return end;
  size_t word_end = begin;
  for (const WordSpan& span : spans) {
    if (span.end <= end) word_end = std::max(word_end, span.end);
    if (span.begin < end && span.end > end) break;
  }
  return word_end >= begin + width / 2 ? word_end : end;
}

// The word's key as the indexer makes it: lower-cased a character at a time, and cut after the
// last whole character that fits into a key.
std::string KeyOf(const std::string& text, const WordSpan& span) {
  std::string key;
  for (size_t i = span.begin; i < span.end;) {
    const size_t length = WordCharacterLength(text, i);
    uint8_t lower[kLongestWordCharacter];
    const size_t lower_length =
        LowerCaseCharacter(reinterpret_cast<const uint8_t*>(text.data()) + i, length, lower);
    if (key.size() + lower_length > kLongestKey) break;
    key.append(reinterpret_cast<const char*>(lower), lower_length);
    i += length;
  }
  return key;
}

}  // namespace

std::set<uint32_t> PositionsOfWords(const std::string& record_text,
                                    const std::function<bool(const std::string&)>& wanted) {
  std::set<uint32_t> positions;
  const std::vector<WordSpan> spans = WordSpans(record_text);
  for (size_t i = 0; i < spans.size(); ++i) {
    if (wanted(KeyOf(record_text, spans[i]))) positions.insert(static_cast<uint32_t>(i + 1));
  }
  return positions;
}

std::string MakeSnippet(const std::string& record_text, const std::set<uint32_t>& positions,
                        const SnippetStyle& style) {
  const std::vector<WordSpan> spans = WordSpans(record_text);
  std::vector<WordSpan> hits;
  for (uint32_t position : positions) {
    if (position >= 1 && position <= spans.size()) hits.push_back(spans[position - 1]);
  }
  const size_t begin = SnippetBegin(spans, hits.empty() ? 0 : hits.front().begin);
  const size_t end = SnippetEnd(spans, begin, record_text.size(), style.width);
  std::string snippet = begin > 0 ? "..." : "";
  size_t at = begin;
  for (const WordSpan& hit : hits) {
    if (hit.begin < at || hit.end > end) continue;
    AppendFlattened(record_text, at, hit.begin, &snippet);
    snippet += style.mark_begin + record_text.substr(hit.begin, hit.end - hit.begin) +
               style.mark_end;
    at = hit.end;
  }
  AppendFlattened(record_text, at, end, &snippet);
  while (!snippet.empty() && snippet.back() == ' ') snippet.pop_back();
  if (end < record_text.size()) snippet += "...";
  return snippet;
}

}  // namespace tessel
