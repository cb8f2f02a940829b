/*
 * Serves one disk file through a stdio stream and through positioned reads that go around it.
 * Stream transfers pass through Ready, which seeks to position_ when streamAtPosition_ is false or
 * the direction changes; a transfer that falls short clears that flag, so the next one starts by
 * seeking. Positioned reads use pread and leave the stream's offset alone, but ReadUpTo first
 * flushes the stream when last_ says it was writing. Code that moves the stream therefore has to
 * keep position_, streamAtPosition_ and last_ in step.
 */
#include "storage/shared_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "storage/file_class.h"
#include "storage/file_class_buffer.h"
#include "storage/temporary_names.h"

namespace tessel {

SharedFileT::SharedFileT(const char* name) {
  if (name != nullptr) {
    name_ = name;
  } else {
    name_ = TemporaryNamesT::Instance().Acquire();
    temporary_ = true;
  }
}

SharedFileT::~SharedFileT() {
  Close();
  if (temporary_) TemporaryNamesT::Instance().Release();
}

int SharedFileT::Open(int mode) {
  if (stream_ != nullptr) return 1;
  std::FILE* stream = nullptr;
  int readOnly = 0;
  if (mode == FileClassT::kCreate) {
    stream = temporary_ && !created_ ? CreateExclusively() : std::fopen(name_.c_str(), "wb+e");
  } else if (mode == FileClassT::kCreateInPlace) {
    // Bytes already in the file are kept, since nothing here truncates; the file is made only if
    // absent, and a symbolic link as the last part of the name is refused.
    stream = OpenRegular(O_RDWR | O_CREAT | O_NOFOLLOW, "rb+");
  } else if (mode == FileClassT::kOpenExisting) {
    stream = OpenRegular(O_RDWR, "rb+");
    // A file without write permission fails the first open and is tried again for reading alone.
    // ENXIO skips that, as a file that is not regular would be refused again.
    if (stream == nullptr && errno != ENXIO) {
      stream = OpenRegular(O_RDONLY, "rb");
      readOnly = 1;
    }
  }
  if (stream == nullptr) return 0;
  stream_ = stream;
  readOnly_ = readOnly;
  position_ = 0;
  streamAtPosition_ = true;
  last_ = Direction::kNone;
  return 1;
}

// The open itself never waits (a FIFO would block it until a writer came), and anything but a
// regular file is refused before a byte is read from it: ENXIO tells the caller so.
std::FILE* SharedFileT::OpenRegular(int flags, const char* streamMode) {
  const int fd = open(name_.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    // Set after close, which may itself change errno; Open reads it to decide whether to try
    // again.
    errno = ENXIO;
    return nullptr;
  }
  std::FILE* stream = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0
                          ? fdopen(fd, streamMode)
                          : nullptr;
  if (stream == nullptr) close(fd);
  return stream;
}

// Nobody else can have planted a file or link under a temporary name: the create fails if the
// name is taken.
std::FILE* SharedFileT::CreateExclusively() {
  int fd = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "wb+");
  if (stream == nullptr) {
    close(fd);
    // created_ is still false, so the next create is exclusive again and would fail on a leftover
    // file.
    unlink(name_.c_str());
    return nullptr;
  }
  created_ = true;
  return stream;
}

int SharedFileT::Close() {
  if (stream_ == nullptr) return 1;
  int closed = std::fclose(stream_) == 0;
  // fclose gives up the stream even when it fails, so the pointer is dropped either way; an answer
  // of 0 means the last buffered bytes may not have been written.
  stream_ = nullptr;
  position_ = 0;
  return closed;
}

int SharedFileT::Exists() const {
  struct stat info;
  return IsOpen() || stat(name_.c_str(), &info) == 0;
}

int SharedFileT::Delete() {
  Close();
  if (std::remove(name_.c_str()) != 0) return 0;
  created_ = false;
  return 1;
}

// An open stream keeps its position and what it has buffered to read: the system answers for
// its size once its unwritten bytes are out.
int SharedFileT::Size(uint32_t* size) {
  if (IsOpen()) {
    if (last_ == Direction::kWrite && !Flush()) return 0;
    struct stat info;
    if (fstat(fileno(stream_), &info) != 0 || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > kLastPosition) {
      return 0;
    }
    *size = static_cast<uint32_t>(info.st_size);
    return 1;
  }
  if (!Open(FileClassT::kOpenExisting)) return 0;
  const int ended = SeekEnd();
  if (ended) *size = position_;
  Close();
  return ended;
}

int SharedFileT::Read(void* dest, uint32_t n) {
  if (n == 0) return IsOpen();
  if (!Ready(Direction::kRead)) return 0;
  if (std::fread(dest, n, 1, stream_) != 1) {
    // At position 100 with 10 bytes left, a read of 16 leaves the stream at 110 but position_ at
    // 100; the next transfer seeks back.
    streamAtPosition_ = false;
    return 0;
  }
  position_ += n;
  return 1;
}

uint32_t SharedFileT::ReadItems(void* dest, uint32_t itemSize, uint32_t count) {
  if (itemSize == 0 || count == 0 || !Ready(Direction::kRead)) return 0;
  const size_t items = std::fread(dest, itemSize, count, stream_);
  // A partial item at the end was consumed by the stream but is not counted.
  if (items < count) streamAtPosition_ = false;
  // With 20 bytes left, a request for 5 items of 8 yields 2: position_ gains 16 although the
  // stream consumed 20.
  position_ += static_cast<uint32_t>(items * itemSize);
  return static_cast<uint32_t>(items);
}

