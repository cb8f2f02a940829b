/*
 * Decodes a segment's record table and norm block into parallel vectors, where entry i belongs to
 * record i + 1, and compares them with the segment header and with totals gathered from the
 * posting lists. Read has to run first because it sizes the per-record totals; AddPostings then
 * runs once per key, and Finish compares after the last key. Problems go to the shared report and
 * checking continues where it can: data that could not be decoded leaves its vectors short, and
 * later loops stop at the shorter one.
 */
#include "record_table_check.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tessel {
namespace {

constexpr uint32_t kGroupSize = 15;
constexpr uint32_t kLevelBits = 3;
constexpr uint32_t kTopLevel = 7;
constexpr uint32_t kFrequencyLimit = 49152;
// The two start values are kept as bit patterns because the header fields are compared bit for
// bit. The smallest starts huge and the largest tiny, so an ordinary norm replaces both.
constexpr uint32_t kSmallestNormStart = 0x7F7D87D7;
constexpr uint32_t kLargestNormStart = 0x038F6DD4;
// Replaces a zero norm from the header when the level base is computed, which keeps the ratio from
// dividing by zero.
constexpr float kZeroNormStandIn = 0.125f;
// Norms from the postings are summed in another order than the indexer's, in double; the
// indexer's 32-bit sum of n positive terms may be off by n * 2^-24 of it, and its square root
// by half that.
constexpr double kNormTolerance = 1e-4;
// About 3e-8 per distinct word, so this bound overtakes kNormTolerance from 3356 words on.
constexpr double kFloatSumErrorPerTerm = 0.5 / (1 << 24);

std::string Number(uint64_t n) { return std::to_string(n); }

// ln(f + 1)^2, looked up for the frequencies most words have in a record.
double LogSquared(uint64_t frequency) {
  // Built once, on the first call. Entry 1 is ln(2)^2 = 0.4805; frequencies from 1024 up are
  // computed on each call.
  static const std::vector<double> kTable = [] {
    std::vector<double> table(1024);
    for (size_t f = 0; f < table.size(); ++f) {
      const double term = std::log(static_cast<double>(f) + 1);
      table[f] = term * term;
    }
    return table;
  }();
  if (frequency < kTable.size()) return kTable[frequency];
  const double term = std::log(static_cast<double>(frequency) + 1);
  return term * term;
}

std::string Float(float x) {
  char text[32];
  // Nine significant digits tell any two 32-bit floats apart, so norms that differ in their last
  // bit also print differently.
  std::snprintf(text, sizeof text, "%.9g", x);
  return text;
}

// The distance between x and the next float away from zero.
float Ulp(float x) {
  const float magnitude = std::fabs(x);
  return std::nextafter(magnitude, INFINITY) - magnitude;
}

}  // namespace

// The file, segment and location text are held by reference, so the caller must keep all three
// alive as long as this object.
RecordTableCheck::RecordTableCheck(const IndexBytes& file, const SegmentHeader& segment,
                                   const std::string& where, CheckReport* report)
    : file_(file), segment_(segment), where_(where), report_(report) {}

void RecordTableCheck::Read() {
  ReadTable();
  ReadNorms();
  // The record checks index both vectors with the same i, so totals are kept just for records that
  // have a word count and a norm. If either block could not be read, there are none and
  // AddPostings counts nothing.
  const size_t records = std::min(word_counts_.size(), norms_.size());
  records_.assign(records, RecordWords());
}

