/*
 * Converts between bytes and display characters through one shared mapping: SingleByteCharacter
 * turns a byte into a character and SingleByteOf reverses it, so single-byte text can be decoded
 * and encoded back unchanged. Utf8Sequence checks one multi-byte sequence at a time. Where it
 * returns 0, the mixed decoder falls back to the single-byte mapping, while the UTF-8 test fails.
 */
#include "display_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tessel {

namespace {

// Windows-1252 at 0x80-0x9F; the five bytes it leaves undefined stay their C1 control codes.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Must differ from every character the other 255 bytes map to, or encoding could not restore the
// zero byte.
constexpr char16_t kNulSymbol = 0x2400;

char16_t SingleByteCharacter(uint8_t byte) {
  if (byte == 0) return kNulSymbol;
  if (byte >= 0x80 && byte < 0xA0) return kWindows1252High[byte - 0x80];
  return byte;
}

// The length of the valid UTF-8 sequence at bytes[i] (its code point in *code), or 0.
int Utf8Sequence(const QByteArray& bytes, qsizetype i, char32_t* code) {
  const auto at = [&bytes](qsizetype k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = at(i);
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 only values past 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Comes before the loop reads ahead, so a sequence cut off by the end of the bytes is invalid.
  if (i + length > bytes.size()) return 0;
  for (int k = 1; k < length; ++k) {
    const uint8_t next = at(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past the last
  // code point.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// The byte whose character is c, or nothing.
std::optional<uint8_t> SingleByteOf(char16_t c) {
  if (c == kNulSymbol) return 0;
  if ((c > 0 && c < 0x80) || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  const auto* found = std::find(kWindows1252High.begin(), kWindows1252High.end(), c);
  if (found == kWindows1252High.end()) return std::nullopt;
  return static_cast<uint8_t>(0x80 + (found - kWindows1252High.begin()));
}

}  // namespace

QString DecodeSingleByteText(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char byte : bytes) text.append(QChar(SingleByteCharacter(static_cast<uint8_t>(byte))));
  return text;
}

bool EncodeSingleByteText(const QString& text, QByteArray* bytes) {
  bytes->clear();
  bytes->reserve(text.size());
  for (const QChar c : text) {
    const std::optional<uint8_t> byte = SingleByteOf(c.unicode());
    // On failure *bytes keeps what was encoded before the character that has no byte.
    if (!byte) return false;
    bytes->append(static_cast<char>(*byte));
  }
  return true;
}

bool IsUtf8Text(const QByteArray& bytes) {
  for (qsizetype i = 0; i < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte == 0) return false;
    char32_t code = 0;
    const int length = byte < 0x80 ? 1 : Utf8Sequence(bytes, i, &code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

QString DecodeDisplayText(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    char32_t code = 0;
    // ASCII takes length 0 as well, which sends it to the single-byte branch, where a zero byte
    // gets its symbol.
    const int length = byte < 0x80 ? 0 : Utf8Sequence(bytes, i, &code);
    if (length == 0) {
      text.append(QChar(SingleByteCharacter(byte)));
      // Steps over one byte only, so a valid sequence starting at the next byte is still
      // recognised.
      ++i;
      continue;
    }
    const char32_t one[1] = {code};
    // A code point above 0xFFFF becomes two QChars, a surrogate pair.
    text.append(QString::fromUcs4(one, 1));
    i += length;
  }
  return text;
}

}  // namespace tessel
