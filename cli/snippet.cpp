#include "snippet.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tessel {
namespace {

constexpr size_t kLeadingContext = 50;

struct WordSpan {
  size_t begin;
  size_t end;
};

bool IsWordByte(unsigned char byte) { return std::isalnum(byte) != 0 && byte < 0x80; }

// The byte spans of the record's words; the word at position p is element p - 1.
std::vector<WordSpan> WordSpans(const std::string& text) {
  std::vector<WordSpan> spans;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 5, "<REC>") == 0) {
      i += 5;
    } else if (IsWordByte(static_cast<unsigned char>(text[i]))) {
      const size_t begin = i;
      while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
      spans.push_back({begin, i});
    } else {
      ++i;
    }
  }
  return spans;
}

// Line ends, tabs and other control bytes become single spaces, so the snippet is one line.
void AppendFlattened(const std::string& text, size_t begin, size_t end, std::string* out) {
  for (size_t i = begin; i < end; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool blank = byte < 0x20 || byte == 0x7f || byte == ' ';
    if (!blank) {
      out->push_back(static_cast<char>(byte));
    } else if (!out->empty() && out->back() != ' ') {
      out->push_back(' ');
    }
  }
}

}  // namespace

std::string MakeSnippet(const std::string& record_text, const std::set<uint32_t>& positions,
                        const SnippetStyle& style) {
  const std::vector<WordSpan> spans = WordSpans(record_text);
  std::vector<WordSpan> hits;
  for (uint32_t position : positions) {
    if (position >= 1 && position <= spans.size()) hits.push_back(spans[position - 1]);
  }
  const size_t first = hits.empty() ? 0 : hits.front().begin;
  const size_t begin = first > kLeadingContext ? first - kLeadingContext : 0;
  const size_t end = std::min(record_text.size(), begin + style.width);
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
