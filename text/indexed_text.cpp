/*
 * Writes and reads back the record that ties an index to its text, and judges a text on disk
 * against it. Saving and loading meet only in the settings file, so the key names and number
 * formats used on both sides must agree. Checksums are computed by streaming ranges of the text
 * through one running value, which makes the order of the ranges part of the result. The
 * comparison loads the record first, then goes from cheap tests to costly ones, stopping at the
 * first that decides. Failures come back as empty optionals or false.
 */
#include "indexed_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "checksum.h"
#include "ini_file.h"

namespace tessel {
namespace {

constexpr const char* kSection = "Command Line Index";
constexpr uint64_t kEndBytes = 64 * 1024;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File OpenText(const std::string& name) {
  return File(std::fopen(name.c_str(), "rbe"), &std::fclose);
}

std::string Hex(uint64_t value) {
  // Sixteen digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Accepts only a string that is hexadecimal digits to its very end: "12g4" stops at the g and
// gives nothing. An empty string gives nothing too, which is how a TextEnds value blanked by
// SaveIndexedText loads as absent.
std::optional<uint64_t> FromHex(const std::string& text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || failure != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Carries checksum on over `bytes` bytes of text from `offset`. 1/0.
bool SumBytes(std::FILE* text, uint64_t offset, uint64_t bytes, uint64_t* checksum) {
  if (fseeko(text, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  // For zero bytes the buffer is empty and the loop never runs, so the checksum stays as it was
  // passed in.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(bytes, 1 << 16)));
  while (bytes > 0) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
    // A text that ends early is a failure, not a shorter sum. The checksum may already have
    // advanced by then, so callers must discard it.
    if (std::fread(buffer.data(), 1, wanted, text) != wanted) return false;
    *checksum = Fnv1a(buffer.data(), wanted, *checksum);
    bytes -= wanted;
  }
  return true;
}

std::optional<uint64_t> Size(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace

std::optional<IndexedText> LoadIndexedText(const std::string& settings_file_name) {
  const IniFile file(settings_file_name);
  // The default of -1 marks a missing key, since 0 is a valid length for an empty text.
  const int64_t bytes = file.ReadInteger(kSection, "TextBytes", -1);
  const std::optional<uint64_t> checksum = FromHex(file.ReadString(kSection, "TextChecksum", ""));
  const int64_t mode = file.ReadInteger(kSection, "BreakMode", 0);
  if (bytes < 0 || !checksum ||
      (mode != static_cast<int64_t>(BreakMode::REC_DELIMITER) &&
       mode != static_cast<int64_t>(BreakMode::PARAGRAPHS))) {
    return std::nullopt;
  }
  IndexedText indexed{static_cast<uint64_t>(bytes), *checksum, static_cast<BreakMode>(mode),
                      std::nullopt, std::nullopt};
  const int64_t modified = file.ReadInteger(kSection, "TextModified", -1);
  // A negative time counts as absent, which costs CompareWithIndexedText its shortcut but not its
  // answer.
  if (modified >= 0) indexed.modified = modified;
  indexed.ends = FromHex(file.ReadString(kSection, "TextEnds", ""));
  return indexed;
}

bool SaveIndexedText(const std::string& settings_file_name, const IndexedText& indexed) {
  IniFile file(settings_file_name);
  bool written =
      file.WriteInteger(kSection, "TextBytes", static_cast<int64_t>(indexed.bytes)) &&
      file.WriteString(kSection, "TextChecksum", Hex(indexed.checksum)) &&
      file.WriteInteger(kSection, "BreakMode", static_cast<int64_t>(indexed.break_mode));
  // A record without them must not keep the values of an earlier indexing.
  written = written && file.WriteString(kSection, "TextModified",
                                        indexed.modified ? std::to_string(*indexed.modified) : "");
  written = written &&
            file.WriteString(kSection, "TextEnds", indexed.ends ? Hex(*indexed.ends) : "");
  return written && file.Save();
}

std::optional<uint64_t> ChecksumOfPrefix(const std::string& text_file_name, uint64_t bytes) {
  const File text = OpenText(text_file_name);
  uint64_t checksum = kFnv1aStart;
  if (!text || !SumBytes(text.get(), 0, bytes, &checksum)) return std::nullopt;
  return checksum;
}

std::optional<uint64_t> EndsChecksum(const std::string& text_file_name, uint64_t bytes) {
  const File text = OpenText(text_file_name);
  uint64_t checksum = kFnv1aStart;
  // Capping at the length keeps the subtraction below from wrapping. With 100000 bytes, the first
  // range is 0 to 65535 and the second starts at 34464; with 1000 bytes, both ranges are the whole
  // prefix.
  const uint64_t end_bytes = std::min(bytes, kEndBytes);
  if (!text || !SumBytes(text.get(), 0, end_bytes, &checksum) ||
      !SumBytes(text.get(), bytes - end_bytes, end_bytes, &checksum)) {
    return std::nullopt;
  }
  return checksum;
}

std::optional<int64_t> ModificationTime(const std::string& text_file_name) {
  struct stat info;
  if (stat(text_file_name.c_str(), &info) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

TextChange CompareWithIndexedText(const std::string& text_file_name,
                                  const std::string& settings_file_name) {
  const std::optional<IndexedText> indexed = LoadIndexedText(settings_file_name);
  if (!indexed) return TextChange::UNKNOWN;
  const std::optional<uint64_t> size = Size(text_file_name);
  const std::optional<int64_t> modified = ModificationTime(text_file_name);
  if (!size || !modified) return TextChange::MISSING;
  // From here on the text is at least as long as the indexed part, so the prefix reads below stay
  // within it.
  if (*size < indexed->bytes) return TextChange::CHANGED;
  if (indexed->ends) {
    const std::optional<uint64_t> ends = EndsChecksum(text_file_name, indexed->bytes);
    if (!ends) return TextChange::MISSING;
    if (*ends != *indexed->ends) return TextChange::CHANGED;
    // The middle of the text goes unread here, so equal size and ends are not enough without an
    // equal time. A record without a time never matches, because the text's own time is known to
    // be set.
    if (*size == indexed->bytes && indexed->modified == modified) return TextChange::UNCHANGED;
  }
  const std::optional<uint64_t> checksum = ChecksumOfPrefix(text_file_name, indexed->bytes);
  if (!checksum) return TextChange::MISSING;
  if (*checksum != indexed->checksum) return TextChange::CHANGED;
  // With 1000 bytes indexed and 1500 in the file, only the first 1000 were summed, and the other
  // 500 make it APPENDED.
  return *size == indexed->bytes ? TextChange::UNCHANGED : TextChange::APPENDED;
}

}  // namespace tessel
