// TextFilesCheck: verifies the files an indexed text keeps beside its index: the record
// pointer file (whole 4-byte little-endian entries, ascending, inside the text, one per
// record of the index) and what the settings file records of the indexed text (its size and
// the checksum of those bytes, against the text as it is now). Reads the pointer file on its
// own; the caller reads the settings file. Used by the check command for a TEXT argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "check_report.h"

namespace tessel {

// The indexed text as the settings file records it, and as the text is now.
struct IndexedTextRecord {
  uint64_t bytes = 0;
  uint64_t checksum = 0;
};

class TextFilesCheck {
 public:
  explicit TextFilesCheck(CheckReport* report) : report_(report) {}

  void CheckPointerFile(const std::string& pointer_file_name, uint64_t text_bytes,
                        uint32_t index_records);
  // recorded: what the settings file holds, if anything; checksum_now: the checksum of the
  // text's first recorded.bytes bytes as they are now, nothing when they cannot be read.
  void CheckIndexedText(const std::string& settings_file_name,
                        const std::optional<IndexedTextRecord>& recorded, uint64_t text_bytes,
                        const std::optional<uint64_t>& checksum_now);

 private:
  CheckReport* report_;
};

}  // namespace tessel
