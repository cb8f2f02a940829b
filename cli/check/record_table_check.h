// RecordTableCheck: verifies the per-record data of a WORD_MODE or IDF_MODE segment: the
// record table (its three leading values, groups of 15 with skip lengths equal to their bits,
// exactly one entry per record), the norm block (one finite norm per record), the norm
// fields of the segment header, each record's level against its norm, and each record's word
// count and norm against the postings of the record. Made by SegmentCheck, which feeds it
// every posting list of the segment before calling Finish.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check_report.h"
#include "index_bytes.h"
#include "index_file_layout.h"
#include "posting_list_check.h"

namespace tessel {

class RecordTableCheck {
 public:
  RecordTableCheck(const IndexBytes& file, const SegmentHeader& segment, const std::string& where,
                   CheckReport* report);

  // Reads and checks the record table and the norm block.
  void Read();
  // Counts one key's postings into the records they name.
  void AddPostings(const std::vector<CheckedPosting>& postings);
  // Checks the norms and levels, and the records against the postings counted.
  void Finish();

  // The word counts of the record table, entry i for record i + 1.
  const std::vector<uint32_t>& word_counts() const { return word_counts_; }

 private:
  // What the postings say of one record.
  struct RecordWords {
    uint64_t hits = 0;  // WORD_MODE: hits; IDF_MODE: the weights added up
    // WORD_MODE: the word positions added up, and their squares (modulo 2^64).
    uint64_t position_sum = 0;
    uint64_t position_squares = 0;
    double norm_squared = 0;     // the sum of ln(f + 1)^2 over the record's words
    uint32_t words = 0;          // the record's distinct words
    uint32_t hits_at_one = 0;    // WORD_MODE: hits at word position 1
    uint32_t last_position = 0;  // WORD_MODE: the highest word position; IDF_MODE: the
                                 // highest weight
  };

  void ReadTable();
  void ReadNorms();
  void CheckNormHeader();
  void CheckLevels();
  // The postings account exactly for the record's word count.
  bool Accounts(const RecordWords& words, uint32_t word_count) const;
  // IDF_MODE: a weight at the frequency limit may stand for more occurrences.
  bool Capped(const RecordWords& words) const;
  // Postings beyond the word count that words indexed as special leave in a run's first record.
  uint64_t Surplus(const RecordWords& words, uint32_t word_count) const;
  void CheckRecordWords();

  const IndexBytes& file_;
  const SegmentHeader& segment_;
  const std::string& where_;
  CheckReport* report_;
  std::vector<uint32_t> word_counts_;
  std::vector<uint32_t> levels_;
  std::vector<float> norms_;
  std::vector<RecordWords> records_;  // entry i for record i + 1
};

}  // namespace tessel
