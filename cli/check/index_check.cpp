/*
 * Runs the whole check of an index file: loads the bytes, picks the header copy to believe, checks
 * its fields, then follows the chain of segments and hands each to SegmentCheck. The steps share
 * header_, which must be chosen before the others read it, and report_, whose violations decide
 * the final status. A file too short or without the index magic is turned away before that, as
 * unreadable and with no findings. Header faults do not stop the check, but a break in the chain
 * ends the walk, since the next segment can no longer be found.
 */
#include "index_check.h"

#include <cstring>

#include "segment_check.h"

namespace tessel {
namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

}  // namespace

CheckStatus IndexCheck::Run(const std::string& path) {
  std::string why;
  if (!file_.Load(path, &why)) return Unreadable(why);
  return CheckLoaded();
}

// The report and the totals are added to, not reset, so one object is meant for one run.
CheckStatus IndexCheck::Run(const uint8_t* bytes, size_t count) {
  file_.Assign(bytes, count);
  return CheckLoaded();
}

CheckStatus IndexCheck::Unreadable(const std::string& why) {
  unreadable_ = why;
  return CheckStatus::kUnreadable;
}

CheckStatus IndexCheck::CheckLoaded() {
  // This comes first because the magic is dereferenced without a test and the header copies are
  // decoded through raw pointers.
  if (file_.size() < kSegmentsStart) {
    return Unreadable("the file is " + Number(file_.size()) +
                      " bytes, too short to hold an index file header");
  }
  if (*file_.U32(kIndexMagicOffset) != kIndexFileMagic) {
    return Unreadable("not an index file: no index magic at byte 4096");
  }
  ChooseHeaderCopy();
  CheckHeaderFields();
  WalkSegments();
  return report_.clean() ? CheckStatus::kClean : CheckStatus::kViolations;
}

// A header write goes to copy 1 and then to copy 2; a copy whose stamps differ was torn, and
// a reader uses copy 2 when copy 1 is torn, copy 1 otherwise.
void IndexCheck::ChooseHeaderCopy() {
  const uint8_t* copy1 = file_.data() + kHeaderCopyOffset;
  const uint8_t* copy2 = copy1 + kFileHeaderBytes;
  const IndexFileHeader first = DecodeFileHeaderCopy(copy1);
  const IndexFileHeader second = DecodeFileHeaderCopy(copy2);
  const bool first_torn = first.stamp != first.closing_stamp;
  const bool second_torn = second.stamp != second.closing_stamp;
  // With copy 1 at stamp 8 and closing stamp 7, and copy 2 at 7 and 7, copy 2 is used. If both are
  // torn, copy 2 is still taken so that the rest of the file can be checked, and a violation is
  // reported.
  header_ = first_torn ? second : first;
  // Set after the assignment above, which overwrites the whole of header_.
  header_.copies_agree = std::memcmp(copy1, copy2, kFileHeaderBytes) == 0;
  if (first_torn && second_torn) {
    report_.Violation("file-header", "file header", kHeaderCopyOffset,
                      "neither header copy is complete (their stamps differ from their closing "
                      "stamps)");
  } else if (first_torn) {
    // A torn or differing copy is just a note as long as the copy in use is complete, so an
    // interrupted header write alone does not make the status kViolations.
    report_.Note("file header", kHeaderCopyOffset,
                 "header copy 1 is torn (stamp " + Number(first.stamp) + ", closing stamp " +
                     Number(first.closing_stamp) + "); copy 2 is the valid one and is used");
  } else if (!header_.copies_agree) {
    report_.Note("file header", kHeaderCopyOffset + kFileHeaderBytes,
                 std::string("header copy 2 ") + (second_torn ? "is torn" : "differs from copy 1") +
                     "; copy 1 is the valid one and is used");
  }
}

void IndexCheck::CheckHeaderFields() {
  auto violation = [&](const std::string& message) {
    report_.Violation("file-header", "file header", kHeaderCopyOffset, message);
  };
  if (header_.mode < 1 || header_.mode > 3) {
    violation("index mode " + Number(header_.mode) + " is not 1, 2 or 3");
  }
  if (header_.state < 1 || header_.state > 3) {
    violation("state " + Number(header_.state) + " is not 1, 2 or 3");
  }
  if (!header_.high_bits_clear) violation("a 64-bit field has non-zero high bits");
  if (header_.state == 2 && header_.segment_count != 0) {
    violation("a new index (state 2) with " + Number(header_.segment_count) + " segments");
  }
  // With no segments the first segment's offset is never followed, so its value is not checked.
  if (header_.segment_count != 0 && header_.first_segment != kSegmentsStart) {
    violation("the first segment is at byte " + Number(header_.first_segment) +
              ", not right after the header at byte 4204");
  }
}

