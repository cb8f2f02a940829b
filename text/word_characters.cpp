/*
 * Measures and lower-cases word characters by way of their code points. WordCharacterLength takes
 * ASCII by a direct test; for other bytes it gets a length from the lead byte, decodes the
 * sequence and asks the shared locale about the result. LowerCaseCharacter relies on that
 * measurement having succeeded, and LowerCased runs the two in that order along a whole string.
 */
#include "word_characters.h"

#include <locale.h>
#include <wctype.h>

namespace tessel {
namespace {

// The locale that classifies and lower-cases characters; none when the system lacks it.
locale_t UnicodeLocale() {
  // Made on the first call and kept for the life of the process; a failed creation is kept too, as
  // a null locale.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The code point of the valid UTF-8 sequence of `length` bytes at text; 0 when the bytes are
// not one (a continuation byte missing, an overlong form, a surrogate, beyond U+10FFFF).
char32_t Decode(const uint8_t* text, size_t length) {
  // Both tables are indexed by sequence length, 2 to 4; the first two entries are only padding.
  static constexpr uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t code = text[0] & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(text[i])) return 0;
    code = code << 6 | (text[i] & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach, so it is refused.
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return code;
}

// The length a lead byte announces, or 0 for a byte that cannot begin a sequence.
size_t SequenceLength(uint8_t lead) {
  // C0 and C1 could only begin overlong forms, and F5 upwards only codes beyond U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Inverse of Decode: U+00E9 gives C3 (C0 | 3) and A9 (80 | 29).
size_t Encode(char32_t code, uint8_t* out) {
  if (code < 0x80) {
    out[0] = static_cast<uint8_t>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | code >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | code >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | code >> 18);
  out[1] = static_cast<uint8_t>(0x80 | (code >> 12 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
  return 4;
}

}  // namespace

size_t WordCharacterLength(const uint8_t* text, size_t size) {
  if (size == 0) return 0;
  if (text[0] < 0x80) return IsAsciiWordCharacter(text[0]) ? 1 : 0;
  const size_t length = SequenceLength(text[0]);
  const locale_t locale = UnicodeLocale();
  // The size test must precede Decode, which reads length bytes unchecked.
  if (length == 0 || length > size || locale == static_cast<locale_t>(0)) return 0;
  const char32_t code = Decode(text, length);
  return code != 0 && iswalnum_l(static_cast<wint_t>(code), locale) ? length : 0;
}

size_t LowerCaseCharacter(const uint8_t* character, size_t length, uint8_t* out) {
  if (length == 1) {
    out[0] = AsciiLowerCase(character[0]);
    return 1;
  }
  // A length above 1 implies that the locale exists and the bytes decode.
  const wint_t code =
      towlower_l(static_cast<wint_t>(Decode(character, length)), UnicodeLocale());
  return Encode(static_cast<char32_t>(code), out);
}

std::string LowerCased(std::string_view text) {
  std::string lower;
  // Only an estimate, since a lower-case form can be longer than its original.
  lower.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = WordCharacterLength(text, i);
    if (length == 0) {
      lower.push_back(text[i++]);
      continue;
    }
    uint8_t character[kLongestWordCharacter];
    const size_t lower_length = LowerCaseCharacter(
        reinterpret_cast<const uint8_t*>(text.data()) + i, length, character);
    lower.append(reinterpret_cast<const char*>(character), lower_length);
    i += length;
  }
  return lower;
}

}  // namespace tessel