int SharedFileT::Write(const void* src, uint32_t n) {
  // The sum is taken in 64 bits: from position 0xFFFFFFF0, 15 more bytes fit and 16 do not.
  if (static_cast<uint64_t>(position_) + n > kLastPosition) return 0;
  if (n == 0) return IsOpen();
  if (!Ready(Direction::kWrite)) return 0;
  if (std::fwrite(src, n, 1, stream_) != 1) {
    streamAtPosition_ = false;
    return 0;
  }
  position_ += n;
  return 1;
}

int SharedFileT::Seek(uint32_t position) {
  if (stream_ == nullptr) return 0;
  if (position == position_) return 1;
  if (fseeko(stream_, position, SEEK_SET) != 0) return 0;
  position_ = position;
  streamAtPosition_ = true;
  // fseeko has written out any pending bytes, so either direction may follow and ReadUpTo has
  // nothing to flush.
  last_ = Direction::kNone;
  return 1;
}

int SharedFileT::SeekEnd() {
  if (stream_ == nullptr) return 0;
  // Cleared before the stream moves, so that a failure further down makes the next transfer return
  // to the kept position.
  streamAtPosition_ = false;
  if (fseeko(stream_, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(stream_);
  if (end < 0 || static_cast<uint64_t>(end) > kLastPosition) return 0;
  position_ = static_cast<uint32_t>(end);
  streamAtPosition_ = true;
  last_ = Direction::kNone;
  return 1;
}

int SharedFileT::Flush() { return stream_ != nullptr && std::fflush(stream_) == 0; }

int SharedFileT::Sync() { return Flush() && fsync(fileno(stream_)) == 0; }

int SharedFileT::SetBufferSize(uint32_t bytes) {
  const int accepted = stream_ != nullptr && setvbuf(stream_, nullptr, _IOFBF, bytes) == 0;
  bufferSize_ = accepted ? bytes : 0;
  return accepted;
}

// The stream is positioned again before the next transfer, whatever it buffered.
int SharedFileT::Truncate(uint32_t length) {
  // Bytes left in the stream's buffer could otherwise be written after the cut and lengthen the
  // file again.
  if (!Flush()) return 0;
  streamAtPosition_ = false;
  return ftruncate(fileno(stream_), length) == 0;
}

int SharedFileT::Lock(uint32_t byte, LockKind kind, bool wait, uint32_t count) {
  if (stream_ == nullptr) return 0;
  struct flock lock = {};
  lock.l_type = kind == LockKind::kShared ? F_RDLCK : kind == LockKind::kExclusive ? F_WRLCK
                                                                                  : F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  // By fcntl's rule a length of 0 covers everything from the start byte on, however far the file
  // grows.
  lock.l_len = count;
  const int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  int result;
  do {
    result = fcntl(fileno(stream_), command, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

int SharedFileT::ReadFresh(uint32_t position, void* dest, uint32_t n) {
  return stream_ != nullptr && ReadPositioned(position, dest, n) == n;
}

uint32_t SharedFileT::ReadPositioned(uint32_t position, void* dest, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    // pread may deliver less than asked, so the loop continues behind what came; the position is
    // widened before done is added, which keeps the sum from wrapping at 4 GiB.
    const ssize_t got = pread(fileno(stream_), static_cast<char*>(dest) + done, n - done,
                              static_cast<off_t>(position) + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

int SharedFileT::ReadAt(uint32_t position, void* dest, uint32_t n) {
  // The stream test decides only when n is 0: a closed file also yields 0 bytes, which would
  // otherwise count as success.
  return ReadUpTo(position, dest, n) == n && stream_ != nullptr;
}

uint32_t SharedFileT::ReadUpTo(uint32_t position, void* dest, uint32_t n) {
  if (stream_ == nullptr || (last_ == Direction::kWrite && !Flush())) return 0;
  return ReadPositioned(position, dest, n);
}

int SharedFileT::ForgetCachedBytes() {
  if (stream_ == nullptr) return 0;
  int forgotten = Flush();
  streamAtPosition_ = false;
  last_ = Direction::kNone;
  pages_.Release(pages_.Held());
  // Suspend and Resume together write a view's bytes back and leave it at the same position with
  // an empty block. The &= lets the loop go on to the remaining views after one fails, while the
  // answer stays 0.
  for (FileClassBufferT* view : views_) forgotten &= view->Suspend() && view->Resume();
  return forgotten;
}

void SharedFileT::Attach(FileClassBufferT* view) {
  std::lock_guard<std::mutex> lock(viewsMutex_);
  views_.push_back(view);
}

void SharedFileT::Detach(FileClassBufferT* view) {
  std::lock_guard<std::mutex> lock(viewsMutex_);
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

int SharedFileT::Ready(Direction next) {
  if (stream_ == nullptr) return 0;
  const bool switching = last_ != Direction::kNone && last_ != next;
  if (!streamAtPosition_ || switching) {
    if (fseeko(stream_, position_, SEEK_SET) != 0) return 0;
    streamAtPosition_ = true;
  }
  last_ = next;
  return 1;
}

}  // namespace tessel
