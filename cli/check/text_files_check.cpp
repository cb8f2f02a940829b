/*
 * Compares a text's pointer file and its recorded size and checksum with the text as it stands.
 * The two checks share nothing but the report, so they can run in either order. Each returns early
 * where nothing further can be compared, and otherwise goes on after a violation to gather the
 * rest. The text itself is not opened here: its size and checksum come from the caller.
 */
#include "text_files_check.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace tessel {
namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

}  // namespace

void TextFilesCheck::CheckPointerFile(const std::string& pointer_file_name, uint64_t text_bytes,
                                      uint32_t index_records) {
  const std::string where = "pointer file " + pointer_file_name;
  // The deleter closes the file on each way out of the function.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(pointer_file_name.c_str(), "rbe"), &std::fclose);
  if (!file) {
    report_->Violation("pointer-file", where, 0, "the pointer file cannot be opened");
    return;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // The whole entries before a partial one are still checked. A file of 10 bytes is reported at
  // offset 8 with 2 bytes left over, and counts as 2 entries.
  if (bytes.size() % 4 != 0) {
    report_->Violation("pointer-file", where, bytes.size() - bytes.size() % 4,
                       "the pointer file ends with a partial entry of " +
                           Number(bytes.size() % 4) + " bytes");
  }
  // An empty pointer file stands for one record at offset 0.
  const uint64_t entries = bytes.size() < 4 ? 1 : bytes.size() / 4;
  if (entries != index_records) {
    report_->Violation("pointer-file", where, 0,
                       "the pointer file has " + Number(entries) + " entries, the index " +
                           Number(index_records) + " records");
  }
  // Starting from 0 means the first entry cannot fail the order test; its own rule, that it must
  // be 0, is tested separately.
  uint32_t previous = 0;
  for (uint64_t k = 0; k + 4 <= bytes.size(); k += 4) {
    // Put together byte by byte, so the result does not depend on the machine's byte order: 01 02
    // 00 00 is 513.
    const uint32_t start = uint32_t{bytes[k]} | uint32_t{bytes[k + 1]} << 8 |
                           uint32_t{bytes[k + 2]} << 16 | uint32_t{bytes[k + 3]} << 24;
    if (k == 0 && start != 0) {
      report_->Violation("pointer-file", where, k,
                         "record 1 starts at byte " + Number(start) + ", not at the text's start");
    }
    // Equal starts pass, and so does a start equal to the text's size below, so a record without
    // any bytes is accepted.
    if (start < previous) {
      report_->Violation("pointer-file", where, k,
                         "record " + Number(k / 4 + 1) + " starts at byte " + Number(start) +
                             ", before record " + Number(k / 4) + " at byte " + Number(previous));
    }
    if (start > text_bytes) {
      report_->Violation("pointer-file", where, k,
                         "record " + Number(k / 4 + 1) + " starts at byte " + Number(start) +
                             ", past the end of the " + Number(text_bytes) + "-byte text");
    }
    // Updated even after a violation, so each entry is measured against its direct neighbour: of
    // the starts 0, 500, 40, 60 just the third is reported.
    previous = start;
  }
}

void TextFilesCheck::CheckIndexedText(const std::string& settings_file_name,
                                      const std::optional<IndexedTextRecord>& recorded,
                                      uint64_t text_bytes,
                                      const std::optional<uint64_t>& checksum_now) {
  const std::string where = "settings file " + settings_file_name;
  if (!recorded) {
    report_->Note(where, 0, "holds no record of the indexed text; the text is not compared");
    return;
  }
  // Returns because the recorded checksum covers bytes the text no longer has, so there is nothing
  // to compare it with.
  if (recorded->bytes > text_bytes) {
    report_->Violation("indexed-text", where, 0,
                       "records " + Number(recorded->bytes) + " indexed bytes, the text has " +
                           Number(text_bytes));
    return;
  }
  // A checksum that could not be taken counts as a difference, so an unreadable text does not pass
  // unnoticed.
  if (!checksum_now || *checksum_now != recorded->checksum) {
    report_->Violation("indexed-text", where, 0,
                       "the checksum of the text's first " + Number(recorded->bytes) +
                           " bytes differs from the one recorded when they were indexed");
  }
  // Growth alone is a note, since the checksum covers just the recorded bytes. With 1000 recorded
  // and 1200 present, 200 were appended.
  if (text_bytes > recorded->bytes) {
    report_->Note(where, 0,
                  Number(text_bytes - recorded->bytes) +
                      " bytes appended to the text since it was indexed");
  }
}

}  // namespace tessel
