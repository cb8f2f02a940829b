// IndexedText: what an indexed document remembers about the text its index was built from,
// so that a changed text is noticed before records are shown at wrong places, and so that
// text appended since can be indexed on its own: the length indexed, a checksum of those
// bytes, the record break mode, and (since they are kept) the text's modification time and a
// checksum of the first and last 64 KiB of the indexed bytes. Kept in the document's settings
// file in a section of its own:
//
//   [Command Line Index]
//   TextBytes=4452069               bytes indexed
//   TextChecksum=9f3c...            FNV-1a of them, 16 hex digits
//   BreakMode=2                     1: "<REC>", 2: paragraphs
//   TextModified=1766095200123456789   modification time, ns since 1970 (optional)
//   TextEnds=0a1b...                FNV-1a of the first, then the last 64 KiB (optional)
//
// Settings files written before the last two keys existed still load. Written by the
// indexing driver (index_text_file.h) after every successful indexing; read by readwell when
// it opens a document and by the command-line client. Plain data and free functions; never
// throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text_scanner.h"

namespace tessel {

struct IndexedText {
  uint64_t bytes = 0;
  uint64_t checksum = 0;  // FNV-1a of the first `bytes` bytes
  BreakMode break_mode = BreakMode::PARAGRAPHS;
  std::optional<int64_t> modified;  // the text's modification time when it was indexed, ns
  std::optional<uint64_t> ends;     // EndsChecksum of the first `bytes` bytes
};

// The record in settings_file_name, or nothing when it holds none.
std::optional<IndexedText> LoadIndexedText(const std::string& settings_file_name);
// 1/0.
bool SaveIndexedText(const std::string& settings_file_name, const IndexedText& indexed);

// The checksum of the first `bytes` bytes of text_file_name; nothing when they cannot all be
// read.
std::optional<uint64_t> ChecksumOfPrefix(const std::string& text_file_name, uint64_t bytes);

// The checksum of the first 64 KiB and then the last 64 KiB of the first `bytes` bytes of
// text_file_name (the two overlap in a text shorter than 128 KiB); nothing when they cannot
// be read.
std::optional<uint64_t> EndsChecksum(const std::string& text_file_name, uint64_t bytes);

// The modification time of text_file_name in ns since 1970, nothing when it cannot be read.
std::optional<int64_t> ModificationTime(const std::string& text_file_name);

// How a text stands against the record of its index.
enum class TextChange {
  UNCHANGED,  // the text is the one indexed
  APPENDED,   // the indexed bytes are unchanged and bytes follow them: IndexAppendedText
  CHANGED,    // the indexed bytes differ, or the text is shorter: index it again
  UNKNOWN,    // the settings file holds no record (indexed by an earlier version)
  MISSING,    // the text cannot be read
};

// Compares text_file_name with the record in settings_file_name. Cheap when the text is
// unchanged: its size, modification time and ends are compared (128 KiB read). The whole
// indexed prefix is read only when those cannot decide: the text grew, its modification time
// differs (an edit that kept the size), or the record predates the modification time.
TextChange CompareWithIndexedText(const std::string& text_file_name,
                                  const std::string& settings_file_name);

}  // namespace tessel
