#include "json_text.h"

#include <cstdio>

namespace tessel {
namespace {

// Length of the well-formed UTF-8 sequence of two to four bytes starting at i, or 0. The
// second byte's range depends on the first, which rules out overlong forms (C0, C1, E0 80-9F,
// F0 80-8F), surrogates (ED A0-BF) and code points above U+10FFFF (F4 90-BF, F5-FF).
size_t Utf8SequenceLength(const std::string& bytes, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(bytes[i]);
  size_t length = 0;
  unsigned char second_low = 0x80, second_high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) second_low = 0xa0;
    if (lead == 0xed) second_high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) second_low = 0x90;
    if (lead == 0xf4) second_high = 0x8f;
  }
  if (length == 0 || i + length > bytes.size()) return 0;
  const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
  if (second < second_low || second > second_high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

void AppendEscape(unsigned char byte, std::string* out) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", byte);
  *out += escape;
}

}  // namespace

std::string JsonText(const std::string& bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7f) {
      AppendEscape(byte, &out);
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (const size_t length = Utf8SequenceLength(bytes, i)) {
      out.append(bytes, i, length);
      i += length - 1;
    } else {
      AppendEscape(byte, &out);
    }
  }
  return out + "\"";
}

}  // namespace tessel
