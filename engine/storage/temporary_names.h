// TemporaryNamesT: hands out the names of temporary files, TBAAAAAA.TMP, TCAAAAAA.TMP and so
// on, inside a private directory made for this process with mode 0700 under $TMPDIR (default
// /tmp), named tessel32-PID-XXXXXX after the process. The directory is made when the first
// name is asked for, and removed, if it is empty, when the last name in use is given back and
// at process exit; a later name makes a new one. Making one also clears the directories that
// ended processes of the same user left behind with their files.
// One instance per process, guarded by a mutex. Used by SharedFileT.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace tessel {

class TemporaryNamesT {
 public:
  static TemporaryNamesT& Instance();

  // The next name not taken by an existing file, "" when no private directory can be made.
  // Every name handed out must be given back with Release once its file object is gone.
  std::string Acquire();
  void Release();
  // The private directory, made if it does not exist yet; "" when it cannot be made.
  std::string Directory();

  // The template that follows t. Letters 1 to 7 after the leading T count like an odometer,
  // letter 1 fastest; TZZZZZZZ.TMP starts over, so TAAAAAAA.TMP itself is never a name.
  static std::string Advance(std::string t);

 private:
  TemporaryNamesT() = default;
  ~TemporaryNamesT();

  const std::string& DirectoryLocked();

  std::mutex mutex_;
  std::string template_ = "TAAAAAAA.TMP";
  std::string directory_;  // empty while no private directory exists
  uint32_t namesInUse_ = 0;
};

}  // namespace tessel
