// DocumentLock: keeps two indexing runs (tessel index, tessel update) off one document at
// once. Holds an exclusive advisory lock (flock) on the document's settings file, which every
// indexed document has and which is rewritten in place, never replaced; the lock goes with
// the process, so a killed run leaves none behind. Readers take no lock and are not kept out.
// Made by index and update for the length of their run.
#pragma once

#include <string>

#include "index_text_file.h"

namespace tessel {

class DocumentLock {
 public:
  DocumentLock() = default;
  ~DocumentLock();
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

  // Takes the lock, creating the settings file when there is none. 1/0; on 0 *why says what
  // is in the way (another run, or the settings file cannot be opened).
  bool Take(const DocumentFileSet& files, std::string* why);

 private:
  int descriptor_ = -1;
};

}  // namespace tessel
