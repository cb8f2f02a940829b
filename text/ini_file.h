// IniFile: the settings files' reader and writer. An image of one INI file in memory, read
// when the object is made and written back by Save. Lines end at a line feed, and carriage
// returns before it belong to the line end, so a saved file reads back as it was written
// whatever line ends it came with. A line "[name]" opens section name; a line "key=value" is
// an entry of the section above it: the key is everything before the first '=', the value
// everything after it, both taken exactly as they stand (no trimming, no quotes,
// case-sensitive names). Every other line (blank lines, ";" comments, entries before the
// first section) is kept as it is and ignored. Where a section or a key occurs twice, the
// first one counts. Used by the document and application settings files; one object per
// reading or writing, not shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class IniFile {
 public:
  // Reads file_name now. A missing file reads as empty; so does one that cannot be read, and
  // Save then refuses to replace it.
  explicit IniFile(std::string file_name);

  const std::string& file_name() const { return file_name_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // The value as a decimal integer (an optional '-' and digits, nothing else); fallback when
  // the key is missing, the value is not such a number or does not fit 64 bits.
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const;
  // True when the value's integer is not 0; fallback where ReadInteger would fall back.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  // Sets key's value: in place when the section holds the key, else as a new last entry of
  // the section, else in a new section at the end of the file. Line-end bytes of value become
  // spaces, since a value is one line. Refuses (0) a section name holding ']' or a line end,
  // and a key that is empty, holds '=' or a line end, or begins with '[' or ';'. 1/0.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Writes value in decimal.
  bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
  // Writes 1 or 0.
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // The file's text as Save writes it: every line ended by a line feed.
  std::string Text() const;
  // Replaces the file with Text(). 1/0.
  bool Save() const;

 private:
  void Load();
  // Index of the line opening section, or npos.
  size_t FindSection(std::string_view section) const;
  // Index of the entry line of key in section, or npos.
  size_t FindEntry(std::string_view section, std::string_view key) const;
  // Index just past the last entry of the section opened at line header.
  size_t EndOfEntries(size_t header) const;
  // The value of key in section, a view into its line.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  std::string file_name_;
  std::vector<std::string> lines_;
  bool unreadable_ = false;
};

}  // namespace tessel
