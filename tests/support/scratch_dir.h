// ScratchDir: a fresh directory under the system's temporary folder for one test, removed
// with everything in it when the test ends. Tests build their files here and leave nothing.
#pragma once

#include <filesystem>
#include <string>

namespace tessel_test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file named name inside the directory.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, or an empty string when it cannot be read.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tessel_test
