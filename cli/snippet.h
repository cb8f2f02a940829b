// The snippet search prints for a record: a stretch of its text around the first hit, on one
// line, with the hit words marked. Word positions are counted as the indexer counts them:
// runs of ASCII letters and digits from 1 at the record's start, the delimiter "<REC>" being
// no word. Free functions, used by search.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace tessel {

struct SnippetStyle {
  size_t width = 160;         // bytes of text shown at most
  std::string mark_begin;     // written before each hit word ("" for none)
  std::string mark_end;       // written after it
};

// A snippet of record_text. With hit positions (a word-level index) it shows the text around
// the first of them and marks every hit word in view; without them, the record's beginning.
std::string MakeSnippet(const std::string& record_text, const std::set<uint32_t>& positions,
                        const SnippetStyle& style);

}  // namespace tessel
