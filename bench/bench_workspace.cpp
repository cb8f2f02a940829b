/*
 * Reads a benchmark's command line, provides the directory and the generated text it works on, and
 * names the index files. ParseArguments comes first, then Prepare, which settles the directory and
 * text path that later calls build on. Methods returning int give 1 for success and 0 for failure,
 * after a message where they detect the error themselves. A directory named by the user is kept; a
 * temporary one goes with the object.
 */
#include "bench_workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tessel32.h"
#include "text_generator.h"

namespace tessel {

namespace {

constexpr uint32_t kLargestMegabytes = 2048;

// A size of 1 to kLargestMegabytes MiB; 0 for anything else.
uint32_t ParseMegabytes(const char* text) {
  // The whole argument must be a number: "64x" leaves end at the x and is refused. A value too
  // large for strtoul comes back as ULONG_MAX, which the upper limit rejects.
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0 || value > kLargestMegabytes) return 0;
  return static_cast<uint32_t>(value);
}

}  // namespace

// IndexPath builds file names from these strings, so changing one makes indexes kept under the old
// name go unfound.
const char* ModeName(int32_t mode) {
  switch (mode) {
    case RECORD_MODE:
      return "RECORD";
    case WORD_MODE:
      return "WORD";
    case IDF_MODE:
      return "IDF";
  }
  return "?";
}

BenchWorkspace::~BenchWorkspace() {
  if (!ownsDirectory_) return;
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

int BenchWorkspace::ParseArguments(int argc, char** argv) {
  program_ = argc > 0 ? argv[0] : "bench";
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--mb") == 0 && hasValue) {
      megabytes_ = ParseMegabytes(argv[++i]);
      // A refused size does not continue but falls through to the usage message, as do unknown
      // options and options without a value.
      if (megabytes_ != 0) continue;
    } else if (std::strcmp(argv[i], "--dir") == 0 && hasValue) {
      directory_ = argv[++i];
      continue;
    }
    std::fprintf(stderr,
                 "usage: %s [--mb N] [--dir DIR]\n"
                 "  --mb N     MiB of generated text, 1 to %u (default %u)\n"
                 "  --dir DIR  keeps the text and the indexes in DIR and reuses them\n",
                 program_.c_str(), kLargestMegabytes, kDefaultMegabytes);
    return 0;
  }
  return 1;
}

int BenchWorkspace::Prepare() {
  if (!MakeDirectory()) return 0;
  textPath_ = directory_ + "/text-" + std::to_string(megabytes_) + "mb.txt";
  std::error_code error;
  // The size is part of the name, so a kept text is reused only for the same number of MiB.
  if (std::filesystem::exists(textPath_, error)) return 1;
  return WriteTextInChild();
}

// The generator's memory, once touched, stays with the process; written from a child, it
// never counts in the peak resident memory of the runs that are forked later.
int BenchWorkspace::WriteTextInChild() {
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  // Without a child the text is still written, in this process.
  if (child < 0) return WriteText();
  // std::exit flushes the child's report but does not unwind the stack, so a workspace held in a
  // caller's local variable is not destroyed here and its directory survives for the parent.
  if (child == 0) std::exit(WriteText() ? 0 : 1);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int BenchWorkspace::MakeDirectory() {
  std::error_code error;
  if (!directory_.empty()) {
    std::filesystem::create_directories(directory_, error);
    // Success is judged by the error code, because create_directories returns false for a
    // directory that already exists.
    if (!error) return 1;
    std::fprintf(stderr, "%s: cannot make %s: %s\n", program_.c_str(), directory_.c_str(),
                 error.message().c_str());
    return 0;
  }
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                        "/tessel-bench-XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern holds the real directory name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "%s: cannot make a directory under %s\n", program_.c_str(),
                 pattern.c_str());
    return 0;
  }
  directory_ = pattern;
  ownsDirectory_ = true;
  return 1;
}

// The text is written under a passing name and renamed when complete, so an interrupted run
// never leaves a short text for the next one to reuse.
int BenchWorkspace::WriteText() {
  const std::string partial = textPath_ + ".partial";
  const auto start = std::chrono::steady_clock::now();
  std::FILE* stream = std::fopen(partial.c_str(), "wb");
  TextGenerator generator;
  const bool written = stream != nullptr && generator.Write(stream, TextBytes());
  // Closing flushes the last buffered bytes, so a full disk may show only here; the rename waits
  // for this result.
  const bool closed = stream != nullptr && std::fclose(stream) == 0;
  std::error_code error;
  if (written && closed) std::filesystem::rename(partial, textPath_, error);
  if (!written || !closed || error) {
    std::fprintf(stderr, "%s: cannot write %s\n", program_.c_str(), partial.c_str());
    std::filesystem::remove(partial, error);
    return 0;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("# generated %u MiB of text in %.2f s: %s\n", megabytes_, took.count(),
              textPath_.c_str());
  return 1;
}

// For WORD_MODE, 64 MiB and 4 segments the name is word-64mb-4seg.ix; with 0 or 1 segments it is
// word-64mb.ix.
std::string BenchWorkspace::IndexPath(int32_t mode, uint32_t segments) const {
  std::string name = ModeName(mode);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string split = segments > 1 ? "-" + std::to_string(segments) + "seg" : "";
  return directory_ + "/" + name + "-" + std::to_string(megabytes_) + "mb" + split + ".ix";
}

}  // namespace tessel
