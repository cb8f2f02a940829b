/*
 * Stores a document's bookmarks and display mode through IniFile, each bookmark as a pair of keys,
 * BookmarkN and PositionN, sharing its index. Loading and saving apply the same limit of
 * kMaxBookmarks. Exceptions end here: loading turns them into defaults, saving into false.
 */
#include "document_settings.h"

#include <algorithm>

#include "ini_file.h"

namespace tessel {
namespace {

constexpr char kBookmarks[] = "Bookmarks";
constexpr char kDisplayOptions[] = "Display Options";
constexpr char kNumBookmarks[] = "NumBookmarks";
constexpr char kContiguousText[] = "ContiguousText";

std::string BookmarkKey(size_t i) { return "Bookmark" + std::to_string(i); }

std::string PositionKey(size_t i) { return "Position" + std::to_string(i); }

// Reads 64 bits wide and checks the range before narrowing: 4294967296 would otherwise wrap to 0,
// below the lowest record, 1.
uint32_t ReadRecord(const IniFile& file, size_t i) {
  const int64_t record = file.ReadInteger(kBookmarks, PositionKey(i), 1);
  return record < 1 || record > UINT32_MAX ? 1 : static_cast<uint32_t>(record);
}

}  // namespace

DocumentSettings LoadDocumentSettings(const std::string& settings_file_name) {
  DocumentSettings settings;
  try {
    const IniFile file(settings_file_name);
    const int64_t count = std::clamp<int64_t>(file.ReadInteger(kBookmarks, kNumBookmarks, 0), 0,
                                              static_cast<int64_t>(kMaxBookmarks));
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      settings.bookmarks.push_back({file.ReadString(kBookmarks, BookmarkKey(i), ""),
                                    ReadRecord(file, i)});
    }
    settings.contiguous_text = file.ReadBool(kDisplayOptions, kContiguousText, true);
  } catch (...) {
    // Returns a fresh object, since settings may already hold some of the bookmarks when the
    // exception comes.
    return DocumentSettings();
  }
  return settings;
}

bool SaveDocumentSettings(const std::string& settings_file_name,
                          const DocumentSettings& settings) {
  try {
    IniFile file(settings_file_name);
    // The stored count is the capped one: with 35 bookmarks, 30 are written and NumBookmarks is
    // 30.
    const size_t count = std::min(settings.bookmarks.size(), kMaxBookmarks);
    bool written = file.WriteInteger(kBookmarks, kNumBookmarks, static_cast<int64_t>(count));
    for (size_t i = 0; i < count; ++i) {
      written &= file.WriteString(kBookmarks, BookmarkKey(i), settings.bookmarks[i].name);
      written &= file.WriteInteger(kBookmarks, PositionKey(i), settings.bookmarks[i].record);
    }
    written &= file.WriteBool(kDisplayOptions, kContiguousText, settings.contiguous_text);
    return file.Save() && written;
  } catch (...) {
    return false;
  }
}

bool SaveContiguousText(const std::string& settings_file_name, bool contiguous_text) {
  try {
    IniFile file(settings_file_name);
    // Unlike in SaveDocumentSettings, a failed write here skips Save.
    return file.WriteBool(kDisplayOptions, kContiguousText, contiguous_text) && file.Save();
  } catch (...) {
    return false;
  }
}

}  // namespace tessel
