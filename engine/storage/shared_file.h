// SharedFileT: the direct file behind one or more FileClassT objects. Owns the stdio stream,
// the file name, the kept position, the page cache and the list of views reading and writing
// it through their own buffers. A direct FileClassT owns its SharedFileT alone; once views are
// made, they own it jointly and the last one destroys it. A temporary name is given back to
// TemporaryNamesT on destruction; the file itself is never deleted by destruction.
//
// The kept position is the truth: Tell never asks the stream and Seek to the kept position
// costs nothing. When a short read, a failed write or a truncation may have left the stream
// elsewhere, it is positioned again before the next transfer. Every operation answers 1/0.
// Not thread-safe, except that views may attach and detach themselves on several threads at
// once, and positioned reads (ReadAt, ReadUpTo) may run together while nothing writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "storage/page_cache.h"

namespace tessel {

class FileClassBufferT;
enum class LockKind;

class SharedFileT {
 public:
  // Files are limited to 4 GiB - 1 bytes: no write may end past this position.
  static constexpr uint64_t kLastPosition = 0xFFFFFFFFu;

  // A closed file by that name; a null name takes the next temporary name.
  explicit SharedFileT(const char* name);
  ~SharedFileT();

  SharedFileT(const SharedFileT&) = delete;
  SharedFileT& operator=(const SharedFileT&) = delete;

  const std::string& Name() const { return name_; }

  // FileClassT::kCreate or kOpenExisting; a file already open stays as it is.
  int Open(int mode);
  int Close();
  int IsOpen() const { return stream_ != nullptr; }
  int Exists() const;
  int Delete();
  // The size in *size; opens and closes the file again when it was closed.
  int Size(uint32_t* size);
  int IsReadOnly() const { return readOnly_; }

  int Read(void* dest, uint32_t n);
  uint32_t ReadItems(void* dest, uint32_t itemSize, uint32_t count);
  int Write(const void* src, uint32_t n);
  int Seek(uint32_t position);
  int SeekEnd();
  uint32_t Tell() const { return stream_ != nullptr ? position_ : 0; }
  int Flush();
  int Sync();
  int SetBufferSize(uint32_t bytes);
  uint32_t BufferSize() const { return bufferSize_; }
  int Truncate(uint32_t length);

  // Takes (kShared, kExclusive) or gives back (kNone) an advisory lock on count bytes of the
  // file from byte on, owned by this open file: it conflicts with every other open of the
  // file, in this process too, and goes with the close or with the process. The bytes are
  // taken together, once none of them is held against the lock. Without wait a lock held
  // elsewhere answers 0 at once.
  int Lock(uint32_t byte, LockKind kind, bool wait, uint32_t count = 1);
  // Reads n bytes at position straight from the file, past every buffer; 1 only if all came.
  int ReadFresh(uint32_t position, void* dest, uint32_t n);
  // ReadFresh once what the stream holds unwritten is written: a read of bytes at a known place
  // in one call, which leaves the kept position where it was.
  int ReadAt(uint32_t position, void* dest, uint32_t n);
  // The same for up to n bytes: how many came before the end of the file or a failure.
  uint32_t ReadUpTo(uint32_t position, void* dest, uint32_t n);
  // Drops what the stream, the views' buffers and the page cache hold of the file, so that
  // every later read sees what another process wrote meanwhile. Unwritten bytes are written.
  int ForgetCachedBytes();

  PageCacheT& Pages() { return pages_; }

  void Attach(FileClassBufferT* view);
  void Detach(FileClassBufferT* view);
  // REQUIRES: no view is made or destroyed meanwhile on another thread.
  const std::vector<FileClassBufferT*>& Views() const { return views_; }

 private:
  // A stream switches between reading and writing only across a positioning call.
  enum class Direction { kNone, kRead, kWrite };
  static constexpr uint32_t kInitialBufferSize = 4096;

  int Ready(Direction next);
  // Bytes read straight from the file at position, up to n.
  uint32_t ReadPositioned(uint32_t position, void* dest, uint32_t n);
  std::FILE* OpenRegular(int flags, const char* streamMode);
  std::FILE* CreateExclusively();

  std::string name_;
  bool temporary_ = false;
  bool created_ = false;  // this object made its temporary file; later creates truncate it
  std::FILE* stream_ = nullptr;
  uint32_t position_ = 0;
  bool streamAtPosition_ = true;
  Direction last_ = Direction::kNone;
  int readOnly_ = 0;
  uint32_t bufferSize_ = kInitialBufferSize;
  PageCacheT pages_;
  std::vector<FileClassBufferT*> views_;
  std::mutex viewsMutex_;  // guards views_ while views come and go
};

}  // namespace tessel
