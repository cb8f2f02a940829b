// Word characters and the one lower-case mapping of words, shared by everything that must
// agree on what a word is: the text scanner that indexes words, the query preparation that
// looks them up, and the programs that mark them in a record. A word character is an ASCII
// letter or digit, or a valid UTF-8 sequence (shortest form, no surrogate) encoding a letter or
// a digit as the C library's "C.UTF-8" locale classifies it; every other byte, invalid UTF-8
// included, separates words. Lower-casing is Unicode's simple mapping, one character at a time.
// Without that locale only ASCII letters and digits are word characters. Free functions; the
// locale is made once per process; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

// The longest word character, in bytes.
inline constexpr size_t kLongestWordCharacter = 4;

// ASCII letters and digits are word characters, one byte each, lower-cased by themselves.
inline bool IsAsciiWordCharacter(uint8_t c) {
  const uint8_t letter = c | 0x20;  // 'A' to 'Z' become 'a' to 'z'
  return static_cast<uint8_t>(c - '0') <= 9 || static_cast<uint8_t>(letter - 'a') <= 25;
}

inline uint8_t AsciiLowerCase(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
}

// The length in bytes (1 to 4) of the word character at the start of the `size` bytes at
// text, or 0 when they do not begin with one (a sequence cut short by `size` is no word
// character).
size_t WordCharacterLength(const uint8_t* text, size_t size);

inline size_t WordCharacterLength(std::string_view text, size_t at) {
  return WordCharacterLength(reinterpret_cast<const uint8_t*>(text.data()) + at,
                             text.size() - at);
}

// Writes the lower-case form of one word character (`length` bytes at character, as
// WordCharacterLength measured them) to out, which holds kLongestWordCharacter bytes, and
// returns its length in bytes, which may differ from `length`.
size_t LowerCaseCharacter(const uint8_t* character, size_t length, uint8_t* out);

// Every word character of text lower-cased; other bytes are kept as they are.
std::string LowerCased(std::string_view text);

}  // namespace tessel
