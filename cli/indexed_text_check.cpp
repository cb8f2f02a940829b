#include "indexed_text_check.h"

namespace tessel {
namespace {

constexpr char kChanged[] = "the text has changed since it was indexed: ";

}  // namespace

IndexedTextCheck CheckIndexedText(const DocumentFileSet& files) {
  IndexedTextCheck check;
  check.change = CompareWithIndexedText(files.text, files.settings);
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
