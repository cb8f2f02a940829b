/*
 * Holds an flock on the settings file through descriptor_, from a successful Take until the
 * destructor closes it. Take is meant to be called once per object, since it overwrites
 * descriptor_.
 */
#include "document_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessel {

DocumentLock::~DocumentLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool DocumentLock::Take(const DocumentFileSet& files, std::string* why) {
  // There is no O_TRUNC, so existing settings survive the opening.
  descriptor_ = open(files.settings.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor_ < 0) {
    *why = "cannot open the settings file " + files.settings + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a second run fail at once with EWOULDBLOCK instead of waiting.
  if (flock(descriptor_, LOCK_EX | LOCK_NB) == 0) return true;
  *why = errno == EWOULDBLOCK
             ? "another tessel index or update of " + files.text +
                   " is running; try again when it has finished"
             : "cannot lock the settings file " + files.settings + ": " + std::strerror(errno);
  return false;
}

}  // namespace tessel
