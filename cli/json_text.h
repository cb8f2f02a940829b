// JsonText: bytes of a text as a JSON string literal with its quotes. Valid UTF-8 sequences
// pass through; any other byte of 0x80 and above is written as \u00XX (read as Latin-1), so
// the output always parses whatever the text's encoding. Used by search --json.
#pragma once

#include <string>

namespace tessel {

std::string JsonText(const std::string& bytes);

}  // namespace tessel
