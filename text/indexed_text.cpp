#include "indexed_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "ini_file.h"

namespace tessel {
namespace {

constexpr const char* kSection = "Command Line Index";
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::optional<uint64_t> FromHex(const std::string& text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || failure != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<IndexedText> LoadIndexedText(const std::string& settings_file_name) {
  const IniFile file(settings_file_name);
  const int64_t bytes = file.ReadInteger(kSection, "TextBytes", -1);
  const std::optional<uint64_t> checksum = FromHex(file.ReadString(kSection, "TextChecksum", ""));
  const int64_t mode = file.ReadInteger(kSection, "BreakMode", 0);
  if (bytes < 0 || !checksum ||
      (mode != static_cast<int64_t>(BreakMode::REC_DELIMITER) &&
       mode != static_cast<int64_t>(BreakMode::PARAGRAPHS))) {
    return std::nullopt;
  }
  return IndexedText{static_cast<uint64_t>(bytes), *checksum, static_cast<BreakMode>(mode)};
}

bool SaveIndexedText(const std::string& settings_file_name, const IndexedText& indexed) {
  IniFile file(settings_file_name);
  return file.WriteInteger(kSection, "TextBytes", static_cast<int64_t>(indexed.bytes)) &&
         file.WriteString(kSection, "TextChecksum", Hex(indexed.checksum)) &&
         file.WriteInteger(kSection, "BreakMode", static_cast<int64_t>(indexed.break_mode)) &&
         file.Save();
}

std::optional<uint64_t> ChecksumOfPrefix(const std::string& text_file_name, uint64_t bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> text(std::fopen(text_file_name.c_str(), "rbe"),
                                                       &std::fclose);
  if (!text) return std::nullopt;
  std::vector<unsigned char> buffer(1 << 16);
  uint64_t checksum = kFnvOffset;
  while (bytes > 0) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
    const size_t got = std::fread(buffer.data(), 1, wanted, text.get());
    if (got != wanted) return std::nullopt;
    for (size_t i = 0; i < got; ++i) checksum = (checksum ^ buffer[i]) * kFnvPrime;
    bytes -= got;
  }
  return checksum;
}

}  // namespace tessel
