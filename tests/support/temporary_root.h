// TemporaryRoot: points $TMPDIR at a directory of the test process's own before any test
// makes a temporary file, so that a test can tell that the engine left no temporary file
// behind: the engine makes its private directory under $TMPDIR on demand and removes it once
// its last temporary file object is gone, which leaves the root empty. The root is removed
// when the process ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tessel_test {

class TemporaryRoot {
 public:
  static const std::filesystem::path& Path() {
    static const TemporaryRoot root;
    return root.path_;
  }
  // Nothing is left in the root; call it once the test's own scratch directory is gone.
  static bool Empty() { return std::filesystem::is_empty(Path()); }

 private:
  TemporaryRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-tmp-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
      setenv("TMPDIR", pattern.c_str(), 1);
    }
  }
  ~TemporaryRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::filesystem::path path_;
};

// Made before main runs, so that it is in place before the first temporary file.
inline const bool temporaryRootInPlace = !TemporaryRoot::Path().empty();

}  // namespace tessel_test
