// tessel check: verifies an index file, or an indexed TEXT (its index, pointer file and the
// settings file's record of the indexed text), through the checker library, which reads the
// files on its own rather than through the engine. Exit status 0 clean, 1 violations found,
// 2 unreadable (missing, not an index, too short to hold a header) or bad usage.
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "command.h"
#include "index_check.h"
#include "index_file_layout.h"
#include "index_text_file.h"
#include "indexed_text.h"
#include "json_text.h"
#include "text_files_check.h"
#include "text_options.h"

namespace tessel {

// The exit statuses in the last line have to stay in step with the values RunCheck returns.
const CommandHelp kCheckHelp{
    "check", "INDEX|TEXT [--json] [--dump]",
    "Verify an index file, or the index, pointer file and settings of an indexed TEXT.",
    "Reads the files itself, not through the engine, and checks everything their format fixes:\n"
    "both header copies, the segment chain, every dictionary page, every posting list decoded\n"
    "in full, the record table and norms; for a TEXT also the pointer file and the settings\n"
    "file's record of the indexed text. Each violation names its segment, page or key and\n"
    "its byte offset.\n"
    "  --json   print the outcome as JSON\n"
    "  --dump   print every key's postings (record, word position or weight) and each\n"
    "           record's word count\n"
    "exit status: 0 clean, 1 violations, 2 unreadable (missing, not an index, too short).\n"};

namespace {

constexpr int kViolationsFound = 1;
constexpr int kUnreadable = 2;

// A file that cannot be examined gives 0, the same as an empty one. For a missing text, pointer
// entries above 0 are then reported as past its end.
uint64_t SizeOf(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool Exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

// The argument names an index file when it holds the index magic; otherwise a TEXT whose
// index lies beside it, or else it is checked (and reported) as an index file.
bool HoldsIndexMagic(const std::string& name) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rbe"),
                                                       &std::fclose);
  uint8_t magic[4];
  // A missing file, a failed seek and a file too short for the magic all give false rather than an
  // error, which leaves it to RunCheck to try the name as a text and then as an index.
  if (!file || fseeko(file.get(), kIndexMagicOffset, SEEK_SET) != 0 ||
      std::fread(magic, 1, 4, file.get()) != 4) {
    return false;
  }
  // The magic is read with its highest byte first, the reverse of the pointer file's entries.
  const uint32_t value = uint32_t{magic[0]} << 24 | uint32_t{magic[1]} << 16 |
                         uint32_t{magic[2]} << 8 | magic[3];
  return value == kIndexFileMagic;
}

// Needs a finished check.Run, as the pointer file is compared with check's record count. The
// findings go into the same report as those of the index, so a status taken earlier no longer
// holds afterwards.
void CheckTextFiles(const DocumentFileSet& files, IndexCheck* check) {
  TextFilesCheck text(&check->report());
  const uint64_t text_bytes = SizeOf(files.text);
  text.CheckPointerFile(files.pointers, text_bytes, check->records());
  std::optional<IndexedTextRecord> recorded;
  std::optional<uint64_t> checksum_now;
  if (const std::optional<IndexedText> indexed = LoadIndexedText(files.settings)) {
    recorded = IndexedTextRecord{indexed->bytes, indexed->checksum};
    // Taken only if the text still has that many bytes. Otherwise checksum_now stays empty, which
    // does no harm: CheckIndexedText reports the shorter text and returns before it looks at the
    // checksum.
    if (indexed->bytes <= text_bytes) checksum_now = ChecksumOfPrefix(files.text, indexed->bytes);
  }
  text.CheckIndexedText(files.settings, recorded, text_bytes, checksum_now);
}

// Gives pairs in the form [[1,4],[2,7]], or [] for none. The text is valid JSON, and the plain
// output uses it too.
std::string Postings(const IndexDump::Postings& postings) {
  std::string out = "[";
  for (size_t i = 0; i < postings.size(); ++i) {
    out += (i ? ",[" : "[") + std::to_string(postings[i].first) + "," +
           std::to_string(postings[i].second) + "]";
  }
  return out + "]";
}

std::string Numbers(const std::vector<uint32_t>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string JsonFindings(const std::vector<CheckFinding>& findings) {
  std::string out = "[";
  for (size_t i = 0; i < findings.size(); ++i) {
    const CheckFinding& f = findings[i];
    // No quotes are written around the JsonText results, so that function has to supply them along
    // with the escapes.
    out += std::string(i ? ",\n  " : "\n  ") + "{\"kind\": " + JsonText(f.kind) +
           ", \"where\": " + JsonText(f.where) + ", \"offset\": " + std::to_string(f.offset) +
           ", \"message\": " + JsonText(f.message) + "}";
  }
  return out + "]";
}

void PrintJson(const std::string& name, const IndexCheck& check, CheckStatus status, bool dump) {
  // Indexed by the numeric value of the status, so the order of these names must follow that of
  // the CheckStatus enumerators.
  static const char* kStatus[] = {"clean", "violations", "unreadable"};
  std::string out = "{\"file\": " + JsonText(name) + ", \"status\": \"" +
                    kStatus[static_cast<int>(status)] + "\"";
  // An unreadable file gets a complete object with just its name, status and error, since there
  // are no counts to give.
  if (status == CheckStatus::kUnreadable) {
    std::printf("%s, \"error\": %s}\n", out.c_str(), JsonText(check.unreadable()).c_str());
    return;
  }
  const CheckReport& report = check.report();
  // The object opened above stays open until the last line of the function, so that the dump can
  // add its members after the notes. Each part therefore begins with its own comma.
  out += ", \"mode\": " + std::to_string(check.header().mode) +
         ", \"records\": " + std::to_string(check.records()) +
         ", \"segments\": " + std::to_string(check.segments()) +
         ", \"terms\": " + std::to_string(check.terms()) +
         ", \"violation_count\": " + std::to_string(report.violation_count()) +
         ",\n\"violations\": " + JsonFindings(report.violations()) +
         ",\n\"notes\": " + JsonFindings(report.notes());
  std::fputs(out.c_str(), stdout);
  if (dump) {
    std::fputs(",\n\"index\": {", stdout);
    bool first = true;
    // Entries are printed one by one instead of being gathered into out, so a large index does not
    // need its whole dump in memory a second time as text.
    for (const auto& [key, postings] : check.dump().keys()) {
      std::printf("%s\n  \"%s\": %s", first ? "" : ",", HexKey(key).c_str(),
                  Postings(postings).c_str());
      first = false;
    }
    // Written in every mode, so a reader of the JSON always finds the member after a dump;
    // PrintText leaves the line out in RECORD_MODE.
    std::printf("},\n\"word_counts\": %s", Numbers(check.dump().word_counts()).c_str());
  }
  std::fputs("}\n", stdout);
}

void PrintText(const std::string& name, const IndexCheck& check, CheckStatus status, bool dump) {
  if (status == CheckStatus::kUnreadable) {
    // Goes to the error stream, so standard output stays empty when there is no result. PrintJson
    // reports the same case on standard output.
    std::fprintf(stderr, "tessel check: %s: %s\n", name.c_str(), check.unreadable().c_str());
    return;
  }
  const CheckReport& report = check.report();
  if (dump) {
    for (const auto& [key, postings] : check.dump().keys()) {
      std::printf("%s %s %s\n", HexKey(key).c_str(), ShowKey(key).c_str(),
                  Postings(postings).c_str());
    }
    if (check.header().mode != RECORD_MODE) {
      std::printf("word counts %s\n", Numbers(check.dump().word_counts()).c_str());
    }
  }
  for (const CheckFinding& note : report.notes()) {
    std::printf("note: %s\n", CheckReport::Line(note).c_str());
  }
  for (const CheckFinding& violation : report.violations()) {
    std::printf("violation (%s): %s\n", violation.kind.c_str(),
                CheckReport::Line(violation).c_str());
  }
  // Adds, for each kind, how many violations were counted beyond those listed above, so the listed
  // lines alone may be fewer than the total in the summary.
  for (const auto& [kind, count] : report.untold()) {
    // The cast matches %llu on platforms where a 64-bit count is a different type from unsigned
    // long long.
    std::printf("violation (%s): %llu more\n", kind.c_str(), static_cast<unsigned long long>(count));
  }
  std::printf("%s: %s index, %u segments, %u terms, %u records: %s\n", name.c_str(),
              IndexModeName(check.header().mode).c_str(), check.segments(), check.terms(),
              check.records(),
              report.clean() ? "clean"
                             : (std::to_string(report.violation_count()) + " violations").c_str());
}

}  // namespace

int RunCheck(const std::vector<std::string>& words) {
  const CommandLine line(words, {{"json"}, {"dump"}});
  // Has to come before positional()[0] is read; when it gives a status, the command ends with that
  // and checks nothing.
  if (auto stop = StopBeforeRunning(line, kCheckHelp, 1, 1)) return *stop;
  const std::string& name = line.positional()[0];
  const DocumentFileSet files = DocumentFilesFor(name);
  // The magic decides first: a file that holds it is checked as an index even if another index
  // lies beside it.
  const bool text = !HoldsIndexMagic(name) && Exists(files.index);
  // The same option is passed to the print functions below, which read the dump only if it was
  // asked for here.
  IndexCheck check(line.Has("dump"));
  CheckStatus status = check.Run(text ? files.index : name);
  // The text's files are skipped when its index is unreadable, as there is no record count to hold
  // the pointer file against.
  if (text && status != CheckStatus::kUnreadable) {
    CheckTextFiles(files, &check);
    // Worked out again because the text checks may have added violations to an index that was
    // clean by itself.
    status = check.report().clean() ? CheckStatus::kClean : CheckStatus::kViolations;
  }
  if (line.Has("json")) {
    PrintJson(name, check, status, line.Has("dump"));
  } else {
    PrintText(name, check, status, line.Has("dump"));
  }
  switch (status) {
    case CheckStatus::kClean: return kSuccess;
    case CheckStatus::kViolations: return kViolationsFound;
    case CheckStatus::kUnreadable: return kUnreadable;
  }
  // Reached only if status holds none of the three values above; it gives the function a result on
  // that path too.
  return kUnreadable;
}

}  // namespace tessel
