// JsonText: bytes of a text as a JSON string literal with its quotes. Well-formed UTF-8
// sequences pass through; every other byte of 0x80 and above (overlong forms, surrogates,
// code points past U+10FFFF, stray continuation bytes, cut-off sequences) and every control
// byte, zero included, is written as \u00XX (read as Latin-1), so the output always parses
// whatever the text's encoding. Used by the --json output of search, keys and info.
#pragma once

#include <string>

namespace tessel {

std::string JsonText(const std::string& bytes);

}  // namespace tessel
