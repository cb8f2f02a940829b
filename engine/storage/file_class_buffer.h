// FileClassBufferT: the private buffer of one view and the view's position in its shared file.
// The buffer is empty, reading (it holds the loaded bytes of one block of the file) or writing
// (it holds bytes not yet written back, which start at the block's file position). Reads fill
// it from the view's position; writes are written back when the block is full, when the view
// seeks or reads, on Flush and Close, and on destruction. Views see neither each other's
// unwritten bytes nor later changes to bytes they have loaded.
//
// Owned by its FileClassT; attaches itself to the shared file's view list for its lifetime.
// Every operation answers 1/0. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>

namespace tessel {

class SharedFileT;

class FileClassBufferT {
 public:
  // A capacity of 0 takes the default. Ok() is false when the block could not be obtained.
  FileClassBufferT(SharedFileT& file, uint32_t capacity, uint32_t position);
  ~FileClassBufferT();

  FileClassBufferT(const FileClassBufferT&) = delete;
  FileClassBufferT& operator=(const FileClassBufferT&) = delete;

  bool Ok() const { return data_ != nullptr; }
  uint32_t Position() const { return position_; }

  // 1 only if all n bytes were read; a short read copies what there is and answers 0.
  int Read(uint8_t* dest, uint32_t n);
  // Number of whole items among the bytes copied.
  uint32_t ReadItems(uint8_t* dest, uint32_t itemSize, uint32_t count);
  // 0 when there is no byte at the position.
  int ReadByte(uint8_t* out);
  int Write(const uint8_t* src, uint32_t n);
  // Never asks the operating system; inside the loaded bytes only the cursor moves.
  int Seek(uint32_t position);
  int SeekEnd();
  // Writes back unwritten bytes.
  int Flush();
  int Truncate(uint32_t length);

  // Close of the shared file's views: writes back and records the position.
  int Suspend();
  // Open of the shared file's views: writes back what was written since, and returns to a
  // recorded position with an empty buffer.
  int Resume();

 private:
  static constexpr uint32_t kDefaultCapacity = 4096;
  enum class State { kWriting = 1, kReading = 2, kEmpty = 3 };

  int WriteBack();
  int Fill();
  int StartReading();
  // Copies up to n bytes from the position onward, filling as needed; the count copied.
  uint64_t CopyOut(uint8_t* dest, uint64_t n);
  void EmptyAt(uint32_t position);

  SharedFileT& file_;
  uint32_t capacity_;
  std::unique_ptr<uint8_t[]> data_;
  State state_ = State::kEmpty;
  uint32_t unwritten_ = 0;      // writing: bytes at the start of the block not yet written back
  uint32_t loaded_ = 0;         // reading: valid bytes in the block, fewer only at the file's end
  uint32_t blockPosition_ = 0;  // position in the file of the block's first byte
  uint32_t cursor_ = 0;         // the view's position inside the block
  uint32_t position_ = 0;
  uint32_t recordedPosition_ = 0;
  bool recorded_ = false;
};

}  // namespace tessel