void RecordTableCheck::ReadTable() {
  const uint64_t at = uint64_t{segment_.offset} + segment_.record_table_offset;
  const uint64_t end = at + segment_.record_table_bytes;
  if (!file_.Holds(at, segment_.record_table_bytes)) {
    report_->Violation("record-table", where_, at, "the record table runs past the end of the file");
    return;
  }
  CheckBitReader in(file_.data(), at, end);
  uint32_t format = 0, group_size = 0, level_bits = 0;
  if (!in.Gamma(&format) || !in.Gamma(&group_size) || !in.Gamma(&level_bits)) {
    report_->Violation("record-table", where_, at,
                       std::string("the record table's leading values cannot be read: ") +
                           in.failure());
    return;
  }
  // The loops below use the fixed group size and level width, so with other values every later
  // code would be misread; decoding stops here.
  if (format != 1 || group_size != kGroupSize || level_bits != kLevelBits) {
    report_->Violation("record-table", where_, at,
                       "the record table begins with " + Number(format) + ", " +
                           Number(group_size) + ", " + Number(level_bits) +
                           " instead of 1, 15, 3");
    return;
  }
  // Stops at the segment's record count, so 32 records make groups of 15, 15 and 2. Entries beyond
  // the count show up below as codes that end before the table does, missing ones as a wrong entry
  // count.
  for (uint32_t group = 0; word_counts_.size() < segment_.records && !in.AtPaddedEnd();
       ++group) {
    const uint64_t group_at = in.position() / 8;
    uint32_t skip = 0;
    if (!in.Delta(&skip)) break;
    // Taken after the skip code, because the skip covers just the records' bits: two records with
    // 5-bit counts and 3-bit levels must give a skip of 16.
    const uint64_t start = in.position();
    for (uint32_t i = 0; i < kGroupSize && word_counts_.size() < segment_.records &&
                         !in.AtPaddedEnd();
         ++i) {
      uint32_t count = 0, level = 0;
      // Nothing is stored until both values are read, which keeps word_counts_ and levels_ the
      // same length.
      if (!in.Gamma(&count) || !in.Bits(kLevelBits, &level)) break;
      word_counts_.push_back(count);
      levels_.push_back(level);
    }
    if (skip != in.position() - start) {
      report_->Violation("record-table-skip", where_, group_at,
                         "record table group " + Number(group) + " skips " + Number(skip) +
                             " bits, but its records take " + Number(in.position() - start));
    }
  }
  if (!in.PaddingIsZero()) {
    report_->Violation("padding", where_, in.ByteEnd() - 1,
                       "non-zero padding bits at the end of the record table");
  }
  if (in.ByteEnd() != end) {
    report_->Violation("record-table", where_, in.ByteEnd(),
                       "the record table is " + Number(segment_.record_table_bytes) +
                           " bytes, its codes end after " + Number(in.ByteEnd() - at));
  }
  if (word_counts_.size() != segment_.records) {
    report_->Violation("record-table-entries", where_, at,
                       "the record table holds " + Number(word_counts_.size()) +
                           " entries for the segment's " + Number(segment_.records) +
                           " records");
  }
}

void RecordTableCheck::ReadNorms() {
  const uint64_t at = uint64_t{segment_.offset} + segment_.norm_offset;
  if (segment_.norm_bytes != 4ull * segment_.records) {
    report_->Violation("norm-block", where_, at,
                       "the norm block is " + Number(segment_.norm_bytes) + " bytes for " +
                           Number(segment_.records) + " records of 4 bytes");
  }
  if (!file_.Holds(at, segment_.norm_bytes)) {
    report_->Violation("norm-block", where_, at, "the norm block runs past the end of the file");
    return;
  }
  // Follows the block's own size even when it disagrees with the record count, so the norms
  // present are still checked; 10 bytes give two norms and the odd bytes are ignored.
  for (uint32_t i = 0; i < segment_.norm_bytes / 4; ++i) {
    const float norm = std::bit_cast<float>(*file_.U32(at + 4ull * i));
    // The negated comparison also catches NaN, which compares false with everything.
    if (!(norm >= 0) || !std::isfinite(norm)) {
      report_->Violation("norm-block", where_, at + 4ull * i,
                         "record " + Number(i + 1) + " has the norm " + Float(norm));
    }
    // A bad norm is stored too, or every later norm would move to the wrong record.
    norms_.push_back(norm);
  }
}

// Takes the whole posting list of one key, with the postings of a record next to each other; a
// record split over two runs would count as two words. In mode 2 each posting is one occurrence,
// otherwise its second value is the weight. In mode 2, (4,2), (4,9), (7,1) give record 4 two hits
// and ln(3)^2 = 1.207, and record 7 one hit and 0.4805.
void RecordTableCheck::AddPostings(const std::vector<CheckedPosting>& postings) {
  const bool words = segment_.mode == 2;
  for (size_t i = 0; i < postings.size();) {
    const uint32_t record = postings[i].first;
    size_t next = i;
    uint64_t frequency = 0;
    while (next < postings.size() && postings[next].first == record) {
      frequency += words ? 1 : postings[next].second;
      ++next;
    }
    // Record numbers start at 1; a posting that names 0 or a record without totals is passed over,
    // since it has no entry to add to.
    if (record >= 1 && record <= records_.size()) {
      RecordWords& r = records_[record - 1];
      r.hits += frequency;
      r.norm_squared += LogSquared(frequency);
      ++r.words;
      for (size_t k = i; k < next; ++k) {
        const uint32_t value = postings[k].second;
        r.last_position = std::max(r.last_position, value);
        if (!words) continue;
        r.hits_at_one += value == 1;
        r.position_sum += value;
        // Widened before multiplying, as the square of a 32-bit position needs 64 bits. The sum
        // may wrap, and Accounts reduces its expected value the same way.
        r.position_squares += uint64_t{value} * value;
      }
    }
    i = next;
  }
}

