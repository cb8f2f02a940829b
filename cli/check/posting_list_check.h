// PostingListCheck: decodes the entry value of one dictionary key and its posting list in
// full, in the segment's mode, and checks them: the entry's fields, group flags, skip lengths
// equal to the bits they skip, records ascending within the segment's records, word
// positions, weights and counts equal to the entry value's, zero padding, inline lists kept
// inline and long ones in the posting area. Made once per segment by SegmentCheck and used for
// each of its keys; remembers where the posting-area lists lie so that their tiling of the
// area can be checked at the end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bit_reader.h"
#include "check_report.h"
#include "dictionary_check.h"
#include "index_bytes.h"
#include "index_file_layout.h"

namespace tessel {

// A decoded posting: the record within the segment and the word position (WORD_MODE), the
// weight (IDF_MODE) or 1 (RECORD_MODE).
using CheckedPosting = std::pair<uint32_t, uint32_t>;

class PostingListCheck {
 public:
  PostingListCheck(const IndexBytes& file, const SegmentHeader& segment, const std::string& where,
                   CheckReport* report);

  // Checks term's entry value and list; the postings decoded go to *postings (empty when the
  // list cannot be decoded at all).
  void Check(const DictionaryTerm& term, std::vector<CheckedPosting>* postings);
  // The posting-area lists fill the area one after another, without gaps or overlaps.
  void CheckPostingAreaTiling();

 private:
  struct EntryValue {
    uint32_t first = 0;
    uint32_t records = 0;
    uint32_t hits = 0;
    uint32_t mode = 0;
    uint32_t in_file = 0;
    uint32_t one = 0;
    uint32_t offset = 0;        // in the posting area
    uint32_t prefix_bytes = 0;  // the coded fields with their padding
    uint32_t entries = 0;
  };
  struct Extent {
    uint64_t begin;
    uint64_t end;
    std::string key;
  };

  bool DecodeEntryValue(const DictionaryTerm& term, EntryValue* value);
  bool CheckEntryValue(const DictionaryTerm& term, const EntryValue& value);
  bool DecodeRecordList(CheckBitReader* in, uint32_t total, std::vector<CheckedPosting>* out);
  bool DecodeWordList(CheckBitReader* in, uint32_t total, std::vector<CheckedPosting>* out);
  bool DecodeWordGroup(CheckBitReader* in, uint32_t remaining, uint32_t group,
                       std::vector<CheckedPosting>* out);
  void CheckListPlace(const DictionaryTerm& term, const EntryValue& value,
                      const CheckBitReader& in, uint64_t list_at);
  void CheckCounts(const EntryValue& value, const std::vector<CheckedPosting>& postings,
                   uint64_t list_at);
  void Violation(const std::string& kind, uint64_t offset, const std::string& message);

  const IndexBytes& file_;
  const SegmentHeader& segment_;
  const std::string& where_;
  CheckReport* report_;
  uint64_t posting_area_at_ = 0;
  std::string key_where_;  // the key being checked
  std::vector<Extent> extents_;
};

}  // namespace tessel
