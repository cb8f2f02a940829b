// tessel info: what an indexed document's files hold: the index file header, each segment's
// records, terms and sizes, and the size of the index against the text's.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "command.h"
#include "index_file_layout.h"
#include "index_text_file.h"
#include "indexed_text.h"
#include "text_options.h"

namespace tessel {

const CommandHelp kInfoHelp{
    "info", "TEXT",
    "Show the index of TEXT: its file header, its segments and its size against the text.",
    "Read from the index file itself, without the engine.\n"};

namespace {

std::string Time(uint32_t seconds) {
  const std::time_t time = seconds;
  char text[32];
  std::tm parts;
  if (gmtime_r(&time, &parts) == nullptr) return std::to_string(seconds);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

const char* StateName(uint32_t state) {
  switch (state) {
    case 1: return "holds data";
    case 2: return "new, no segment yet";
    case 3: return "an indexing session is adding a segment";
    default: return "unknown";
  }
}

uint64_t SizeOf(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

void PrintDocument(const DocumentFileSet& files, const IndexFileLayout& layout) {
  const uint64_t text_bytes = SizeOf(files.text);
  std::printf("text        %s, %llu bytes\n", files.text.c_str(),
              static_cast<unsigned long long>(text_bytes));
  std::printf("index       %s, %llu bytes", files.index.c_str(),
              static_cast<unsigned long long>(layout.file_bytes));
  if (text_bytes > 0) std::printf(" (%.1f%% of the text)", 100.0 * layout.file_bytes / text_bytes);
  std::printf("\npointers    %s, %u records\n", files.pointers.c_str(),
              RecordCountOfPointerFile(SizeOf(files.pointers)));
  if (const std::optional<IndexedText> indexed = LoadIndexedText(files.settings)) {
    std::printf("indexed     %llu bytes, breaks on %s\n",
                static_cast<unsigned long long>(indexed->bytes),
                indexed->break_mode == BreakMode::PARAGRAPHS ? "paragraphs" : "<REC>");
  }
}

void PrintHeader(const IndexFileHeader& header) {
  std::printf("mode        %s\n", IndexModeName(header.mode).c_str());
  std::printf("state       %u (%s)\n", header.state, StateName(header.state));
  std::printf("segments    %u, first at %u, last at %u, data ends at %u\n",
              header.segment_count, header.first_segment, header.last_segment,
              header.end_of_data);
  std::printf("created     %s\nmodified    %s\n", Time(header.created).c_str(),
              Time(header.modified).c_str());
  std::printf("header      stamp %u, copies %s\n", header.stamp,
              header.copies_agree ? "agree" : "DIFFER");
}

void PrintSegments(const IndexFileLayout& layout) {
  std::printf("\n%-4s %10s %10s %10s %12s %12s %10s %12s\n", "seg", "offset", "records", "terms",
              "postings", "record table", "norms", "length");
  uint64_t records = 0;
  for (size_t i = 0; i < layout.segments.size(); ++i) {
    const SegmentHeader& s = layout.segments[i];
    std::printf("%-4zu %10u %10u %10u %12u %12u %10u %12u%s\n", i + 1, s.offset, s.records,
                s.terms, s.posting_bytes, s.record_table_bytes, s.norm_bytes, s.length,
                s.optimized ? "  (optimized)" : "");
    records += s.records;
  }
  std::printf("total records %llu\n", static_cast<unsigned long long>(records));
}

}  // namespace

int RunInfo(const std::vector<std::string>& words) {
  const CommandLine line(words, {});
  if (auto stop = StopBeforeRunning(line, kInfoHelp, 1, 1)) return *stop;
  const DocumentFileSet files = DocumentFilesFor(line.positional()[0]);
  IndexFileLayout layout;
  std::string why;
  if (!ReadIndexFileLayout(files.index, &layout, &why)) return Failed(kInfoHelp, why);
  PrintDocument(files, layout);
  PrintHeader(layout.header);
  PrintSegments(layout);
  return kSuccess;
}

}  // namespace tessel
