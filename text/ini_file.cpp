/*
 * Keeps the file as a list of whole lines and parses them anew at each lookup, so no second model
 * has to stay in step with the text. Writes replace or insert single lines, which is how comments,
 * blank lines and order survive. The constructor loads, and later changes stay in memory until
 * Save. Loading sets unreadable_, which keeps Save from overwriting a file whose content was not
 * taken in.
 */
#include "ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>

namespace tessel {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The name of the section a line opens, when it opens one.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(1, close - 1);
}

bool IsEntry(std::string_view line) {
  return !line.empty() && line.front() != '[' && line.front() != ';' &&
         line.find('=') != std::string_view::npos;
}

std::string_view KeyOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The entry must have passed IsEntry: without an '=', npos + 1 wraps to 0 and the whole line would
// come back as the value.
std::string_view ValueOf(std::string_view entry) { return entry.substr(entry.find('=') + 1); }

bool HasLineEnd(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Refuses a name that could not be read back: "a]b" would be found again as section "a".
bool IsWritableSection(std::string_view section) {
  return !HasLineEnd(section) && section.find(']') == std::string_view::npos;
}

bool IsWritableKey(std::string_view key) {
  return !key.empty() && key.front() != '[' && key.front() != ';' && !HasLineEnd(key) &&
         key.find('=') == std::string_view::npos;
}

}  // namespace

IniFile::IniFile(std::string file_name) : file_name_(std::move(file_name)) { Load(); }

void IniFile::Load() {
  File file(std::fopen(file_name_.c_str(), "rbe"), &std::fclose);
  if (!file) {
    // Only a missing file counts as empty and may be created by Save; another error, such as a
    // denied permission, may hide existing settings.
    unreadable_ = errno != ENOENT;
    return;
  }
  try {
    std::string text;
    char block[8192];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, got);
    // fread returns 0 at the end and on an error alike; part of a file taken for the whole would
    // cut it short at the next Save.
    unreadable_ = std::ferror(file.get()) != 0;
    for (size_t start = 0; !unreadable_ && start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.emplace_back(line);
      start = end + 1;
    }
  } catch (...) {
    unreadable_ = true;
  }
  if (unreadable_) lines_.clear();
}

size_t IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (SectionName(lines_[i]) == section) return i;
  }
  return std::string::npos;
}

// Blank lines and comments after the last entry stay behind a new one: with the header at 0, an
// entry at 1, a blank line at 2 and the next header at 3, the result is 2.
size_t IniFile::EndOfEntries(size_t header) const {
  size_t end = header + 1;
  for (size_t i = header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
    if (IsEntry(lines_[i])) end = i + 1;
  }
  return end;
}

size_t IniFile::FindEntry(std::string_view section, std::string_view key) const {
  const size_t header = FindSection(section);
  if (header == std::string::npos) return std::string::npos;
  for (size_t i = header + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
    if (IsEntry(lines_[i]) && KeyOf(lines_[i]) == key) return i;
  }
  return std::string::npos;
}

std::optional<std::string_view> IniFile::Find(std::string_view section,
                                              std::string_view key) const {
  const size_t entry = FindEntry(section, key);
  if (entry == std::string::npos) return std::nullopt;
  // The view points into lines_, so it must be used before the next write.
  return ValueOf(lines_[entry]);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  return std::string(Find(section, key).value_or(fallback));
}

int64_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int64_t fallback) const {
  const std::optional<std::string_view> value = Find(section, key);
  if (!value) return fallback;
  int64_t number = 0;
  const char* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, number);
  // "12px" parses as 12 but stops before the end, so it gets the fallback.
  return value->empty() || error != std::errc() || stop != end ? fallback : number;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool IniFile::WriteString(std::string_view section, std::string_view key,
                          std::string_view value) {
  if (!IsWritableSection(section) || !IsWritableKey(key)) return false;
  try {
    std::string line = std::string(key) + "=" + std::string(value);
    // A line end inside the value would start a line of its own at the next load. The key has been
    // checked already, so only bytes of the value change here.
    for (char& c : line) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    const size_t entry = FindEntry(section, key);
    if (entry != std::string::npos) {
      lines_[entry] = std::move(line);
      return true;
    }
    const size_t header = FindSection(section);
    if (header == std::string::npos) {
      std::string opening(1, '[');
      opening.append(section).push_back(']');
      lines_.push_back(std::move(opening));
      lines_.push_back(std::move(line));
      return true;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(EndOfEntries(header)),
                  std::move(line));
  } catch (...) {
    return false;
  }
  return true;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  // The lowest int64_t is the longest value with 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return WriteString(section, key, std::string_view(digits, result.ptr - digits));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

bool IniFile::Save() const {
  if (unreadable_) return false;
  try {
    // Built before the file is opened, because "w" empties it at once: running out of memory here
    // leaves the old file whole.
    const std::string text = Text();
    File file(std::fopen(file_name_.c_str(), "wbe"), &std::fclose);
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // Buffered bytes may fail to reach the file only at the close, so its result counts too;
    // release keeps the deleter from closing a second time.
    return std::fclose(file.release()) == 0 && written;
  } catch (...) {
    return false;
  }
}

}  // namespace tessel
