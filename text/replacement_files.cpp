/*
 * Builds a pair of files under temporary names and renames them into place. Create opens and locks
 * the pointer file, the caller fills both files, and Commit flushes and renames; the destructor
 * removes what is left. A non-empty pointers_name_ or index_ means that this object still has that
 * temporary to remove, so each name is cleared once its file is renamed.
 */
#include "replacement_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tessel {
namespace {

constexpr char kMarker[] = ".tmp-";
constexpr size_t kSuffixLength = 6;
constexpr int kAttempts = 100;

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The result ends in '/' except for ".", which is why RemoveAbandoned adds a slash only when one
  // is lacking.
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
  static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  // The bounds are inclusive and sizeof counts the closing null: 37 - 2 = 35 is the index of the
  // last of 36 characters.
  std::uniform_int_distribution<size_t> pick(0, sizeof kCharacters - 2);
  std::string suffix;
  for (size_t i = 0; i < kSuffixLength; ++i) suffix += kCharacters[pick(random)];
  return suffix;
}

std::string Failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ReplacementFiles::ReplacementFiles(const DocumentFileSet& files)
    : files_(files), pointers_(nullptr, &std::fclose) {}

ReplacementFiles::~ReplacementFiles() { Remove(); }

// A folder in the place of a file could not be renamed over at the end; finding it now keeps
// the run from replacing one file of the pair but not the other. The files are created with
// the usual permissions (0666 less the umask), as the files they replace were.
bool ReplacementFiles::Create(std::string* message) {
  if (IsFolder(files_.pointers)) {
    *message = Failure("cannot create the record pointer file " + files_.pointers, EISDIR);
    return false;
  }
  if (IsFolder(files_.index)) {
    *message = Failure("creating the index " + files_.index, EISDIR);
    return false;
  }
  RemoveAbandoned(files_);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string suffix = kMarker + RandomSuffix();
    const std::string name = files_.pointers + suffix;
    // O_EXCL makes the open fail when the name is taken, so two runs cannot share a file; the loop
    // then tries another suffix.
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *message = Failure("cannot create the new record pointer file " + name, errno);
      return false;
    }
    pointers_name_ = name;
    // The index shares the pointer file's suffix, since RemoveAbandoned works out its name from
    // that of the pointer file.
    index_ = files_.index + suffix;
    pointers_.reset(fdopen(fd, "w+b"));
    if (!pointers_ || flock(fd, LOCK_EX) != 0) {
      *message = Failure("cannot open the new record pointer file " + name, errno);
      // Once fdopen succeeds the stream owns fd and Remove closes it; only when it fails must fd
      // be closed by hand.
      if (!pointers_) close(fd);
      Remove();
      return false;
    }
    return true;
  }
  *message = "cannot find a free name for the new record pointer file beside " +
             files_.pointers;
  return false;
}

bool ReplacementFiles::Commit(std::string* message) {
  std::FILE* pointers = pointers_.get();
  // fflush hands the stream's buffer to the system and fsync sends it to the disk; both come
  // before the renames, so a failed write leaves the old files in place.
  if (std::fflush(pointers) != 0 || fsync(fileno(pointers)) != 0) {
    *message = Failure("writing the record pointer file " + pointers_name_, errno);
    return false;
  }
  if (std::rename(index_.c_str(), files_.index.c_str()) != 0) {
    *message = Failure("cannot replace the index " + files_.index, errno);
    return false;
  }
  index_.clear();
  if (std::rename(pointers_name_.c_str(), files_.pointers.c_str()) != 0) {
    *message = Failure("cannot replace the record pointer file " + files_.pointers, errno);
    return false;
  }
  pointers_name_.clear();
  // Closing also gives up the lock, so it waits until the file has lost its temporary name.
  pointers_.reset();
  return true;
}

void ReplacementFiles::Remove() {
  if (!index_.empty()) unlink(index_.c_str());
  if (!pointers_name_.empty()) unlink(pointers_name_.c_str());
  pointers_.reset();
  index_.clear();
  pointers_name_.clear();
}

// A temporary pointer file whose lock can be taken belongs to no living run.
void ReplacementFiles::RemoveAbandoned(const DocumentFileSet& files) {
  const std::string folder = Folder(files.pointers);
  const std::string prefix = BaseName(files.pointers) + kMarker;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Only the exact prefix followed by six more characters matches, so other files in the folder
    // are left alone.
    if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix)) {
      continue;
    }
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // LOCK_NB fails at once instead of waiting for a run in progress. The lock belongs to the open
    // file, so a run in this same process is respected too.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The index goes first: the search looks for pointer files only, so if the process dies
      // between the two calls, the next run still finds the pair.
      unlink((files.index + kMarker + name.substr(prefix.size())).c_str());
      unlink(path.c_str());
    }
    close(fd);
  }
}

}  // namespace tessel
