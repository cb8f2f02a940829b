/*
 * Checks one segment from the outside in: first the header fields and block positions, which need
 * no decoding, then the dictionary, whose terms drive the rest. Run decodes each term's posting
 * list once and hands the result to the record checker and, if there is one, the dump. The checks
 * of record data come last, as they need the sums over all the terms. A violation in one step does
 * not stop the next; each step adds its own findings to the shared report.
 */
#include "segment_check.h"

#include <vector>

#include "dictionary_check.h"
#include "posting_list_check.h"
#include "record_table_check.h"

namespace tessel {
namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

}  // namespace

// file and segment stay references and must outlive this object. where_ is a string of its own, to
// which the record checker in Run keeps a reference.
SegmentCheck::SegmentCheck(const IndexBytes& file, const SegmentHeader& segment, uint32_t number,
                           uint32_t file_mode, CheckReport* report)
    : file_(file),
      segment_(segment),
      file_mode_(file_mode),
      where_("segment " + Number(number)),
      report_(report) {}

uint32_t SegmentCheck::Run(uint32_t record_base, IndexDump* dump) {
  CheckHeader();
  CheckLayout();
  std::vector<DictionaryTerm> terms;
  DictionaryCheck(file_, segment_, where_, report_).Run(&terms);
  // Modes 2 and 3 carry a record table and norms. For other modes the record checker is built but
  // never asked to read, so it reports nothing.
  const bool per_record = segment_.mode == 2 || segment_.mode == 3;
  RecordTableCheck records(file_, segment_, where_, report_);
  // Comes before the loop because it sizes the per-record sums; postings added earlier would find
  // no record to count into.
  if (per_record) records.Read();
  PostingListCheck lists(file_, segment_, where_, report_);
  std::vector<CheckedPosting> postings;
  for (const DictionaryTerm& term : terms) {
    lists.Check(term, &postings);
    if (per_record) records.AddPostings(postings);
    if (dump != nullptr) dump->Add(term.key, postings, record_base);
  }
  lists.CheckPostingAreaTiling();
  if (per_record) {
    records.Finish();
    if (dump != nullptr) dump->AddWordCounts(records.word_counts());
  }
  return static_cast<uint32_t>(terms.size());
}

void SegmentCheck::CheckHeader() {
  const SegmentHeader& s = segment_;
  auto violation = [&](const std::string& message) {
    report_->Violation("segment-header", where_, s.offset, message);
  };
  if (s.version != 1) violation("format version " + Number(s.version) + ", not 1");
  if (s.mode != file_mode_) {
    violation("index mode " + Number(s.mode) + ", the file header's is " + Number(file_mode_));
  }
  if (s.has_postings != 1) violation("the posting-area-present field is " + Number(s.has_postings));
  // The flag has to agree with the mode in both directions, so a table announced in another mode
  // is reported just like one missing in mode 2 or 3.
  const uint32_t table = s.mode == 2 || s.mode == 3 ? 1 : 0;
  if (s.has_record_table != table) {
    violation("the record-table-present field is " + Number(s.has_record_table) + ", not " +
              Number(table) + " in mode " + Number(s.mode));
  }
  // The fields are joined by OR, so one non-zero bit in any of them is enough, and the segment
  // gets one violation rather than seven.
  if (table == 0 && (s.record_table_offset | s.record_table_bytes | s.norm_offset | s.norm_bytes |
                     s.smallest_norm_bits | s.largest_norm_bits | s.level_base_bits) != 0) {
    violation("a RECORD_MODE segment with record table, norm block or norm fields");
  }
  if (s.written_by > 1) violation("field 18 is " + Number(s.written_by) + ", not 0 or 1");
  if (!s.reserved_clear) violation("the reserved fields are not zero");
  if (s.group_sizes[0] != 15 || s.group_sizes[1] != 15 || s.group_sizes[2] != 15 ||
      s.group_sizes[3] != 4) {
    violation("the group sizes are not 15, 15, 15, 4");
  }
  if (!s.high_bits_clear) violation("a 64-bit field has non-zero high bits");
  if (s.records == 0) violation("the segment holds no record");
}

// Page 0 follows the segment header; the count table, the posting area, the record table and
// the norm block follow one another, and the segment ends with the last of them.
void SegmentCheck::CheckLayout() {
  const SegmentHeader& s = segment_;
  // counts_offset is counted from the end of the segment header, the block offsets below from the
  // segment's start, hence the added header size. The count table takes 2 bytes per leaf: with 5
  // leaves the posting area must begin 10 bytes after the table's start.
  uint64_t at = uint64_t{kSegmentHeaderBytes} + s.counts_offset + 2ull * s.leaves;
  struct Block {
    const char* name;
    uint32_t offset;
    uint32_t bytes;
  };
  std::vector<Block> blocks = {{"posting area", s.posting_offset, s.posting_bytes}};
  if (s.mode == 2 || s.mode == 3) {
    blocks.push_back({"record table", s.record_table_offset, s.record_table_bytes});
    blocks.push_back({"norm block", s.norm_offset, s.norm_bytes});
  }
  for (const Block& block : blocks) {
    if (block.offset != at) {
      report_->Violation("segment-layout", where_, s.offset + uint64_t{block.offset},
                         std::string("the ") + block.name + " lies at segment offset " +
                             Number(block.offset) + ", the block before it ends at " +
                             Number(at));
    }
    // Goes on from where the block says it lies, not from where it was expected, so one displaced
    // block does not make those after it look displaced. If a block expected at 150 lies at 160
    // with 20 bytes, the next is expected at 180.
    at = uint64_t{block.offset} + block.bytes;
  }
  if (s.length != at) {
    report_->Violation("segment-length", where_, s.offset,
                       "the segment length is " + Number(s.length) +
                           ", its last block ends at " + Number(at));
  }
}

}  // namespace tessel
