// ReplacementFiles: the new index and record pointer file of one indexing run, built under
// temporary names beside the document's files ("book.txt.ix.tmp-4f2a9c" and
// "book.txt.ptr.tmp-4f2a9c") and renamed over the old ones only by Commit, so that a failed,
// cancelled or killed run leaves the old index working. Owns the two temporary files: unless
// committed, they are removed when the object goes. The pointer file holds an advisory lock
// while the run lives, which tells a run in progress from one whose process died: Create first
// removes the temporaries of dead runs of the same document. Used by IndexTextFile; one object
// per run.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "index_text_file.h"

namespace tessel {

class ReplacementFiles {
 public:
  explicit ReplacementFiles(const DocumentFileSet& files);
  ~ReplacementFiles();
  ReplacementFiles(const ReplacementFiles&) = delete;
  ReplacementFiles& operator=(const ReplacementFiles&) = delete;

  // Creates the temporary pointer file (opened for writing and locked) and names the
  // temporary index beside it, for the caller to create. 1/0; on 0 *message says why.
  bool Create(std::string* message);

  std::FILE* pointers() const { return pointers_.get(); }
  const std::string& index() const { return index_; }

  // Writes the pointer file out, then renames the new index and the new pointer file over
  // the old ones. 1/0; on 0 *message says why, and what was not renamed is removed.
  bool Commit(std::string* message);

  // Removes the temporaries that runs of this document left when their process died.
  static void RemoveAbandoned(const DocumentFileSet& files);

 private:
  void Remove();

  DocumentFileSet files_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pointers_;
  std::string pointers_name_;
  std::string index_;
};

}  // namespace tessel
