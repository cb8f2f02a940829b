// The file a fuzz target writes each input to before the engine opens it as an index: one
// file in a private folder under /tmp, made when the target starts and removed at its exit.
// Shared by the targets that open inputs as index files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

inline std::string& InputIndexPath() {
  static std::string path;
  return path;
}

// Makes the folder; name is the file's name inside it.
inline void MakeInputIndexFile(const char* name) {
  static char folder[] = "/tmp/tessel-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  InputIndexPath() = std::string(folder) + "/" + name;
  std::atexit([] {
    unlink(InputIndexPath().c_str());
    rmdir(folder);
  });
}

// Writes the input as the whole file.
inline void WriteInputIndexFile(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(InputIndexPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) std::abort();
}

}  // namespace fuzz_support
