// Whether an indexed document's text is still the one its index was built from, in the words
// search, keys and info use to tell the user: records of a changed text would be shown from
// the wrong places (or as nothing), so those commands refuse it. Free functions, called before
// any record is read.
#pragma once

#include <string>

#include "index_text_file.h"
#include "indexed_text.h"

namespace tessel {

struct IndexedTextCheck {
  TextChange change = TextChange::UNKNOWN;
  std::string problem;  // why the document cannot be searched as it stands; empty when it can
  std::string note;     // what could not be checked; empty when everything was
};

// Compares the text with the record of it in the settings file (cheap for an unchanged text).
// A text that does not match, and has a namesake beside it that differs only in case, is
// said to share its index with it. A missing text gives neither a problem nor a note: the
// caller reports it as it must.
IndexedTextCheck CheckIndexedText(const DocumentFileSet& files);

// Another text beside this one, whose name differs from its name only in case, that the
// shared index was made of (this text does not match the record of the indexed text, the
// other one does); empty when there is none. Indexing this text would take the index from it.
std::string NamesakeOwningIndex(const DocumentFileSet& files);

// "unchanged", "appended", "changed", "unknown" or "missing", as info --json gives it.
const char* TextChangeName(TextChange change);

}  // namespace tessel
