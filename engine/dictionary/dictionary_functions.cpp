/*
 * Seeks the compiled term's literal prefix, then tests keys in order until one matches or lacks
 * it. Only the pattern is kept here, so other key operations between calls shift where NextMatch
 * resumes.
 */
#include "dictionary/dictionary_functions.h"

#include <cstring>

#include "tessel32.h"

namespace tessel {

void DictionaryFunctionsT::CompilePattern(const uint8_t* term, uint8_t length) {
  pattern_.Compile(term, length);
}

int DictionaryFunctionsT::MatchPattern(const uint8_t* key, uint32_t length) const {
  return pattern_.Match(key, length);
}

void DictionaryFunctionsT::FirstMatch(uint8_t* key, uint32_t* length, int32_t* status) {
  *status = IX_OK;
  FindKey(pattern_.Characters(), pattern_.PrefixLength(), status);
  if (*status < 0) return;
  *status = IX_OK;
  CurrentKey(key, length, status);
  WalkToMatch(key, length, status);
}

void DictionaryFunctionsT::NextMatch(uint8_t* key, uint32_t* length, int32_t* status) {
  *status = IX_OK;
  NextKey(key, length, status);
  WalkToMatch(key, length, status);
}

void DictionaryFunctionsT::WalkToMatch(uint8_t* key, uint32_t* length, int32_t* status) {
  // A prefix of 0, as for `*a`, rejects no key, so the walk may reach the dictionary's end.
  const uint32_t prefix = pattern_.PrefixLength();
  // Status 2 or a negative one from the key operations ends the loop and stands as the answer.
  while (*status == IX_OK) {
    // Keys arrive in key order, so once one lacks the prefix no later key has it.
    if (*length < prefix || std::memcmp(key, pattern_.Characters(), prefix) != 0) {
      *status = IX_NOT_FOUND;
      return;
    }
    if (pattern_.Match(key, *length)) {
      *status = IX_FOUND;
      return;
    }
    NextKey(key, length, status);
  }
}

}  // namespace tessel
