// The spellings of the index modes and record break modes on the command line and in the
// output of info: "record", "word", "idf"; "paragraph", "rec". Used by index, update and info.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text_scanner.h"

namespace tessel {

std::optional<int32_t> ParseIndexMode(const std::string& name);
std::optional<BreakMode> ParseBreakMode(const std::string& name);
// "record", "word", "idf", or the number for any other mode.
std::string IndexModeName(uint32_t mode);

}  // namespace tessel
