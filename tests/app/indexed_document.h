// MakeIndexedDocument: writes a text of the given records (separated by "<REC>", so record k
// of the document is "<REC>" followed by records[k - 1] for k > 1) and indexes it as Open
// and Index Text File does, recording the display mode; for the Qt Test suites of readwell
// that open documents. Returns the text file's name; the index, pointer and settings files lie
// beside it. IndexDocument does the same for a text as it stands, in either break mode.
#pragma once

#include <string>
#include <vector>

#include "document_settings.h"
#include "index_text_file.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel_test {

inline std::string JoinRecords(const std::vector<std::string>& records) {
  std::string text;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) text += "<REC>";
    text += records[i];
  }
  return text;
}

// Writes text as the text file `name` and indexes it as Open and Index Text File does.
inline std::string IndexDocument(const ScratchDir& dir, const std::string& name,
                                 const std::string& text, int32_t indexMode,
                                 tessel::BreakMode breakMode, bool contiguous) {
  const std::string textName = dir.File(name);
  WriteWholeFile(textName, text);
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  tessel::IndexTextFile(manager, textName, indexMode, breakMode, &status);
  ixDestroyIndexManager(manager, &status);
  tessel::SaveContiguousText(tessel::DocumentFilesFor(textName).settings, contiguous);
  return textName;
}

inline std::string MakeIndexedDocument(const ScratchDir& dir, const std::string& name,
                                       const std::vector<std::string>& records,
                                       int32_t indexMode, bool contiguous) {
  return IndexDocument(dir, name, JoinRecords(records), indexMode,
                       tessel::BreakMode::REC_DELIMITER, contiguous);
}

}  // namespace tessel_test
