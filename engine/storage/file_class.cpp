/*
 * Turns calls on one file object into calls on a shared file or, once the object is a view, on its
 * private buffer; IsView() decides at each call. In a view, reads, writes and seeks go to the
 * buffer, while locks, the file size and the page cache belong to the shared file that its views
 * have in common. Integers and copies are written through Write, so the choice between buffer and
 * stream and the counting of writes stay in one place. Sync and Truncate feed the same
 * process-wide counter.
 */
#include "storage/file_class.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "storage/file_class_buffer.h"
#include "storage/shared_file.h"
#include "storage/temporary_names.h"

namespace tessel {

namespace {

// Copies move this many bytes per read and write, through a block on the stack.
constexpr uint32_t kCopyChunk = 64 * 1024;

// The first byte ends up highest: 01 02 gives 1 << 8 | 2 = 258. The value has room for a count of
// at most 4; more would shift the first bytes out.
uint32_t FromBigEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// Fills from the last byte back, taking the low eight bits each time: 258 in two bytes becomes 01
// 02. Bits that do not fit in count bytes are dropped.
void ToBigEndian(uint32_t value, uint8_t* bytes, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

// The crash-test hook's counter and the count at which the process ends (0: never).
std::atomic<uint64_t> writesCounted{0};
std::atomic<uint64_t> writeLimit{0};

// Exit code of a process ended by the write limit.
constexpr int kWriteLimitExitCode = 86;

// The count is raised before the comparison, so the first write compares as 1 and a limit of 0
// does not match it. _exit runs no destructors and flushes no stdio streams, which is what makes
// the end resemble a crash.
void CountWrite() {
  if (++writesCounted == writeLimit) _exit(kWriteLimitExitCode);
}

}  // namespace

FileClassT::FileClassT(const char* name) : shared_(std::make_shared<SharedFileT>(name)) {}

// A source that is already a view keeps its buffer and position; only a direct one is converted.
// When a step fails the object is still built, and Status() is the only sign of it.
FileClassT::FileClassT(FileClassT* source, uint32_t bufferBytes) {
  const int sourceIsView = source->IsView() || source->BecomeView();
  shared_ = source->shared_;
  buffer_ = std::make_unique<FileClassBufferT>(*shared_, bufferBytes, 0);
  openWhenMade_ = source->IsOpen();
  status_ = sourceIsView && source->Status() && buffer_->Ok();
}

// Defined here because the header only declares the two classes the pointers own. Members go in
// reverse order, so buffer_ is destroyed before this object lets go of the shared file it was
// built on.
FileClassT::~FileClassT() = default;

// Tell() runs while buffer_ is still null and so gives the stream's position, where the new buffer
// takes over. The buffer is installed only once it is known to be good.
int FileClassT::BecomeView() {
  auto buffer = std::make_unique<FileClassBufferT>(*shared_, shared_->BufferSize(), Tell());
  if (!buffer->Ok()) return 0;
  buffer_ = std::move(buffer);
  openWhenMade_ = shared_->IsOpen();
  return 1;
}

// Ending the sharing does not undo the conversion: the object stays a view.
int FileClassT::ShareForReading(bool shared) {
  if (shared && !IsView() && !BecomeView()) return 0;
  shared_->Pages().SetShared(shared);
  return 1;
}

int FileClassT::Status() const { return status_; }

const std::string& FileClassT::Name() const { return shared_->Name(); }

int FileClassT::Open(int mode) {
  if (!IsView()) return shared_->Open(mode);
  if (openWhenMade_) return 1;
  if (!shared_->Open(mode)) return 0;
  int resumed = 1;
  // &= does not stop at the first failure, so the remaining views are resumed too; Close suspends
  // them in the same way.
  for (FileClassBufferT* view : shared_->Views()) resumed &= view->Resume();
  return resumed;
}

int FileClassT::Close() {
  if (!IsView()) return shared_->Close();
  int suspended = 1;
  for (FileClassBufferT* view : shared_->Views()) suspended &= view->Suspend();
  return suspended;
}

int FileClassT::IsOpen() const { return shared_->IsOpen(); }

int FileClassT::Exists() const { return shared_->Exists(); }

int FileClassT::Delete() { return shared_->Delete(); }

uint32_t FileClassT::FileSize() {
  uint32_t size = 0;
  return shared_->Size(&size) ? size : 0;
}

// A view answers for the stream it writes to, however it was opened.
int FileClassT::IsReadOnly() const { return shared_->IsReadOnly(); }

int FileClassT::Read(void* dest, uint32_t n) {
  return IsView() ? buffer_->Read(static_cast<uint8_t*>(dest), n) : shared_->Read(dest, n);
}

uint32_t FileClassT::ReadItems(void* dest, uint32_t itemSize, uint32_t count) {
  return IsView() ? buffer_->ReadItems(static_cast<uint8_t*>(dest), itemSize, count)
                  : shared_->ReadItems(dest, itemSize, count);
}

int FileClassT::ReadByte(uint8_t* out) {
  if (IsView()) return buffer_->ReadByte(out);
  return shared_->ReadItems(out, 1, 1) == 1 ? 1 : -1;
}

int FileClassT::ReadU16(uint16_t* out) {
  uint8_t bytes[2];
  // After a failed read *out keeps its old value, here and in the wider reads below.
  if (!Read(bytes, sizeof bytes)) return 0;
  *out = static_cast<uint16_t>(FromBigEndian(bytes, 2));
  return 1;
}

int FileClassT::ReadU32(uint32_t* out) {
  uint8_t bytes[4];
  if (!Read(bytes, sizeof bytes)) return 0;
  *out = FromBigEndian(bytes, 4);
  return 1;
}

int FileClassT::ReadU64(uint32_t* out) {
  uint8_t bytes[8];
  if (!Read(bytes, sizeof bytes)) return 0;
  *out = FromBigEndian(bytes + 4, 4);
  return 1;
}

int FileClassT::Write(const void* src, uint32_t n) {
  const int written =
      IsView() ? buffer_->Write(static_cast<const uint8_t*>(src), n) : shared_->Write(src, n);
  // Counted after the write, so the n-th write has been made when the process ends. A failed write
  // counts as well.
  CountWrite();
  return written;
}

void FileClassT::SetWriteLimitForTesting(uint64_t writes) {
  // The limit is stored as an absolute count: with 10 writes counted, a call with 3 ends the
  // process after the 13th.
  writeLimit = writes == 0 ? 0 : writesCounted + writes;
}

uint64_t FileClassT::WritesForTesting() { return writesCounted; }

int FileClassT::WriteByte(uint8_t b) { return Write(&b, 1); }

int FileClassT::WriteU16(uint16_t v) {
  uint8_t bytes[2];
  ToBigEndian(v, bytes, 2);
  return Write(bytes, sizeof bytes);
}

int FileClassT::WriteU32(uint32_t v) {
  uint8_t bytes[4];
  ToBigEndian(v, bytes, 4);
  return Write(bytes, sizeof bytes);
}

int FileClassT::WriteU64(uint32_t v) {
  uint8_t bytes[8] = {};
  ToBigEndian(v, bytes + 4, 4);
  return Write(bytes, sizeof bytes);
}

int FileClassT::Seek(uint32_t position) {
  return IsView() ? buffer_->Seek(position) : shared_->Seek(position);
}

int FileClassT::SeekEnd() { return IsView() ? buffer_->SeekEnd() : shared_->SeekEnd(); }

uint32_t FileClassT::Tell() const { return IsView() ? buffer_->Position() : shared_->Tell(); }

int FileClassT::Flush() { return IsView() ? buffer_->Flush() : shared_->Flush(); }

int FileClassT::Sync() {
  // A view's own buffer goes to the shared file first; if that fails, the sync is not attempted.
  const int synced = (!IsView() || buffer_->Flush()) && shared_->Sync();
  CountWrite();
  return synced;
}

int FileClassT::SetBufferSize(uint32_t bytes) { return shared_->SetBufferSize(bytes); }

int FileClassT::Truncate(uint32_t length) {
  const int truncated = IsView() ? buffer_->Truncate(length) : shared_->Truncate(length);
  CountWrite();
  return truncated;
}

int FileClassT::CopyRange(FileClassT* source, uint32_t from, uint32_t count) {
  // Added in 64 bits, as a 32-bit sum could wrap: 4,000,000,000 + 500,000,000 would become
  // 205,032,704 and pass. The copy is refused before anything is written.
  if (static_cast<uint64_t>(Tell()) + count > SharedFileT::kLastPosition) return 0;
  if (source->shared_ == shared_) return CopyWithinFile(from, count);
  return CopyFrom(*source->shared_, from, count);
}

// The end is measured first, so that a read error fails the copy instead of ending it early.
int FileClassT::CopyToEnd(FileClassT* source, uint32_t from) {
  uint32_t size = 0;
  if (!source->shared_->Size(&size)) return 0;
  // A start at or past the end copies nothing and does not wrap: size 100 and from 120 give a
  // count of 0.
  return CopyRange(source, from, size > from ? size - from : 0);
}

int FileClassT::CopyFrom(SharedFileT& input, uint32_t from, uint32_t count) {
  if (!input.Seek(from)) return 0;
  uint8_t chunk[kCopyChunk];
  while (count > 0) {
    // 150,000 bytes go as 65,536, 65,536 and 18,928. If a later chunk fails, the earlier ones stay
    // written.
    const uint32_t take = std::min(count, kCopyChunk);
    if (!input.Read(chunk, take) || !Write(chunk, take)) return 0;
    count -= take;
  }
  return 1;
}

int FileClassT::CopyWithinFile(uint32_t from, uint32_t count) {
  uint32_t to = Tell();
  uint8_t chunk[kCopyChunk];
  while (count > 0) {
    const uint32_t take = std::min(count, kCopyChunk);
    // One position serves both reading and writing, hence a seek before each. Chunks go front to
    // back, so a target that starts before the source may overlap it: bytes are read before a
    // write reaches them.
    if (!Seek(from) || !Read(chunk, take) || !Seek(to) || !Write(chunk, take)) return 0;
    from += take;
    to += take;
    count -= take;
  }
  return 1;
}

int FileClassT::Lock(uint32_t byte, LockKind kind, bool wait, uint32_t count) {
  return shared_->Lock(byte, kind, wait, count);
}

int FileClassT::ReadFresh(uint32_t position, void* dest, uint32_t n) {
  return shared_->ReadFresh(position, dest, n);
}

int FileClassT::ForgetCachedBytes() { return shared_->ForgetCachedBytes(); }

int FileClassT::ReadAt(uint32_t position, void* dest, uint32_t n) {
  return (!IsView() || buffer_->Flush()) && shared_->ReadAt(position, dest, n);
}

int FileClassT::RaisePageLimit(int32_t change) {
  shared_->Pages().RaiseLimit(change);
  return 1;
}

int FileClassT::ReleasePages(uint32_t count) {
  shared_->Pages().Release(count);
  return 1;
}

const uint8_t* FileClassT::GetPage(uint32_t position, uint32_t size) {
  return shared_->Pages().GetPage(*shared_, position, size);
}

std::unique_lock<std::mutex> FileClassT::HoldPages() { return shared_->Pages().Hold(); }

uint32_t FileClassT::PagesHeld() const { return shared_->Pages().Held(); }

uint32_t FileClassT::PageLimit() const { return shared_->Pages().Limit(); }

std::string TemporaryDirectory() { return TemporaryNamesT::Instance().Directory(); }

}  // namespace tessel