// CheckRecordWords needs the totals of all keys; run too early, it would take words not yet added
// for missing ones.
void RecordTableCheck::Finish() {
  CheckNormHeader();
  CheckLevels();
  CheckRecordWords();
}

// The header keeps the smallest and the largest norm of the records that have words, or the
// indexer's starting values when none has, and the level base (largest / smallest)^(1/8).
void RecordTableCheck::CheckNormHeader() {
  const uint64_t at = segment_.offset;
  uint32_t smallest_bits = kSmallestNormStart, largest_bits = kLargestNormStart;
  float smallest = std::bit_cast<float>(smallest_bits), largest = std::bit_cast<float>(largest_bits);
  for (float norm : norms_) {
    // Zero norms are left out, otherwise one record without words would make the smallest norm 0.
    if (norm == 0 || !std::isfinite(norm)) continue;
    smallest = std::min(smallest, norm);
    largest = std::max(largest, norm);
  }
  const bool any = std::any_of(norms_.begin(), norms_.end(),
                               [](float n) { return n != 0 && std::isfinite(n); });
  if (any) {
    smallest_bits = std::bit_cast<uint32_t>(smallest);
    largest_bits = std::bit_cast<uint32_t>(largest);
  }
  if (segment_.smallest_norm_bits != smallest_bits || segment_.largest_norm_bits != largest_bits) {
    report_->Violation("norm-header", where_, at,
                       "the header's smallest and largest norms are " +
                           Float(std::bit_cast<float>(segment_.smallest_norm_bits)) + " and " +
                           Float(std::bit_cast<float>(segment_.largest_norm_bits)) +
                           ", the norm block's " + Float(std::bit_cast<float>(smallest_bits)) +
                           " and " + Float(std::bit_cast<float>(largest_bits)));
  }
  // The expected base comes from the header's own two norms, not the recomputed ones, so a wrong
  // norm field does not also make a matching base look wrong.
  const float s = std::bit_cast<float>(segment_.smallest_norm_bits);
  const float l = std::bit_cast<float>(segment_.largest_norm_bits);
  const double low = s == 0 ? kZeroNormStandIn : s;
  const double high = l == 0 ? kZeroNormStandIn : l;
  // For norms from 2 to 512 the ratio is 256 and the base 256^0.125 = 2.
  const float want = static_cast<float>(std::pow(high / low, 0.125));
  const float base = std::bit_cast<float>(segment_.level_base_bits);
  // Allows four float steps for rounding in the power. Written as a negation so that a NaN on
  // either side is reported.
  if (!(std::fabs(base - want) <= 4 * Ulp(want))) {
    report_->Violation("norm-header", where_, at,
                       "the level base is " + Float(base) + ", (largest / smallest)^0.125 is " +
                           Float(want));
  }
}

// A record's level is the whole part of ln(norm / smallest) / ln(base), at most 7; a norm of
// 0 counts as the smallest, and a base of 1 or below gives level 0.
void RecordTableCheck::CheckLevels() {
  const uint64_t at = uint64_t{segment_.offset} + segment_.record_table_offset;
  const double smallest = std::bit_cast<float>(segment_.smallest_norm_bits);
  const double log_base = std::log(static_cast<double>(std::bit_cast<float>(segment_.level_base_bits)));
  const size_t records = std::min(levels_.size(), norms_.size());
  for (size_t i = 0; i < records; ++i) {
    const double x = norms_[i] == 0 ? smallest : norms_[i];
    // With smallest 2 and base 2, a norm of 16 gives ln(8) / ln(2) = 3, and 512 gives 8, which is
    // cut to 7.
    const double level = std::log(x / smallest) / log_base;
    // A quotient that should be whole may land just below or above it. Around 3 the slack is 3e-9,
    // so levels 2 and 3 are both accepted.
    const double slack = 1e-9 * std::max(1.0, std::fabs(level));
    auto whole = [](double v) {
      // Turns negative values and NaN into 0 before the cast, which is undefined for them; the
      // next line does the same for values too large.
      if (!(v >= 1)) return 0u;
      return v >= kTopLevel ? kTopLevel : static_cast<uint32_t>(v);
    };
    if (levels_[i] < whole(level - slack) || levels_[i] > whole(level + slack)) {
      report_->Violation("record-level", where_, at,
                         "record " + Number(i + 1) + " has level " + Number(levels_[i]) +
                             ", its norm " + Float(norms_[i]) + " gives level " +
                             Number(whole(level)));
    }
  }
}

