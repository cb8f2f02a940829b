// BenchWorkspace: the command line and the files of one benchmark program. It reads
// "[--mb N] [--dir DIR]", keeps the generated text and the index files in DIR (a fresh
// directory under $TMPDIR, removed again at the end, when none is given) and writes the text
// of N MiB there unless a previous run left it, so that the two benchmarks can share one text
// and the indexes built from it. Owned by the program's main function.
#pragma once

#include <cstdint>
#include <string>

namespace tessel {

class BenchWorkspace {
 public:
  static constexpr uint32_t kDefaultMegabytes = 50;

  BenchWorkspace() = default;
  // Removes the directory if this workspace made it. Forked children leave through
  // std::exit, which does not run this, so only the parent removes it.
  ~BenchWorkspace();
  BenchWorkspace(const BenchWorkspace&) = delete;
  BenchWorkspace& operator=(const BenchWorkspace&) = delete;

  // 1, or 0 after printing the usage when the arguments are not understood.
  int ParseArguments(int argc, char** argv);
  // Makes the directory and the text file when they are missing; 1, or 0 with a message.
  int Prepare();

  uint64_t TextBytes() const { return static_cast<uint64_t>(megabytes_) << 20; }
  const std::string& TextPath() const { return textPath_; }
  // Where the index of the text in the given mode, made of that many segments, is kept.
  std::string IndexPath(int32_t mode, uint32_t segments = 1) const;

 private:
  int MakeDirectory();
  int WriteTextInChild();
  int WriteText();

  std::string program_;
  uint32_t megabytes_ = kDefaultMegabytes;
  std::string directory_;
  bool ownsDirectory_ = false;
  std::string textPath_;
};

// "RECORD", "WORD" or "IDF".
const char* ModeName(int32_t mode);

}  // namespace tessel
