// ConvertQuery: turns the text a user types into the engine's query language, which
// QueryParserT evaluates. Every word becomes a hexadecimal term (0x and two lowercase hex digits
// per byte), a backslash makes the next byte part of the current word whatever it is, `*` and
// `?` stay wildcards inside a term, a colon keeps the digits that follow it, and `w/` becomes
// the proximity operator `w:`. Owns nothing and keeps no state; ixConvertQuery calls it.
#pragma once

#include <cstddef>

namespace tessel {

// The most bytes ConvertQuery writes for an input of length bytes, terminating zero included.
// Each input byte gives at most two output bytes and each word adds two for its 0x; words are
// separated by at least one delimiter, so there are at most (length + 1) / 2 of them. That is at
// most 3 * length + 2, within the 4 * length + 1 bytes the reader application provides (for
// length >= 1).
constexpr size_t ConvertedQueryCapacity(size_t length) {
  return 2 * length + 2 * ((length + 1) / 2) + 1;
}

// Writes the converted, zero-terminated form of query into output; query is only read. A
// backslash that ends the text escapes nothing and ends the conversion.
// REQUIRES: query is zero-terminated; output holds ConvertedQueryCapacity(strlen(query)) bytes
// and does not overlap query.
void ConvertQuery(const char* query, char* output);

}  // namespace tessel
