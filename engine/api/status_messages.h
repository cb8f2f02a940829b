// The message of every status code, as ixGetStatusMessage hands it to callers. Constant data;
// nothing in it depends on an index.
#pragma once

#include <cstdint>

namespace tessel {

// The message of code; codes outside the table share the "no error" text.
const char* StatusMessage(int32_t code);

}  // namespace tessel
