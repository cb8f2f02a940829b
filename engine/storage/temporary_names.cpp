#include "storage/temporary_names.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

constexpr char kFirstTemplate[] = "TAAAAAAA.TMP";
constexpr char kLastTemplate[] = "TZZZZZZZ.TMP";
constexpr int kOdometerLetters = 7;

// lstat, so that a dangling link also counts as taken: the exclusive create would fail on it.
bool PathTaken(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string TemporaryBase() {
  const char* base = getenv("TMPDIR");
  return base != nullptr && base[0] != '\0' ? base : "/tmp";
}

}  // namespace

TemporaryNamesT& TemporaryNamesT::Instance() {
  static TemporaryNamesT names;
  return names;
}

// Reached at process exit: temporary files still on disk keep the directory.
TemporaryNamesT::~TemporaryNamesT() {
  if (!directory_.empty()) rmdir(directory_.c_str());
}

std::string TemporaryNamesT::Advance(std::string t) {
  if (t == kLastTemplate) t = kFirstTemplate;
  for (int i = 1; i <= kOdometerLetters; ++i) {
    if (t[i] != 'Z') {
      ++t[i];
      break;
    }
    t[i] = 'A';
  }
  return t;
}

std::string TemporaryNamesT::Acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++namesInUse_;
  const std::string& directory = DirectoryLocked();
  if (directory.empty()) return std::string();
  for (;;) {
    template_ = Advance(template_);
    std::string name = directory + "/" + template_;
    if (!PathTaken(name)) return name;
  }
}

void TemporaryNamesT::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (namesInUse_ > 0) --namesInUse_;
  if (namesInUse_ == 0 && !directory_.empty() && rmdir(directory_.c_str()) == 0) {
    directory_.clear();
  }
}

std::string TemporaryNamesT::Directory() {
  std::lock_guard<std::mutex> lock(mutex_);
  return DirectoryLocked();
}

// A failed mkdtemp is not remembered: the next name tries again.
const std::string& TemporaryNamesT::DirectoryLocked() {
  if (directory_.empty()) {
    std::string pattern = TemporaryBase() + "/tessel32-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  }
  return directory_;
}

}  // namespace tessel
