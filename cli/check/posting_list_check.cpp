/*
 * Decodes the posting list of one key at a time and holds it against what its entry value, its
 * segment header and its own redundant fields claim. Check decodes the entry value, finds the list
 * either right behind it or in the posting area, runs the decoder for the segment's mode and then
 * checks the list's place and counts. Most mismatches are reported and decoding goes on; only
 * codes that cannot be read, numbers that overflow or an offset outside the area end the work on a
 * key. Each decoded posting-area list leaves an extent, so CheckPostingAreaTiling must come after
 * the last key.
 */
#include "posting_list_check.h"

#include <algorithm>
#include <limits>

namespace tessel {
namespace {

constexpr uint32_t kRecordGroup = 15;
constexpr uint32_t kWordGroup = 4;
constexpr uint32_t kInlineLimit = 200;
// A run keeps a record's frequency in 16 bits and stops counting here, so a weight this high
// may stand for more occurrences than it says.
constexpr uint32_t kFrequencyLimit = 49152;
constexpr uint64_t kLargestRecord = std::numeric_limits<uint32_t>::max();

std::string Number(uint64_t n) { return std::to_string(n); }

}  // namespace

// The file, segment and where arguments are kept as references and the report as a pointer, so all
// four must outlive this object. The segment offset is widened before the addition so that the sum
// cannot wrap at 32 bits.
PostingListCheck::PostingListCheck(const IndexBytes& file, const SegmentHeader& segment,
                                   const std::string& where, CheckReport* report)
    : file_(file),
      segment_(segment),
      where_(where),
      report_(report),
      posting_area_at_(uint64_t{segment.offset} + segment.posting_offset) {}

// Relies on key_where_, which Check sets for the current key; the tiling check names other keys
// and therefore writes to report_ directly.
void PostingListCheck::Violation(const std::string& kind, uint64_t offset,
                                 const std::string& message) {
  report_->Violation(kind, key_where_, offset, message);
}

void PostingListCheck::Check(const DictionaryTerm& term, std::vector<CheckedPosting>* postings) {
  postings->clear();
  key_where_ = where_ + " key " + ShowKey(term.key);
  EntryValue value;
  // Both failures have already been reported, and the caller gets an empty list.
  if (!DecodeEntryValue(term, &value) || !CheckEntryValue(term, value)) return;
  // An inline list starts on the byte after the padded codes of the entry value and may run to the
  // end of that value.
  uint64_t list_at = term.value_offset + value.prefix_bytes;
  uint64_t list_end = term.value_offset + term.value_length;
  if (value.in_file) {
    list_at = posting_area_at_ + value.offset;
    // Bounded by the area and by the file, so a posting_bytes that reaches past the end of a
    // truncated file does not take the reader with it.
    list_end = std::min(posting_area_at_ + segment_.posting_bytes, file_.size());
  }
  CheckBitReader in(file_.data(), list_at, list_end);
  const bool decoded = segment_.mode == 2 ? DecodeWordList(&in, value.entries, postings)
                                          : DecodeRecordList(&in, value.entries, postings);
  if (!decoded) {
    Violation("list-decode", in.ByteEnd(),
              "the posting list (" + Number(value.entries) + " entries, " +
                  (value.in_file ? "in the posting area" : "inline") +
                  ") cannot be decoded after " + Number(postings->size()) + " entries: " +
                  in.failure());
    // A partial list is dropped rather than handed on. It also leaves no extent, so the tiling
    // check may report a gap where it lies.
    postings->clear();
    return;
  }
  CheckListPlace(term, value, in, list_at);
  CheckCounts(value, *postings, list_at);
}

bool PostingListCheck::DecodeEntryValue(const DictionaryTerm& term, EntryValue* value) {
  CheckBitReader in(file_.data(), term.value_offset, term.value_offset + term.value_length);
  uint32_t extra_hits = 0;
  bool ok = in.Gamma(&value->first) && in.Delta(&value->records) && in.Delta(&extra_hits) &&
            in.Gamma(&value->mode) && in.Bit(&value->in_file);
  if (ok && value->in_file) {
    uint32_t offset_plus_one = 0;
    ok = in.Delta(&value->one) && in.Delta(&offset_plus_one);
    // The offset is stored plus one, so a code of 1 means offset 0. After a failed read the result
    // is meaningless, but the function returns false just below.
    value->offset = offset_plus_one - 1;
  }
  if (!ok) {
    Violation("entry-value", term.value_offset,
              std::string("the entry value cannot be decoded: ") + in.failure());
    return false;
  }
  // The code holds the hits beyond one per record, plus one: 3 records and a code of 5 make 3 + 5
  // - 1 = 7 hits. The sum is taken in 64 bits so that the range test sees the true value.
  const uint64_t hits = uint64_t{value->records} + extra_hits - 1;
  if (hits > kLargestRecord) {
    Violation("entry-value", term.value_offset, "the entry value's hit count overflows");
    return false;
  }
  value->hits = static_cast<uint32_t>(hits);
  if (!in.PaddingIsZero()) {
    Violation("padding", term.value_offset, "non-zero padding bits after the entry value's codes");
  }
  value->prefix_bytes = static_cast<uint32_t>(in.ByteEnd() - term.value_offset);
  // A word list has one entry for each hit, the other lists one for each record; this number tells
  // the decoders when to stop.
  value->entries = segment_.mode == 2 ? value->hits : value->records;
  return true;
}

// Returns false only when the list offset lies outside the posting area, because then there is
// nothing to decode. Other mismatches are reported and the list is still read, by the segment's
// mode and not by the entry's.
bool PostingListCheck::CheckEntryValue(const DictionaryTerm& term, const EntryValue& value) {
  if (value.first != 1) {
    Violation("entry-value", term.value_offset,
              "entry format " + Number(value.first) + ", not 1");
  }
  if (value.mode != segment_.mode) {
    Violation("entry-value", term.value_offset,
              "entry mode " + Number(value.mode) + " differs from the segment's " +
                  Number(segment_.mode));
  }
  if (value.records > segment_.records) {
    Violation("entry-counts", term.value_offset,
              "the entry value says " + Number(value.records) + " records, the segment holds " +
                  Number(segment_.records));
  }
  if (!value.in_file) return true;
  if (value.one != 1) {
    Violation("entry-value", term.value_offset,
              "an in-file entry carries " + Number(value.one) + " where 1 is written");
  }
  // The list lies elsewhere, so the codes and their padding must fill the whole value.
  if (term.value_length != value.prefix_bytes) {
    Violation("entry-value", term.value_offset,
              Number(term.value_length - value.prefix_bytes) +
                  " bytes after an in-file entry value");
  }
  if (value.offset >= segment_.posting_bytes) {
    Violation("posting-offset", term.value_offset,
              "list offset " + Number(value.offset) + " lies outside the " +
                  Number(segment_.posting_bytes) + "-byte posting area");
    return false;
  }
  return true;
}

// Groups of 15: a full group starts with F = 1, the bit length of entries 1 to 14, the
// absolute record (and in IDF_MODE the weight) of its 15th entry, which then is not repeated.
bool PostingListCheck::DecodeRecordList(CheckBitReader* in, uint32_t total,
                                        std::vector<CheckedPosting>* out) {
  const bool weighted = segment_.mode == 3;
  uint64_t previous = 0;
  // Reads one entry as a gap from the record before it: gaps 3, 2, 4 from the start give records
  // 3, 5, 9. previous has 64 bits so that a sum beyond 32 bits is caught instead of wrapping.
  auto entry = [&]() {
    uint32_t gap = 0;
    uint32_t weight = 1;
    if (!in->Delta(&gap) || (weighted && !in->Gamma(&weight))) return false;
    previous += gap;
    if (previous > kLargestRecord) return false;
    out->push_back({static_cast<uint32_t>(previous), weight});
    return true;
  };
  for (uint32_t group = 0; out->size() < total; ++group) {
    const uint64_t group_at = in->position() / 8;
    const uint32_t remaining = total - static_cast<uint32_t>(out->size());
    uint32_t full = 0;
    if (!in->Bit(&full)) return false;
    // F must be 1 exactly when 15 or more entries remain: a list of 20 has one full group and then
    // 5 plain entries. After a mismatch decoding still follows the flag as read.
    if ((full == 1) != (remaining >= kRecordGroup)) {
      Violation("group-flag", group_at,
                "group " + Number(group) + " has F = " + Number(full) + " with " +
                    Number(remaining) + " entries left");
    }
    // A group that is not full takes everything that remains, so the loop ends after it.
    if (!full) {
      for (uint32_t i = 0; i < remaining; ++i) {
        if (!entry()) return false;
      }
      continue;
    }
    uint32_t skip = 0, last = 0, last_weight = 1;
    if (!in->Delta(&skip) || !in->Delta(&last) || (weighted && !in->Gamma(&last_weight))) {
      return false;
    }
    // Measured after the group's head fields, because the skip covers only the codes of entries 1
    // to 14.
    const uint64_t start = in->position();
    const uint32_t written = std::min(kRecordGroup - 1, remaining);
    for (uint32_t i = 0; i < written; ++i) {
      if (!entry()) return false;
    }
    // A flag of 1 on a group that is too short has been reported above; the 15th entry is then
    // left out so that the list does not grow past total.
    if (written < kRecordGroup - 1 || out->size() == total) continue;
    if (skip != in->position() - start) {
      Violation("record-skip", group_at,
                "group " + Number(group) + " skips " + Number(skip) +
                    " bits, but its entries 1 to 14 take " + Number(in->position() - start));
    }
    // The 15th record is absolute while previous is the sum of the gaps up to the 14th, so this
    // compares two independent statements of the order.
    if (last <= previous) {
      Violation("record-order", group_at,
                "group " + Number(group) + ": its 15th record " + Number(last) +
                    " does not follow its 14th, " + Number(previous));
    }
    // The next group's gaps count from the 15th record: if that is 40, a gap of 3 leads to 43.
    previous = last;
    out->push_back({last, last_weight});
  }
  return true;
}

bool PostingListCheck::DecodeWordList(CheckBitReader* in, uint32_t total,
                                      std::vector<CheckedPosting>* out) {
  // Each group that decodes adds at least one hit, so the loop always comes to an end.
  for (uint32_t group = 0; out->size() < total; ++group) {
    if (!DecodeWordGroup(in, total - static_cast<uint32_t>(out->size()), group, out)) {
      return false;
    }
  }
  return true;
}

// A group of 4 hits. A full one (F = 1) carries the bit length of its first three hits'
// codes (the first hit's R bit included) and its 4th hit, coded against the hit before the
// group. The first hit's R bit is 0 when the whole group stays in the previous hit's record;
// a hit that opens a record gives the number of the group's written hits in it.
bool PostingListCheck::DecodeWordGroup(CheckBitReader* in, uint32_t remaining, uint32_t group,
                                       std::vector<CheckedPosting>* out) {
  const uint64_t group_at = in->position() / 8;
  auto name = [group] { return "word group " + Number(group); };
  // The hit before the group is the base for its first hit and for its 4th. Before the first group
  // it is (0, 0), so the first codes act as absolute numbers.
  const uint32_t previous_record = out->empty() ? 0 : out->back().first;
  const uint32_t previous_word = out->empty() ? 0 : out->back().second;
  uint32_t full = 0;
  if (!in->Bit(&full)) return false;
  if ((full == 1) != (remaining >= kWordGroup)) {
    Violation("group-flag", group_at,
              name() + " has F = " + Number(full) + " with " + Number(remaining) + " hits left");
  }
  uint32_t skip = 0, same = 0, code = 0;
  uint64_t fourth_record = previous_record, fourth_word = previous_word;
  if (full) {
    if (!in->Delta(&skip) || !in->Bit(&same) || !in->Delta(&code)) return false;
    // With (7, 12) before the group, same = 1 and code 30 give a 4th hit of (7, 42); same = 0 and
    // codes 2 and 5 give (9, 5), the word being absolute in a new record.
    if (same) {
      fourth_word += code;
    } else {
      fourth_record += code;
      if (!in->Delta(&code)) return false;
      fourth_word = code;
    }
  }
  const uint32_t written = std::min(full ? kWordGroup - 1 : kWordGroup, remaining);
  // Taken before the R bit is read, since the skip includes that bit.
  const uint64_t start = in->position();
  uint32_t opens = 0;
  if (!in->Bit(&opens)) return false;
  uint64_t record = previous_record, word = previous_word;
  uint32_t left = written;  // hits of the group still to come in the current record
  for (uint32_t k = 0; k < written; ++k) {
    // The R bit decides for the first hit, the running count for the others. With R = 0 no count
    // is read and left starts at written, so no later hit can open a record.
    const bool new_record = k == 0 ? opens == 1 : left == 0;
    if (new_record) {
      uint32_t gap = 0, count = 0;
      if (!in->Delta(&gap) || !in->Gamma(&count)) return false;
      // The first hit codes its record plus one, so that it may stay in the previous one.
      record += k == 0 ? gap - 1 : gap;
      // Word codes are differences within a record, so a new record starts again from 0, while a
      // first hit that stays in the previous record goes on from that record's last word.
      if (record != previous_record || k != 0) word = 0;
      // Only reported: the loop is bounded by written, so a count that is too large cannot make it
      // read further.
      if (count > written - k) {
        Violation("word-count", group_at,
                  name() + " counts " + Number(count) + " hits in record " + Number(record) +
                      ", but only " + Number(written - k) + " are left");
      }
      left = count;
    }
    if (!in->Delta(&code)) return false;
    word += code;
    if (record > kLargestRecord || word > kLargestRecord) return false;
    if (left > 0) --left;
    out->push_back({static_cast<uint32_t>(record), static_cast<uint32_t>(word)});
  }
  uint64_t last_record = record;
  if (full && written == kWordGroup - 1) {
    // By now the reader stands behind the last written hit, so the distance from start is the true
    // length of their codes.
    if (skip != in->position() - start) {
      Violation("word-skip", group_at,
                name() + " skips " + Number(skip) + " bits, but its first three hits take " +
                    Number(in->position() - start) + " bits with the R bit");
    }
    if (fourth_record > kLargestRecord || fourth_word > kLargestRecord) return false;
    // Pairs compare by record first and then by word, so an equal hit is refused as well as an
    // earlier one.
    if (std::make_pair(fourth_record, fourth_word) <= std::make_pair(record, word)) {
      Violation("word-order", group_at,
                name() + ": its 4th hit (" + Number(fourth_record) + ", " + Number(fourth_word) +
                    ") does not follow its 3rd (" + Number(record) + ", " + Number(word) + ")");
    }
    out->push_back({static_cast<uint32_t>(fourth_record), static_cast<uint32_t>(fourth_word)});
    last_record = fourth_record;
  }
  // R = 0 promises that the whole group stays in the previous record. As records ascend, comparing
  // the last hit's record with the one before the group is enough to test that.
  if ((opens == 0) != (last_record == previous_record)) {
    Violation("word-rbit", group_at,
              name() + " has R = " + Number(opens) + ", but its last hit lies in record " +
                  Number(last_record) + " and the hit before it in record " +
                  Number(previous_record));
  }
  return true;
}

void PostingListCheck::CheckListPlace(const DictionaryTerm& term, const EntryValue& value,
                                      const CheckBitReader& in, uint64_t list_at) {
  if (!in.PaddingIsZero()) {
    Violation("padding", in.ByteEnd() - 1, "non-zero padding bits after the posting list");
  }
  // Counted in whole bytes, the padding of the last one included.
  const uint64_t bytes = in.ByteEnd() - list_at;
  if (!value.in_file) {
    const uint64_t value_end = term.value_offset + term.value_length;
    if (in.ByteEnd() != value_end) {
      Violation("list-length", list_at,
                Number(value_end - in.ByteEnd()) +
                    " bytes follow the inline list's last entry in the entry value");
    }
    if (bytes > kInlineLimit) {
      Violation("inline-limit", list_at,
                "an inline list of " + Number(bytes) + " bytes; lists longer than 200 bytes "
                "lie in the posting area");
    }
    return;
  }
  // Kept relative to the posting area, and recorded before the size check so that a misplaced
  // short list still counts in the tiling.
  extents_.push_back({value.offset, value.offset + bytes, term.key});
  // A short list may lie in the area when its entry would be too big for a page. With a page_size
  // of 256, a 60-byte key, an 8-byte prefix and a 190-byte list come to 263 with the 5, which is
  // accepted; a 100-byte list comes to 173 and is reported.
  if (bytes <= kInlineLimit &&
      term.key.size() + value.prefix_bytes + bytes + 5 <= segment_.page_size) {
    Violation("inline-limit", list_at,
              "a list of " + Number(bytes) + " bytes lies in the posting area; lists of up to "
              "200 bytes are kept inline");
  }
}

void PostingListCheck::CheckCounts(const EntryValue& value,
                                   const std::vector<CheckedPosting>& postings,
                                   uint64_t list_at) {
  // An entry value of 0 entries yields no postings, and front() and back() need at least one.
  if (postings.empty()) return;
  // Testing the two ends is enough for ascending records; a break in the order has been reported
  // while decoding.
  if (postings.front().first < 1 || postings.back().first > segment_.records) {
    Violation("record-range", list_at,
              "the list names records " + Number(postings.front().first) + " to " +
                  Number(postings.back().first) + ", the segment holds 1 to " +
                  Number(segment_.records));
  }
  if (segment_.mode == 2) {
    uint32_t records = 0;
    for (size_t i = 0; i < postings.size(); ++i) {
      // Hits of one record are neighbours, so each change starts a new one: records 4, 4, 7 count
      // as 2. The number of hits needs no test here, as it was what told the decoder where to
      // stop.
      if (i == 0 || postings[i].first != postings[i - 1].first) ++records;
      if (postings[i].second == 0) {
        Violation("word-position", list_at,
                  "word position 0 in record " + Number(postings[i].first));
      }
    }
    if (records != value.records) {
      Violation("entry-counts", list_at,
                "the entry value says " + Number(value.records) + " records, the list holds " +
                    Number(records));
    }
  } else if (segment_.mode == 3) {
    uint64_t total = 0;
    uint32_t heaviest = 0;
    for (const CheckedPosting& p : postings) {
      total += p.second;
      heaviest = std::max(heaviest, p.second);
    }
    // Fewer hits than the weights add up to is always wrong. More are accepted only if some weight
    // has reached the limit: weights 49152 and 10 with 60000 hits pass, weights 3 and 10 with 14
    // hits do not.
    if (value.hits < total || (value.hits != total && heaviest < kFrequencyLimit)) {
      Violation("entry-counts", list_at,
                "the entry value says " + Number(value.hits) + " hits, the weights add up to " +
                    Number(total));
    }
  }
}

void PostingListCheck::CheckPostingAreaTiling() {
  // Extents were gathered in the order the keys were checked, which need not be the order of their
  // lists in the area.
  std::sort(extents_.begin(), extents_.end(),
            [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  uint64_t at = 0;
  for (const Extent& extent : extents_) {
    if (extent.begin != at) {
      report_->Violation("posting-area", where_ + " key " + ShowKey(extent.key),
                         posting_area_at_ + extent.begin,
                         "the list at posting-area offset " + Number(extent.begin) +
                             (extent.begin < at ? " overlaps the list before it"
                                                : " leaves a gap after the list before it"));
    }
    // The maximum keeps a list that lies inside an earlier one from moving the end back: after 0
    // to 100, a list from 20 to 40 leaves it at 100.
    at = std::max(at, extent.end);
  }
  // Finds unused bytes behind the last list, and also an area that has bytes though no list was
  // recorded in it.
  if (at != segment_.posting_bytes) {
    report_->Violation("posting-area", where_, posting_area_at_,
                       "the lists end at posting-area offset " + Number(at) + ", the area is " +
                           Number(segment_.posting_bytes) + " bytes");
  }
}

}  // namespace tessel
