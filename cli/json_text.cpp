#include "json_text.h"

#include <cstdio>

namespace tessel {
namespace {

// Length of the valid UTF-8 sequence of two to four bytes starting at i, or 0.
size_t Utf8SequenceLength(const std::string& bytes, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(bytes[i]);
  const size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                        : lead >= 0xe0 && lead <= 0xef ? 3
                        : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                       : 0;
  if (length == 0 || i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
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
