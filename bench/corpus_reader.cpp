/*
 * Gathers the lines of a corpus file up to each separator into one record, and cuts a record's
 * text into words. Next reuses one getline buffer, freed by the destructor. Tokenise keeps no
 * state, so callers can pass the same string and vector for each record.
 */
#include "corpus_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

constexpr size_t kLongestWord = 255;
constexpr std::string_view kSeparator = "<REC>";

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char Lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

}  // namespace

CorpusReader::~CorpusReader() {
  std::free(line_);
  if (stream_ != nullptr) std::fclose(stream_);
}

int CorpusReader::Open(const std::string& path) {
  stream_ = std::fopen(path.c_str(), "rb");
  if (stream_ == nullptr) return 0;
  // Large reads keep the floor a measure of the tokeniser, not of the system calls.
  std::setvbuf(stream_, nullptr, _IOFBF, 1 << 20);
  return 1;
}

int CorpusReader::Next(std::string* text) {
  text->clear();
  if (ended_) return 0;
  bool any = false;
  for (;;) {
    const ssize_t length = getline(&line_, &capacity_, stream_);
    if (length < 0) {
      ended_ = true;
      // A last record without a closing separator still counts, while a separator at the very end
      // adds no empty record.
      return any;
    }
    std::string_view line(line_, static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line == kSeparator) return 1;
    // Testing any, not text->empty(), keeps a leading blank line: "" then "a" gives "\na".
    if (any) text->push_back('\n');
    text->append(line);
    any = true;
  }
}

void Tokenise(std::string_view text, std::string* lowered, std::vector<std::string_view>* words) {
  // Sized before any view is taken, since a later reallocation would leave the views dangling.
  lowered->resize(text.size());
  words->clear();
  size_t i = 0;
  while (i < text.size()) {
    if (!IsWordByte(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) {
      (*lowered)[i] = Lower(static_cast<unsigned char>(text[i]));
      ++i;
    }
    // A run of 300 bytes gives one word of 255; i is already past the other 45.
    const size_t length = std::min(i - start, kLongestWord);
    words->emplace_back(lowered->data() + start, length);
  }
}

uint32_t CountRecords(const std::string& path) {
  CorpusReader reader;
  if (!reader.Open(path)) return 0;
  std::string text;
  uint32_t records = 0;
  while (reader.Next(&text)) ++records;
  return records;
}

}  // namespace tessel
