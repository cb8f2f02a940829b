/*
 * Tells whether a document's text still matches the record of it in the settings file, and words
 * the outcome for the user. CompareWithIndexedText does the comparing; CheckIndexedText turns its
 * result into a problem or a milder note. When the text differs, NamesakeOf first searches the
 * folder for another text that maps to the same index file, since the index may be that one's.
 * NamesakeOwningIndex goes further and compares the namesake with the record too.
 */
#include "indexed_text_check.h"

#include <filesystem>
#include <system_error>

namespace tessel {
namespace {

constexpr char kChanged[] = "the text has changed since it was indexed: ";

// Another file beside the text whose name differs from its name only in case, so that both
// have the one index (its name is lower-cased); empty when there is none.
std::string NamesakeOf(const DocumentFileSet& files) {
  const size_t slash = files.text.rfind('/');
  // The folder keeps its slash, so the names built below compare directly with files.text:
  // docs/Notes.txt gives docs/, and its entry notes.txt becomes docs/notes.txt.
  const std::string folder = slash == std::string::npos ? "" : files.text.substr(0, slash + 1);
  std::error_code error;
  std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error);
  // A folder that cannot be read ends the scan without an exception, as if there were no namesake.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = folder + entry->path().filename().string();
    if (name != files.text && DocumentFilesFor(name).index == files.index) return name;
  }
  return "";
}

// Re-indexing one of two texts that share an index would take it from the other.
std::string SharedIndexProblem(const DocumentFileSet& files, const std::string& namesake) {
  return kChanged + files.text + " and " + namesake + ", whose names differ only in case, " +
         "share the index " + files.index + ", which may be that of " + namesake +
         ": rename one of them, then index it";
}

}  // namespace

IndexedTextCheck CheckIndexedText(const DocumentFileSet& files) {
  IndexedTextCheck check;
  check.change = CompareWithIndexedText(files.text, files.settings);
  // The folder is scanned only after a mismatch. The early return withholds the advice to index
  // again, which would take the index from the namesake.
  if (check.change == TextChange::CHANGED || check.change == TextChange::APPENDED) {
    const std::string namesake = NamesakeOf(files);
    if (!namesake.empty()) {
      check.problem = SharedIndexProblem(files, namesake);
      return check;
    }
  }
  switch (check.change) {
    case TextChange::CHANGED:
      check.problem = kChanged + std::string("not only by appending; index it again: ") +
                      "tessel index " + files.text;
      break;
    case TextChange::APPENDED:
      check.problem = kChanged + std::string("text was appended to it; index the new text: ") +
                      "tessel update " + files.text + " (or all of it: tessel index " +
                      files.text + ")";
      break;
    case TextChange::UNKNOWN:
      check.note = files.settings + " keeps no record of the indexed text (an index made by an " +
                   "earlier version), so a change to the text cannot be noticed; tessel index " +
                   files.text + " keeps one";
      break;
    case TextChange::UNCHANGED:
    case TextChange::MISSING:
      break;
  }
  return check;
}

std::string NamesakeOwningIndex(const DocumentFileSet& files) {
  const std::string namesake = NamesakeOf(files);
  if (namesake.empty()) return "";
  const auto matches = [&files](const std::string& text) {
    const TextChange change = CompareWithIndexedText(text, files.settings);
    return change == TextChange::UNCHANGED || change == TextChange::APPENDED;
  };
  // Both texts are compared with the same settings file. If this text matches too, as with two
  // equal files, or if neither does, the result is empty.
  return !matches(files.text) && matches(namesake) ? namesake : "";
}

const char* TextChangeName(TextChange change) {
  switch (change) {
    case TextChange::UNCHANGED: return "unchanged";
    case TextChange::APPENDED: return "appended";
    case TextChange::CHANGED: return "changed";
    case TextChange::UNKNOWN: return "unknown";
    case TextChange::MISSING: return "missing";
  }
  return "unknown";
}

}  // namespace tessel
