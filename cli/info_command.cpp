// tessel info: what an indexed document's files hold: the index file header, each segment's
// records, terms and sizes, and the size of the index against the text's; and whatever keeps
// the document from being searched as it stands (a missing text, a truncated index, a pointer
// file that does not match the index).
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "index_file_layout.h"
#include "index_text_file.h"
#include "indexed_text.h"
#include "indexed_text_check.h"
#include "json_text.h"
#include "text_options.h"

namespace tessel {

// The first string is also the word main matches to run the command, and the third its line in the
// list of commands. The states named under --json must stay the words TextChangeName returns,
// since PrintJson writes those.
const CommandHelp kInfoHelp{
    "info", "TEXT [--json]",
    "Show the index of TEXT: its file header, its segments and its size against the text.",
    "Read from the index file itself, without the engine. A missing text, a text that has\n"
    "changed or grown since it was indexed (which search and keys refuse), a truncated index\n"
    "and a pointer file that does not match the index are reported on standard error, and\n"
    "the status is then 1.\n"
    "  --json   print the same as one JSON object, the problems in \"problems\", the text's\n"
    "           state in \"text_state\": unchanged, appended, changed, unknown (no record of\n"
    "           the indexed text) or missing\n"};

namespace {

// Formats seconds since 1970 in UTC, so the output does not depend on the machine's time zone:
// 86400 gives "1970-01-02 00:00:00 UTC". Those 23 characters fit the buffer, as 32 bits of seconds
// end in a four-digit year. If the conversion fails, the bare number is returned.
std::string Time(uint32_t seconds) {
  const std::time_t time = seconds;
  char text[32];
  std::tm parts;
  if (gmtime_r(&time, &parts) == nullptr) return std::to_string(seconds);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

// Takes any value found in the file, 0 included; one outside 1 to 3 is "unknown", and PrintText
// shows the number beside it.
const char* StateName(uint32_t state) {
  switch (state) {
    case 1: return "holds data";
    case 2: return "new, no segment yet";
    case 3: return "an indexing session is adding a segment";
    default: return "unknown";
  }
}

// Empty for any failure of stat, not only for a file that does not exist. An empty file gives 0,
// which callers must keep apart from no value.
std::optional<uint64_t> SizeOf(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

// Everything info shows, gathered before it is printed as text or as JSON.
struct InfoReport {
  DocumentFileSet files;
  // No value when the text is missing; this is what FindProblems and both printers go by.
  std::optional<uint64_t> text_bytes;
  uint32_t pointer_records = 0;
  // No value when the settings file yields no record of the indexed text.
  std::optional<IndexedText> indexed;
  IndexedTextCheck text_check;
  IndexFileLayout layout;
  // Summed over the segments that were read, so it falls short when the layout broke off early.
  uint64_t segment_records = 0;
  std::vector<std::string> problems;
};

// Collects the problems in the order they are printed. Those of the text are independent of those
// of the index, so both kinds can appear together; of the index's own, at most one is reported,
// the most basic first. Needs the other fields of the report filled in.
void FindProblems(InfoReport* report, const std::string& layout_fault) {
  const IndexFileLayout& layout = report->layout;
  // CheckIndexedText reports no problem for a missing text, so it is named here.
  if (!report->text_bytes) {
    report->problems.push_back("the text " + report->files.text +
                               " is missing: its records cannot be shown");
  }
  if (!report->text_check.problem.empty()) report->problems.push_back(report->text_check.problem);
  // Truncation goes first because it can itself cause a layout fault: with 900 bytes in the file
  // and data ending at 1000, only the truncation is named. The record counts are compared last,
  // once the layout was read without a fault, since a partial sum would differ from the pointer
  // file for that reason alone.
  if (layout.file_bytes < layout.header.end_of_data) {
    report->problems.push_back("the index is truncated: it has " +
                               std::to_string(layout.file_bytes) +
                               " bytes but its data ends at byte " +
                               std::to_string(layout.header.end_of_data) +
                               "; index the text again with tessel index");
  } else if (!layout_fault.empty()) {
    report->problems.push_back(layout_fault + "; index the text again with tessel index");
  } else if (report->segment_records != report->pointer_records) {
    report->problems.push_back("the pointer file " + report->files.pointers + " holds " +
                               std::to_string(report->pointer_records) +
                               " records but the index " +
                               std::to_string(report->segment_records) +
                               "; index the text again with tessel index");
  }
}

void PrintText(const InfoReport& report) {
  const IndexFileLayout& layout = report.layout;
  if (report.text_bytes) {
    std::printf("text        %s, %llu bytes\n", report.files.text.c_str(),
                static_cast<unsigned long long>(*report.text_bytes));
  } else {
    std::printf("text        %s, MISSING\n", report.files.text.c_str());
  }
  std::printf("index       %s, %llu bytes", report.files.index.c_str(),
              static_cast<unsigned long long>(layout.file_bytes));
  // Leaves the percentage out for a missing text and for an empty one, which would divide by zero.
  // An index of 250 bytes for a text of 1000 shows 25.0%.
  if (report.text_bytes.value_or(0) > 0) {
    std::printf(" (%.1f%% of the text)", 100.0 * layout.file_bytes / *report.text_bytes);
  }
  std::printf("\npointers    %s, %u records\n", report.files.pointers.c_str(),
              report.pointer_records);
  if (report.indexed) {
    std::printf("indexed     %llu bytes, breaks on %s; the text since: %s\n",
                static_cast<unsigned long long>(report.indexed->bytes),
                report.indexed->break_mode == BreakMode::PARAGRAPHS ? "paragraphs" : "<REC>",
                TextChangeName(report.text_check.change));
  } else {
    std::printf("indexed     not recorded (an index made by an earlier version)\n");
  }
  const IndexFileHeader& header = layout.header;
  std::printf("mode        %s\n", IndexModeName(header.mode).c_str());
  std::printf("state       %u (%s)\n", header.state, StateName(header.state));
  std::printf("segments    %u, first at %u, last at %u, data ends at %u\n",
              header.segment_count, header.first_segment, header.last_segment,
              header.end_of_data);
  std::printf("created     %s\nmodified    %s\n", Time(header.created).c_str(),
              Time(header.modified).c_str());
  std::printf("header      stamp %u, copies %s\n", header.stamp,
              header.copies_agree ? "agree" : "DIFFER");
  std::printf("\n%-4s %10s %10s %10s %12s %12s %10s %12s\n", "seg", "offset", "records", "terms",
              "postings", "record table", "norms", "length");
  // Lists the segments that were read, numbered from 1; after a fault these can be fewer than the
  // header's segment count printed above.
  for (size_t i = 0; i < layout.segments.size(); ++i) {
    const SegmentHeader& s = layout.segments[i];
    std::printf("%-4zu %10u %10u %10u %12u %12u %10u %12u%s\n", i + 1, s.offset, s.records,
                s.terms, s.posting_bytes, s.record_table_bytes, s.norm_bytes, s.length,
                s.optimized ? "  (optimized)" : "");
  }
  std::printf("total records %llu\n", static_cast<unsigned long long>(report.segment_records));
}

// Writes the object piece by piece, so each piece must leave the commas right for the next. File
// names, times, the mode and the problems go through JsonText; the words from TextChangeName are
// fixed and plain, and are quoted directly. The temporary strings behind the c_str() calls live
// until their printf returns.
void PrintJson(const InfoReport& report) {
  const IndexFileLayout& layout = report.layout;
  const IndexFileHeader& header = layout.header;
  // A missing text gives null rather than 0, which would mean an empty file.
  std::printf("{\"text\": %s, \"text_bytes\": %s,\n", JsonText(report.files.text).c_str(),
              report.text_bytes ? std::to_string(*report.text_bytes).c_str() : "null");
  std::printf(" \"index\": %s, \"index_bytes\": %llu,\n", JsonText(report.files.index).c_str(),
              static_cast<unsigned long long>(layout.file_bytes));
  std::printf(" \"pointers\": %s, \"pointer_records\": %u, \"text_state\": \"%s\",\n",
              JsonText(report.files.pointers).c_str(), report.pointer_records,
              TextChangeName(report.text_check.change));
  // Without a record both keys are left out, not set to null, so a reader of the JSON must allow
  // for their absence.
  if (report.indexed) {
    std::printf(" \"indexed_bytes\": %llu, \"break\": \"%s\",\n",
                static_cast<unsigned long long>(report.indexed->bytes),
                report.indexed->break_mode == BreakMode::PARAGRAPHS ? "paragraph" : "rec");
  }
  std::printf(" \"mode\": %s, \"state\": %u, \"created\": %s, \"modified\": %s,\n",
              JsonText(IndexModeName(header.mode)).c_str(), header.state,
              JsonText(Time(header.created)).c_str(), JsonText(Time(header.modified)).c_str());
  std::printf(" \"header_copies_agree\": %s, \"data_ends_at\": %u,\n \"segments\": [",
              header.copies_agree ? "true" : "false", header.end_of_data);
  for (size_t i = 0; i < layout.segments.size(); ++i) {
    const SegmentHeader& s = layout.segments[i];
    // The comma goes before each element but the first, so an empty list stays valid.
    std::printf("%s\n  {\"offset\": %u, \"records\": %u, \"terms\": %u, \"postings\": %u, "
                "\"record_table\": %u, \"norms\": %u, \"length\": %u, \"optimized\": %s}",
                i == 0 ? "" : ",", s.offset, s.records, s.terms, s.posting_bytes,
                s.record_table_bytes, s.norm_bytes, s.length, s.optimized ? "true" : "false");
  }
  std::printf("],\n \"total_records\": %llu, \"problems\": [",
              static_cast<unsigned long long>(report.segment_records));
  for (size_t i = 0; i < report.problems.size(); ++i) {
    std::printf("%s%s", i == 0 ? "" : ", ", JsonText(report.problems[i]).c_str());
  }
  std::printf("]}\n");
}

}  // namespace

// Gathers the whole report before printing anything, so the text and JSON forms show the same
// facts and the same problems. Exactly one TEXT is accepted.
int RunInfo(const std::vector<std::string>& words) {
  const CommandLine line(words, {{"json", false}});
  if (auto stop = StopBeforeRunning(line, kInfoHelp, 1, 1)) return *stop;
  InfoReport report;
  report.files = DocumentFilesFor(line.positional()[0]);
  std::string fault;
  // Gives up only when not even the file header was found. With a header, a fault further on is
  // kept in fault and the command still shows what was read.
  if (!ReadIndexFileLayout(report.files.index, &report.layout, &fault) &&
      !report.layout.header_read) {
    return Failed(kInfoHelp, fault);
  }
  report.text_bytes = SizeOf(report.files.text);
  // A missing pointer file is counted as one of 0 bytes, so it gets no message of its own.
  report.pointer_records = RecordCountOfPointerFile(SizeOf(report.files.pointers).value_or(0));
  report.indexed = LoadIndexedText(report.files.settings);
  report.text_check = CheckIndexedText(report.files);
  report.segment_records = RecordsOf(report.layout);
  // Has to follow the steps above: it reads the sizes, the text check and both record counts.
  FindProblems(&report, fault);
  if (line.Has("json")) {
    PrintJson(report);
  } else {
    PrintText(report);
  }
  // The problems go to standard error in both forms, so the JSON on standard output stays
  // parseable. Failed is called here for its message; the status comes from whether there were any
  // problems.
  for (const std::string& problem : report.problems) Failed(kInfoHelp, problem);
  return report.problems.empty() ? kSuccess : kFailure;
}

}  // namespace tessel
