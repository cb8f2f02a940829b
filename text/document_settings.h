// DocumentSettings: what an indexed document keeps in its settings file (the ".set" file of
// its file set): up to 30 named bookmarks, each pointing to a record, and the display mode.
// Plain data; LoadDocumentSettings and SaveDocumentSettings read and write the file through
// IniFile. Used by readwell when a document is opened, when bookmarks or the display mode
// change, when it is closed, and by the indexing command for the display mode. Never throw.
//
//   [Bookmarks]
//   NumBookmarks=2            count, read as 0 when negative and as 30 above 30
//   Bookmark0=Chapter One     title of bookmark 0, empty when missing
//   Position0=17              record of bookmark 0, 1 when missing or not a record number
//   ...
//   [Display Options]
//   ContiguousText=1          1: one continuous text (the default), 0: one record at a time
//
// Entries numbered at or beyond the count stay in the file and are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

inline constexpr size_t kMaxBookmarks = 30;

struct Bookmark {
  std::string name;
  uint32_t record = 1;
};

struct DocumentSettings {
  std::vector<Bookmark> bookmarks;  // at most kMaxBookmarks, in the order they were made
  bool contiguous_text = true;
};

// The settings in settings_file_name; the defaults (no bookmarks, contiguous text) where the
// file, a section or a key is missing or the file cannot be read.
DocumentSettings LoadDocumentSettings(const std::string& settings_file_name);

// Writes the count, the first kMaxBookmarks bookmarks and the display mode into
// settings_file_name, keeping everything else the file holds. 1/0.
bool SaveDocumentSettings(const std::string& settings_file_name,
                          const DocumentSettings& settings);

// Writes only the display mode, keeping the bookmarks: what indexing a document records. 1/0.
bool SaveContiguousText(const std::string& settings_file_name, bool contiguous_text);

}  // namespace tessel
