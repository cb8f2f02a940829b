// IndexedText: what the command-line client remembers about the text an index was built
// from, so that update can tell new bytes from changed ones: the length indexed so far, a
// checksum of those bytes and the record break mode. Kept in the document's settings file in
// a section of its own, which readwell ignores and keeps. Plain data with its load, save and
// check functions; used by the index and update subcommands.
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
};

// The record in settings_file_name, or nothing when it holds none.
std::optional<IndexedText> LoadIndexedText(const std::string& settings_file_name);
// 1/0.
bool SaveIndexedText(const std::string& settings_file_name, const IndexedText& indexed);

// The checksum of the first `bytes` bytes of text_file_name; nothing when they cannot all be
// read.
std::optional<uint64_t> ChecksumOfPrefix(const std::string& text_file_name, uint64_t bytes);

}  // namespace tessel
