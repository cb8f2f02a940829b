// libFuzzer target for the text scanner: the input's first byte picks the break mode and
// whether a filler comes first, its second byte the filler's length short of the scanner's
// 64 KiB buffer, and the rest is the text; a filler puts that text across the buffer's first
// refill. The scanner runs into a checking session and a memory pointer stream. Aborts when a
// word is empty, longer than 255 bytes, holds anything but word characters or is not its own
// lower-case form;
// when the pointer stream does not begin with 0, goes back, repeats an offset but for a
// "<REC>" at the very start, points outside the text or holds other than one entry per break
// plus one; or when the words, the breaks or the key record at each break differ from a plain
// reading of the token rules over the whole text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text_scanner.h"
#include "word_characters.h"

namespace {

constexpr size_t kBufferBytes = 65536;
constexpr size_t kMaxWord = 255;

void Check(bool condition) {
  if (!condition) std::abort();
}

size_t WordCharacterAt(const std::string& text, size_t at) {
  return at < text.size() ? tessel::WordCharacterLength(text, at) : 0;
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// What a scan hands to its session.
struct Scan {
  std::vector<std::string> words;
  std::vector<uint64_t> breaks;           // offsets, for the reading of the rules
  std::vector<std::string> keys_at_breaks;
};

struct CheckingSession {
  Scan scan;

  static std::string Text(const WordKey* key) {
    return std::string(reinterpret_cast<const char*>(key->characters), key->length);
  }
  static void Word(void* session, WordKey* key, int32_t* status) {
    *status = 0;
    Check(key->length >= 1 && key->length <= kMaxWord);
    const std::string word = Text(key);
    for (size_t i = 0; i < word.size();) {
      const size_t length = tessel::WordCharacterLength(word, i);
      Check(length > 0);
      i += length;
    }
    Check(tessel::LowerCased(word) == word);
    static_cast<CheckingSession*>(session)->scan.words.push_back(word);
  }
  static void Break(void* session, WordKey* key, int32_t* status) {
    *status = 0;
    Check(key->length <= kMaxWord);
    static_cast<CheckingSession*>(session)->scan.keys_at_breaks.push_back(Text(key));
  }
};

// The token rules read over the whole text at once, with no buffer in between.
Scan ReadRules(const std::string& text, tessel::BreakMode mode) {
  Scan scan;
  std::string key;
  const auto at = [&text](size_t i) { return i < text.size() ? text[i] : -1; };
  const auto make_break = [&](size_t position) {
    scan.breaks.push_back(position);
    scan.keys_at_breaks.push_back(key);
  };
  const auto starts_paragraph = [&](size_t i) {
    return WordCharacterAt(text, i) > 0 || at(i) == ' ';
  };
  for (size_t p = 0; p < text.size();) {
    if (WordCharacterAt(text, p) > 0) {
      size_t end = p;
      while (WordCharacterAt(text, end) > 0) end += WordCharacterAt(text, end);
      // Cut at 255 bytes, back to the start of the character the cut falls in.
      key = tessel::LowerCased(text.substr(p, end - p));
      size_t cut = std::min(key.size(), kMaxWord);
      while (cut < key.size() && (static_cast<uint8_t>(key[cut]) & 0xC0) == 0x80) --cut;
      key.resize(cut);
      scan.words.push_back(key);
      p = end;
    } else if (text.compare(p, 5, "<REC>") == 0) {
      if (mode == tessel::BreakMode::REC_DELIMITER) make_break(p);
      p += 5;
    } else {
      size_t length = 1;
      if (IsLineEnd(at(p))) {
        if (IsLineEnd(at(p + 1)) && IsLineEnd(at(p + 2)) && IsLineEnd(at(p + 3)) &&
            starts_paragraph(p + 4)) {
          length = 4;
        } else if (at(p) == '\n' && at(p + 1) == '\n' && starts_paragraph(p + 2)) {
          length = 2;
        } else if (at(p + 1) == '\t') {
          length = 2;
        } else if (text.compare(p + 1, 5, "     ") == 0) {
          length = at(p + 6) == ' ' ? 7 : 6;
        }
      }
      if (length > 1 && mode == tessel::BreakMode::PARAGRAPHS && !scan.words.empty()) {
        make_break(p);
      }
      p += length;
    }
  }
  return scan;
}

// Most texts go without a filler, which would make each run a thousand times longer.
std::string Filler(uint8_t kind, uint8_t shortfall) {
  static const char kFillers[] = {'\0', '.', 'a', '\n', '\0', '\0', '\0', '\0'};
  const char filler = kFillers[(kind >> 1) & 7];
  return filler == '\0' ? std::string() : std::string(kBufferBytes - shortfall, filler);
}

std::vector<uint64_t> Decode(const char* bytes, size_t size) {
  std::vector<uint64_t> entries;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes + i);
    entries.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const tessel::BreakMode mode =
      (data[0] & 1) != 0 ? tessel::BreakMode::REC_DELIMITER : tessel::BreakMode::PARAGRAPHS;
  std::string text = Filler(data[0], data[1]);
  text.append(reinterpret_cast<const char*>(data + 2), size - 2);

  std::FILE* input = text.empty() ? std::fopen("/dev/null", "rb")
                                  : fmemopen(text.data(), text.size(), "rb");
  char* pointer_bytes = nullptr;
  size_t pointer_size = 0;
  std::FILE* pointers = open_memstream(&pointer_bytes, &pointer_size);
  Check(input != nullptr && pointers != nullptr);
  CheckingSession session;
  tessel::TextScanner scanner;
  const int32_t status =
      scanner.Run(input, pointers, mode, {&session, &CheckingSession::Word,
                                          &CheckingSession::Break});
  std::fclose(input);
  std::fclose(pointers);
  const std::vector<uint64_t> entries = Decode(pointer_bytes, pointer_size);
  std::free(pointer_bytes);
  Check(status == 0 && scanner.FailureMessage().empty());

  Check(pointer_size % 4 == 0);
  Check(entries.size() == session.scan.keys_at_breaks.size() + 1);
  Check(entries[0] == 0);
  for (size_t k = 1; k < entries.size(); ++k) {
    Check(entries[k] < text.size());
    Check(entries[k] > entries[k - 1] ||
          (k == 1 && mode == tessel::BreakMode::REC_DELIMITER && text.starts_with("<REC>")));
  }

  const Scan expected = ReadRules(text, mode);
  Check(session.scan.words == expected.words);
  Check(session.scan.keys_at_breaks == expected.keys_at_breaks);
  Check(std::vector<uint64_t>(entries.begin() + 1, entries.end()) == expected.breaks);
  Check(scanner.key_record()->length ==
        (expected.words.empty() ? 0 : expected.words.back().size()));
  return 0;
}
