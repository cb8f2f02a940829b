// What the client tells a user when a step fails: a sentence about what they typed or have
// to do, then the engine's own message and status, which name the failure precisely but in
// the engine's terms ("Not able to find the file" for an index not built yet). Free functions
// used by every subcommand that reports an engine status.
#pragma once

#include <cstdint>
#include <string>

#include "index_text_file.h"

namespace tessel {

// The engine's message for a status, e.g. "Not able to find the file. ..." for -6.
std::string EngineMessage(int32_t status);

// "advice [engine: message (status N)]".
std::string WithEngineText(const std::string& advice, int32_t status);

// What a failure with this status generally means to the user, when no more is known; empty
// when the status says nothing beyond the engine's message.
std::string StatusAdvice(int32_t status);

// "what: advice [engine: message (status N)]", for a step that failed with status.
std::string Explained(const std::string& what, int32_t status);

// What is wrong with a query the engine rejected with status, in the query's own terms.
std::string QueryAdvice(const std::string& query, int32_t status);

// What a failure of the document's index means to the user: for an index that does not
// exist, that the text must be indexed first (or is missing itself); for the other statuses,
// what to check or to do.
std::string IndexAdvice(const DocumentFileSet& files, int32_t status);

}  // namespace tessel
