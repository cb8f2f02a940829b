#include "query/query_conversion.h"

#include <cstdint>

namespace tessel {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The walk reads the text as if every "w/" had been replaced by ";:" in place: the proximity
// operator travels as two delimiters and becomes "w:" in the output. Reading through this view
// leaves the caller's text untouched.
uint8_t ViewedByte(const uint8_t* text, size_t i) {
  if (text[i] == 'w' && text[i + 1] == '/') return ';';
  if (text[i] == '/' && i > 0 && text[i - 1] == 'w') return ':';
  return text[i];
}

bool IsDelimiter(uint8_t byte) {
  switch (byte) {
    case ' ': case '\t': case '\n': case '\r': case '&': case '|': case '!': case '^':
    case '(': case ')': case ':': case ';': case '"': case '-': case '>': case '<':
      return true;
    default:
      return false;
  }
}

bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

char* PutHex(char* out, uint8_t byte) {
  *out++ = kHexDigits[byte >> 4];
  *out++ = kHexDigits[byte & 0x0F];
  return out;
}

// Every ";:" in the output is a proximity operator: one written w/, or typed as ;: itself.
void RestoreProximity(char* output) {
  for (char* p = output; p[0] != '\0'; ++p) {
    if (p[0] == ';' && p[1] == ':') p[0] = 'w';
  }
}

}  // namespace

void ConvertQuery(const char* query, char* output) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>(query);
  char* out = output;
  bool inWord = false;
  size_t i = 0;
  for (uint8_t byte = ViewedByte(text, i); byte != 0; byte = ViewedByte(text, i)) {
    uint8_t handled = byte;
    if (byte == '\\' || !IsDelimiter(byte)) {
      if (byte == '\\' && text[i + 1] == 0) break;
      if (!inWord) {
        *out++ = '0';
        *out++ = 'x';
        inWord = true;
      }
      if (byte == '\\') {
        handled = ViewedByte(text, i + 1);
        out = PutHex(out, handled);
        i += 2;
      } else if (byte == '*' || byte == '?') {
        *out++ = static_cast<char>(byte);
        ++i;
      } else {
        out = PutHex(out, byte);
        ++i;
      }
    } else {
      *out++ = static_cast<char>(byte);
      inWord = false;
      ++i;
    }
    if (handled == ':') {
      for (uint8_t digit = ViewedByte(text, i); IsDigit(digit); digit = ViewedByte(text, i)) {
        *out++ = static_cast<char>(digit);
        ++i;
      }
    }
  }
  *out = '\0';
  RestoreProximity(output);
}

}  // namespace tessel
