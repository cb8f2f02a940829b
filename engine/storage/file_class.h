// FileClassT: the one file class of the engine. Byte-addressed input and output over a
// buffered stdio stream, big-endian integers, whole-range copies, temporary files, and two
// facilities of the retrieval side: views (several objects sharing one open file, each with
// its own position and private buffer) and a page cache of fixed-size pages in LRU order.
//
// A direct file owns its stream and page cache. Making a view of a direct file turns the
// source object into a view in place: the stream moves to a shared file owned jointly by its
// views, so every pointer held to the source keeps working. The shared file is destroyed with
// its last view. Destruction never deletes a file from disk.
//
// Files that are not regular files (FIFOs, devices, directories) are never opened: opening
// one fails at once. Every operation answers 1 for success and 0 for failure; callers turn a
// 0 into a status code. Positions are unsigned 32-bit: a write that would reach 4 GiB fails.
// Not thread-safe, except for readers: while a file is shared for reading (ShareForReading),
// views of it may be made, read and destroyed on several threads at once while nothing
// writes it, and its page cache may be used under HoldPages.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tessel {

class SharedFileT;
class FileClassBufferT;

// An advisory lock on one byte of a file: taken shared or exclusive, or given back.
enum class LockKind { kNone, kShared, kExclusive };

class FileClassT {
 public:
  // Open modes.
  static constexpr int kCreate = 2;        // "wb+": create or truncate, read and write
  static constexpr int kOpenExisting = 3;  // "rb+", falling back to "rb" (read-only)
  // Read and write, created if missing but never truncated, and never through a symbolic link
  // at the name: the caller empties it once it holds the file's locks.
  static constexpr int kCreateInPlace = 4;

  // A direct file, closed. A null name makes a temporary file with the next free name of the
  // process's private temporary directory; nothing is created on disk until Open(kCreate).
  explicit FileClassT(const char* name);
  // A view of the file behind source, with a private buffer of bufferBytes bytes. If source
  // is a direct file it becomes a view itself. The new view starts at position 0 with an
  // empty buffer; Status() is 0 when its buffer could not be obtained.
  FileClassT(FileClassT* source, uint32_t bufferBytes);
  ~FileClassT();

  FileClassT(const FileClassT&) = delete;
  FileClassT& operator=(const FileClassT&) = delete;

  // Shares the file between readers on several threads, or ends that; REQUIRES: no other
  // thread uses the file at the call. A direct file becomes the first view of its own shared
  // file, as making a view of it does, so that later views of it leave the object itself
  // alone; the page cache is used under its lock. 1, or 0 (not shared) when no buffer can be
  // obtained.
  int ShareForReading(bool shared);
  // 1 when construction obtained everything it needed.
  int Status() const;
  const std::string& Name() const;
  bool IsView() const { return buffer_ != nullptr; }

  // kCreate, kOpenExisting or kCreateInPlace. A file that is already open stays as it is, position
  // included. A temporary file is created exclusively the first time.
  int Open(int mode);
  // A direct file closes its stream (1 also when already closed). A view writes back the
  // buffers of all views of its shared file and records their positions; the stream stays
  // open.
  int Close();
  int IsOpen() const;
  int Exists() const;
  // Closes the file and removes it by name; 1 if it was removed.
  int Delete();
  // Size in bytes, 0 on failure.
  uint32_t FileSize();
  int IsReadOnly() const;

  // 1 only if all n bytes were read. A view copies what there is before answering 0.
  int Read(void* dest, uint32_t n);
  // Number of whole items read; a short read is no failure.
  uint32_t ReadItems(void* dest, uint32_t itemSize, uint32_t count);
  // 1 with the byte; at the end of the data -1 (direct file) or 0 (view).
  int ReadByte(uint8_t* out);
  int ReadU16(uint16_t* out);
  int ReadU32(uint32_t* out);
  // Eight bytes; the high half is read and ignored.
  int ReadU64(uint32_t* out);

  int Write(const void* src, uint32_t n);
  int WriteByte(uint8_t b);
  int WriteU16(uint16_t v);
  int WriteU32(uint32_t v);
  // Four zero bytes, then v.
  int WriteU64(uint32_t v);

  int Seek(uint32_t position);
  int SeekEnd();
  uint32_t Tell() const;
  int Flush();
  // Flushes and asks the operating system to put the file's bytes on the disk.
  int Sync();
  int SetBufferSize(uint32_t bytes);
  // Truncates the file to length bytes; the position is kept.
  int Truncate(uint32_t length);

  // Writes count bytes of source, from position from, at this file's position.
  int CopyRange(FileClassT* source, uint32_t from, uint32_t count);
  // Writes source's bytes from position from to its end at this file's position.
  int CopyToEnd(FileClassT* source, uint32_t from);

  // Advisory locks on bytes of an open file, and reads and cache drops for files that other
  // processes change: see SharedFileT.
  int Lock(uint32_t byte, LockKind kind, bool wait, uint32_t count = 1);
  int ReadFresh(uint32_t position, void* dest, uint32_t n);
  int ForgetCachedBytes();
  // Reads n bytes at position in one call, this object's unwritten bytes written first; the
  // position stays. 1 only if all came.
  int ReadAt(uint32_t position, void* dest, uint32_t n);

  // Page limit += change, then at least 4.
  int RaisePageLimit(int32_t change);
  // Evicts min(count, pages held) least recently used pages.
  int ReleasePages(uint32_t count);
  // The bytes of the page of size bytes at position, loaded on first use; null on failure.
  // Valid until the page is evicted by a later GetPage or ReleasePages.
  const uint8_t* GetPage(uint32_t position, uint32_t size);
  // The page cache's lock while the file is shared for reading (an empty hold otherwise):
  // pages stay valid while it is held, as no other thread can evict them meanwhile.
  std::unique_lock<std::mutex> HoldPages();
  uint32_t PagesHeld() const;
  uint32_t PageLimit() const;

  // Test hook for crash tests: every Write, Sync and Truncate of every file object of the
  // process counts as a write. With a limit of n, the process ends with _exit(86) right after
  // the n-th write counted from the call, as a crash would end it: what the stream buffers
  // still hold is lost, what was flushed stays. 0 sets no limit.
  static void SetWriteLimitForTesting(uint64_t writes);
  static uint64_t WritesForTesting();

 private:
  // Turns this direct file into the first view of its own shared file, keeping its position;
  // 0, leaving it direct, when no buffer can be obtained.
  int BecomeView();
  // CopyRange from another file. A source view is read through its shared file, so its own
  // unwritten bytes are not copied.
  int CopyFrom(SharedFileT& input, uint32_t from, uint32_t count);
  // CopyRange within one file: reads and writes alternate through this object, so that its
  // own buffer never hides bytes it has just written.
  int CopyWithinFile(uint32_t from, uint32_t count);

  std::shared_ptr<SharedFileT> shared_;
  std::unique_ptr<FileClassBufferT> buffer_;  // a view's buffer; null for a direct file
  int status_ = 1;
  bool openWhenMade_ = false;  // a view made on an open file answers Open at once
};

// The private directory in which temporary files are created, made with mode 0700 under
// $TMPDIR (default /tmp) if it does not exist yet; "" when it cannot be made. It is removed,
// if empty, when the last file object with a temporary name is gone and at process exit; a
// later temporary name makes a new one. Ask for it while a temporary file object exists: a
// directory made for the question alone stays until the next such object is gone.
std::string TemporaryDirectory();

}  // namespace tessel
