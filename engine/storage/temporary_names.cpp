#include "storage/temporary_names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

// Private directories are named after the process that made them: tessel32-PID-XXXXXX.
constexpr char kDirectoryPrefix[] = "tessel32-";

// The pid in a private directory's name, 0 when the name is not one.
pid_t OwnerOf(const char* name) {
  const size_t prefix = sizeof kDirectoryPrefix - 1;
  if (std::strncmp(name, kDirectoryPrefix, prefix) != 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(name + prefix, &end, 10);
  if (end == name + prefix || *end != '-' || std::strlen(end + 1) != 6 || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool IsTemporaryFileName(const char* name) {
  return std::strlen(name) == 12 && name[0] == 'T' && std::strcmp(name + 8, ".TMP") == 0;
}

// Removes the temporary files inside the directory and the directory itself. Only a real
// directory of this user is touched, and in it only regular files with temporary names.
void RemoveDeadDirectory(int base, const char* name) {
  const int fd = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  DIR* dir = fstat(fd, &info) == 0 && info.st_uid == geteuid() ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    struct stat file;
    if (IsTemporaryFileName(entry->d_name) &&
        fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode)) {
      unlinkat(fd, entry->d_name, 0);
    }
  }
  closedir(dir);
  unlinkat(base, name, AT_REMOVEDIR);
}

// Private directories left by processes of this user that have ended (killed, crashed) hold
// run files nobody else removes; a process that makes its own directory clears them.
void RemoveDirectoriesOfEndedProcesses(const std::string& base) {
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = OwnerOf(entry->d_name);
    if (owner == 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    RemoveDeadDirectory(dirfd(dir), entry->d_name);
  }
  closedir(dir);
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

// A failed mkdtemp is not remembered: the next name tries again. What ended processes left is
// cleared whenever a directory is made.
const std::string& TemporaryNamesT::DirectoryLocked() {
  if (directory_.empty()) {
    const std::string base = TemporaryBase();
    RemoveDirectoriesOfEndedProcesses(base);
    std::string pattern =
        base + "/" + kDirectoryPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  }
  return directory_;
}

}  // namespace tessel
