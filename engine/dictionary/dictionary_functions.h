// DictionaryFunctionsT: the key operations of one segment's dictionary as the query processor
// sees them (find, current, next, previous), and the enumeration of the keys that match a
// wildcard term, built on the first three. The segment reader derives from it and supplies
// the key operations; the query processor compiles a term and walks its matches with
// FirstMatch and NextMatch. Owns the compiled pattern.
#pragma once

#include <cstdint>

#include "dictionary/wildcard_pattern.h"

namespace tessel {

class DictionaryFunctionsT {
 public:
  DictionaryFunctionsT() = default;
  virtual ~DictionaryFunctionsT() = default;
  DictionaryFunctionsT(const DictionaryFunctionsT&) = delete;
  DictionaryFunctionsT& operator=(const DictionaryFunctionsT&) = delete;

  // The key operations. Keys travel as their bytes without a length byte; a key buffer holds
  // at least 255 bytes. Each sets status: 0, or a negative status code on failure.
  //
  // Positions the dictionary on the key of length bytes, or on the smallest key after it.
  virtual void FindKey(const uint8_t* key, uint32_t length, int32_t* status) = 0;
  // Copies out the key the dictionary is positioned on; status 2 when it is on no key (a find
  // went past the last key).
  virtual void CurrentKey(uint8_t* key, uint32_t* length, int32_t* status) = 0;
  // Moves to the next key and copies it out; status 2, position unchanged, after the last.
  virtual void NextKey(uint8_t* key, uint32_t* length, int32_t* status) = 0;
  // Moves to the previous key and copies it out; status 2, position unchanged, at the first.
  virtual void PreviousKey(uint8_t* key, uint32_t* length, int32_t* status) = 0;

  // Compiles the wildcard term of length bytes for the enumeration.
  void CompilePattern(const uint8_t* term, uint8_t length);
  // 1 when the key of length bytes matches the compiled term, 0 otherwise.
  int MatchPattern(const uint8_t* key, uint32_t length) const;
  // Status 3 with the first matching key in key and its length in length, 2 when no key
  // matches; a negative status of the key operations is passed on. The walk goes in key order
  // from the term's literal prefix and ends at the first key that does not begin with it.
  void FirstMatch(uint8_t* key, uint32_t* length, int32_t* status);
  // The same for the next matching key after the one FirstMatch or NextMatch answered.
  void NextMatch(uint8_t* key, uint32_t* length, int32_t* status);

 private:
  // From the key just taken (in key, status 0 or 2) onward: the first key that matches.
  void WalkToMatch(uint8_t* key, uint32_t* length, int32_t* status);

  WildcardPatternT pattern_;
};

}  // namespace tessel
