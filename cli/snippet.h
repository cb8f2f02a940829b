// The snippet search prints for a record: a stretch of its text around the first hit, on one
// line, cut at word boundaries, with the hit words marked and the delimiter "<REC>" left out.
// Word positions are counted as the indexer counts them: runs of word characters
// (word_characters.h) from 1 at the record's start, the delimiter being no word. Free
// functions, used by search.
#pragma once

#include <cstdint>
#include <functional>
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

// The positions of the record's words (lower-cased as the indexer lower-cases them) that
// `wanted` accepts: the hits of an index that keeps no positions of its own.
std::set<uint32_t> PositionsOfWords(const std::string& record_text,
                                    const std::function<bool(const std::string&)>& wanted);

}  // namespace tessel