// The reader walks segment_count segments from the first, each segment's length leading to
// the next, and stops at the last segment's offset.
void IndexCheck::WalkSegments() {
  uint64_t offset = header_.first_segment;
  uint64_t chain_end = kSegmentsStart;
  for (uint32_t i = 0; i < header_.segment_count; ++i) {
    const std::string where = "segment " + Number(i + 1);
    // The order of the tests matters: the header's bytes must be inside the file before the magic
    // and the fields are read from them, and the length must be tested before it is used to move
    // on.
    if (!file_.Holds(offset, kSegmentHeaderBytes)) {
      report_.Violation("segment-chain", where, offset,
                        "the segment header runs past the end of the file (" +
                            Number(file_.size()) + " bytes)");
      return;
    }
    if (!HasSegmentMagic(file_.data() + offset)) {
      report_.Violation("segment-chain", where, offset, "no segment header at this byte");
      return;
    }
    const SegmentHeader segment =
        DecodeSegmentHeader(file_.data() + offset, static_cast<uint32_t>(offset));
    // The lower bound also makes each step go forward by at least a header, so a damaged segment
    // count cannot keep the walk going past the end of the file.
    if (segment.length < kSegmentHeaderBytes || !file_.Holds(offset, segment.length)) {
      report_.Violation("segment-length", where, offset,
                        "the segment length " + Number(segment.length) +
                            " runs past the end of the file (" + Number(file_.size()) +
                            " bytes)");
      return;
    }
    const bool last = i + 1 == header_.segment_count;
    // Earlier segments must lie before the header's last segment and the final one exactly on it.
    // With segments at 4204 and 9000, a last segment of 9000 and a count of 3, the second is not
    // final yet already at 9000, so it is reported and the walk stops. A final segment in the
    // wrong place is still checked.
    if (last ? offset != header_.last_segment : offset >= header_.last_segment) {
      report_.Violation("segment-chain", where, offset,
                        "segment " + Number(i + 1) + " of " + Number(header_.segment_count) +
                            " lies at byte " + Number(offset) +
                            ", the header's last segment at byte " +
                            Number(header_.last_segment));
      if (!last) return;
    }
    // Run is given the number of records in the segments before this one, so records_ grows only
    // after the call: segments of 10 and 5 records get 0 and 10.
    terms_ += SegmentCheck(file_, segment, i + 1, header_.mode, &report_)
                  .Run(records_, keep_dump_ ? &dump_ : nullptr);
    records_ += segment.records;
    ++segments_;
    offset += segment.length;
    chain_end = offset;
  }
  // Reached only when the whole chain was followed; after an early return the true end of the last
  // segment is not known.
  CheckEndOfData(chain_end);
}

void IndexCheck::CheckEndOfData(uint64_t chain_end) {
  const uint64_t end = header_.end_of_data;
  if (header_.segment_count == 0) {
    // An index without segments may give its end of data as 0 or as the first byte after the
    // header.
    if (end != 0 && end != kSegmentsStart) {
      report_.Violation("end-of-data", "file header", kHeaderCopyOffset,
                        "no segment, but the end of data is byte " + Number(end));
    }
  } else if (end != chain_end) {
    report_.Violation("end-of-data", "file header", kHeaderCopyOffset,
                      "the end of data is byte " + Number(end) + ", the last segment ends at " +
                          Number(chain_end));
  }
  // chain_end never exceeds the file size, so such an end has failed the comparison above too;
  // this finding adds that the file itself is shorter than its header says.
  if (end > file_.size()) {
    report_.Violation("end-of-data", "file header", kHeaderCopyOffset,
                      "the end of data, byte " + Number(end) + ", lies past the end of the file (" +
                          Number(file_.size()) + " bytes)");
  }
  if (file_.size() > chain_end) {
    report_.Note("end of data", chain_end,
                 Number(file_.size() - chain_end) +
                     " bytes after the end of data, which no reader takes as data");
  }
}

}  // namespace tessel
