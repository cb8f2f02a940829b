/*
 * Moves one view's bytes between its caller and the shared file through a single block of memory.
 * Reads enter by StartReading, which writes back pending bytes and fills the block; CopyOut then
 * hands bytes out, refilling as it goes. Writes gather in the block until WriteBack puts them at
 * blockPosition_. Between calls position_ equals blockPosition_ plus cursor_, so a change to one
 * of the three has to carry the others along.
 */
#include "storage/file_class_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "storage/shared_file.h"

namespace tessel {

FileClassBufferT::FileClassBufferT(SharedFileT& file, uint32_t capacity, uint32_t position)
    : file_(file),
      capacity_(capacity != 0 ? capacity : kDefaultCapacity),
      data_(new (std::nothrow) uint8_t[capacity_]),
      blockPosition_(position),
      position_(position) {
  file_.Attach(this);
}

FileClassBufferT::~FileClassBufferT() {
  if (unwritten_ > 0) WriteBack();
  file_.Detach(this);
}

int FileClassBufferT::Read(uint8_t* dest, uint32_t n) {
  if (!StartReading() || loaded_ == 0) return 0;
  return CopyOut(dest, n) == n;
}

uint32_t FileClassBufferT::ReadItems(uint8_t* dest, uint32_t itemSize, uint32_t count) {
  if (itemSize == 0 || count == 0 || !StartReading()) return 0;
  // With 10 bytes left, a request for 3 items of 4 copies all 10 and answers 2; the position has
  // then moved over the 2 odd bytes as well.
  return static_cast<uint32_t>(CopyOut(dest, static_cast<uint64_t>(itemSize) * count) / itemSize);
}

int FileClassBufferT::ReadByte(uint8_t* out) { return StartReading() && CopyOut(out, 1) == 1; }

int FileClassBufferT::Write(const uint8_t* src, uint32_t n) {
  if (!Ok() || static_cast<uint64_t>(position_) + n > SharedFileT::kLastPosition) return 0;
  if (state_ != State::kWriting) {
    blockPosition_ = position_;
    cursor_ = 0;
    unwritten_ = 0;
    state_ = State::kWriting;
  }
  while (n > 0) {
    // A full block is written back only when another byte arrives: with a capacity of 4096, a
    // write of 5000 into an empty block takes 4096, writes them back, then keeps 904.
    if (cursor_ == capacity_ && !WriteBack()) return 0;
    const uint32_t take = std::min(n, capacity_ - cursor_);
    std::memcpy(data_.get() + cursor_, src, take);
    unwritten_ += take;
    cursor_ += take;
    position_ += take;
    src += take;
    n -= take;
  }
  return 1;
}

int FileClassBufferT::Seek(uint32_t position) {
  if (state_ == State::kWriting && !WriteBack()) return 0;
  if (state_ == State::kReading && position >= blockPosition_ &&
      position - blockPosition_ < loaded_) {
    cursor_ = position - blockPosition_;
    position_ = position;
    return 1;
  }
  EmptyAt(position);
  return 1;
}

int FileClassBufferT::SeekEnd() {
  if (state_ == State::kWriting && !WriteBack()) return 0;
  if (!file_.SeekEnd()) return 0;
  EmptyAt(file_.Tell());
  return 1;
}

int FileClassBufferT::Flush() { return state_ != State::kWriting || WriteBack(); }

int FileClassBufferT::Truncate(uint32_t length) {
  // Unwritten bytes go out before the cut, and the block is emptied after it because it may hold
  // bytes beyond the new end.
  if (!Flush() || !file_.Truncate(length)) return 0;
  EmptyAt(position_);
  return 1;
}

int FileClassBufferT::Suspend() {
  const int written = WriteBack();
  recordedPosition_ = position_;
  recorded_ = true;
  return written;
}

int FileClassBufferT::Resume() {
  if (!recorded_) return 1;
  recorded_ = false;
  // EmptyAt discards unwritten bytes, so what was written since Suspend has to go out first.
  if (!Flush()) return 0;
  EmptyAt(recordedPosition_);
  return 1;
}

int FileClassBufferT::WriteBack() {
  // A failure returns before any field changes, so the bytes and their place stay for another try.
  if (unwritten_ > 0 && (!file_.Seek(blockPosition_) || !file_.Write(data_.get(), unwritten_))) {
    return 0;
  }
  blockPosition_ = position_;
  unwritten_ = 0;
  loaded_ = 0;
  cursor_ = 0;
  state_ = State::kWriting;
  return 1;
}

// A short or empty read is no failure: loaded_ says how much came. The block is read at its
// place in one call, past the stream.
int FileClassBufferT::Fill() {
  if (!Ok() || !file_.IsOpen()) return 0;
  loaded_ = file_.ReadUpTo(position_, data_.get(), capacity_);
  state_ = State::kReading;
  unwritten_ = 0;
  blockPosition_ = position_;
  cursor_ = 0;
  return 1;
}

int FileClassBufferT::StartReading() {
  if (state_ == State::kReading) return 1;
  if (state_ == State::kWriting && !WriteBack()) return 0;
  return Fill();
}

uint64_t FileClassBufferT::CopyOut(uint8_t* dest, uint64_t n) {
  uint64_t copied = 0;
  while (copied < n) {
    if (cursor_ == capacity_ && !Fill()) break;
    const uint64_t take = std::min<uint64_t>(n - copied, loaded_ - cursor_);
    // A block filled short marks the end of the file: cursor_ stops at loaded_, below capacity_,
    // and the copy ends without another Fill.
    if (take == 0) break;
    std::memcpy(dest + copied, data_.get() + cursor_, take);
    cursor_ += static_cast<uint32_t>(take);
    position_ += static_cast<uint32_t>(take);
    copied += take;
  }
  return copied;
}

void FileClassBufferT::EmptyAt(uint32_t position) {
  position_ = position;
  blockPosition_ = position;
  cursor_ = 0;
  unwritten_ = 0;
  loaded_ = 0;
  state_ = State::kEmpty;
}

}  // namespace tessel