// In WORD_MODE the positions must be exactly 1 to the word count; their count, sum and sum
// of squares (the last modulo 2^64) say so.
bool RecordTableCheck::Accounts(const RecordWords& words, uint32_t word_count) const {
  if (words.hits == 0) return word_count == 1;  // an empty record counts one word
  if (segment_.mode != 2) return Capped(words) || words.hits == word_count;
  // For a 32-bit n the product of the squares formula needs up to 97 bits, and the division by 6
  // must happen before the cut to 64 bits. The squares matter: for 4 words, positions 1, 3, 3, 3
  // also add up to 10, but their squares give 28 instead of 30.
  const unsigned __int128 n = word_count;
  return words.hits == word_count && words.hits_at_one == 1 &&
         words.position_sum == static_cast<uint64_t>(n * (n + 1) / 2) &&
         words.position_squares == static_cast<uint64_t>(n * (n + 1) * (2 * n + 1) / 6);
}

bool RecordTableCheck::Capped(const RecordWords& words) const {
  // In mode 3 last_position holds the highest weight, so a single word at the limit exempts the
  // whole record from the count and norm comparisons.
  return segment_.mode == 3 && words.last_position >= kFrequencyLimit;
}

uint64_t RecordTableCheck::Surplus(const RecordWords& words, uint32_t word_count) const {
  // Mode 2 expects one hit at position 1, so three such hits are a surplus of 2. In other modes,
  // 12 hits against a word count of 10 also give 2.
  if (segment_.mode == 2) return words.hits_at_one > 1 ? words.hits_at_one - 1 : 0;
  return words.hits > word_count && !Capped(words) ? words.hits - word_count : 0;
}

// A word indexed as special counts in its record's word count and norm, but its posting, if
// any, names the first record of its run at word position 1. Where the records' postings
// fall short of some word counts and exceed others that way, the word counts and norms of
// those records cannot be checked; elsewhere every record must match its postings.
void RecordTableCheck::CheckRecordWords() {
  const uint64_t at = uint64_t{segment_.offset} + segment_.record_table_offset;
  // Mismatches are collected first, because whether they are violations depends on the surplus of
  // the whole segment.
  std::vector<uint32_t> unaccounted;
  uint64_t surplus = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    const RecordWords& words = records_[i];
    const uint32_t word_count = word_counts_[i];
    if (segment_.mode == 2 && words.last_position > word_count) {
      report_->Violation("record-words", where_, at,
                         "record " + Number(i + 1) + " has a hit at word position " +
                             Number(words.last_position) + " beyond its " +
                             Number(word_count) + " words");
      continue;
    }
    if (!Accounts(words, word_count)) {
      unaccounted.push_back(static_cast<uint32_t>(i));
      surplus += Surplus(words, word_count);
      continue;
    }
    // A capped weight hides the true frequency, so the norm cannot be recomputed from it.
    if (Capped(words)) continue;
    const double whole = std::sqrt(words.norm_squared);
    // A norm of 10 over 100 words may differ by 0.001001. The fixed 1e-6 leaves room when the norm
    // is 0, as for an empty record.
    const double slack =
        std::max(kNormTolerance, kFloatSumErrorPerTerm * words.words) * whole + 1e-6;
    // A NaN norm compares false and passes here; ReadNorms has already reported it.
    if (std::fabs(norms_[i] - whole) > slack) {
      report_->Violation("record-norm", where_,
                         uint64_t{segment_.offset} + segment_.norm_offset + 4 * i,
                         "record " + Number(i + 1) + " has the norm " + Float(norms_[i]) +
                             ", its words give " + Float(static_cast<float>(whole)));
    }
  }
  if (unaccounted.empty()) return;
  // One surplus anywhere turns all mismatches into a single note, since the missing words may have
  // been counted in another record. Without any, each mismatch is a violation of its own.
  if (surplus > 0) {
    report_->Note(where_, at,
                  Number(unaccounted.size()) + " records whose postings do not account for "
                  "their word counts, as words indexed as special leave them; their norms are "
                  "not checked");
    return;
  }
  for (uint32_t i : unaccounted) {
    report_->Violation("record-words", where_, at,
                       "record " + Number(i + 1) + " counts " + Number(word_counts_[i]) +
                           " words, its postings " + Number(records_[i].hits));
  }
}

}  // namespace tessel
