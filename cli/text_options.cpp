/*
 * Translates index and break mode names to their constants, and index modes back; names must match
 * exactly, so "Word" gives an empty optional.
 */
#include "text_options.h"

#include "tessel32.h"

namespace tessel {

std::optional<int32_t> ParseIndexMode(const std::string& name) {
  if (name == "record") return RECORD_MODE;
  if (name == "word") return WORD_MODE;
  if (name == "idf") return IDF_MODE;
  return std::nullopt;
}

std::optional<BreakMode> ParseBreakMode(const std::string& name) {
  if (name == "paragraph") return BreakMode::PARAGRAPHS;
  if (name == "rec") return BreakMode::REC_DELIMITER;
  return std::nullopt;
}

std::string IndexModeName(uint32_t mode) {
  switch (mode) {
    case RECORD_MODE: return "record";
    case WORD_MODE: return "word";
    case IDF_MODE: return "idf";
    // A mode newly added to ParseIndexMode needs a case above, or it prints as a number.
    default: return std::to_string(mode);
  }
}

}  // namespace tessel
