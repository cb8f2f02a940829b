/*
 * Gathers keys, entry headers and postings into runs and records where each run lies. The write
 * calls go through Append, which fills a memory block; Emit alone decides whether bytes go to the
 * pipe or the data file. A run is a key, header and postings per word, closed by EndRun, which
 * flushes the block before noting the run's extent.
 */
#include "indexing/run_store.h"

#include <cstring>
#include <new>
#include <utility>

#include "indexing/run_pipe.h"
#include "storage/file_class.h"

namespace tessel {

namespace {

constexpr uint32_t kDirectoryBufferBytes = 1024;

// A temporary file is removed only if it was ever created.
void DeleteIfPresent(FileClassT* file) {
  if (file != nullptr && file->Exists()) file->Delete();
}

}  // namespace

void RunEntryHeader::Encode(uint8_t* out) const {
  StoreLittleEndian32(out, occurrences);
  StoreLittleEndian32(out + 4, dataLength);
  StoreLittleEndian32(out + 8, postings);
}

RunEntryHeader RunEntryHeader::Decode(const uint8_t* in) {
  RunEntryHeader header;
  header.occurrences = LoadLittleEndian32(in);
  header.dataLength = LoadLittleEndian32(in + 4);
  header.postings = LoadLittleEndian32(in + 8);
  return header;
}

MFileT::MFileT()
    : data_(new (std::nothrow) FileClassT(nullptr)),
      directory_(new (std::nothrow) FileClassT(nullptr)) {}

MFileT::~MFileT() {
  DeleteIfPresent(data_.get());
  DeleteIfPresent(directory_.get());
}

int MFileT::IsValid() const {
  return data_ != nullptr && directory_ != nullptr && data_->Status() == 1 &&
         directory_->Status() == 1;
}

int MFileT::OpenForWriting(uint32_t dataBufferBytes) {
  block_.reset(new (std::nothrow) uint8_t[dataBufferBytes]);
  // With blockBytes_ at zero Append passes each nonempty piece straight to Emit, so a failed
  // allocation does not stop the store.
  blockBytes_ = block_ == nullptr ? 0 : dataBufferBytes;
  pending_ = 0;
  return CreateFiles();
}

// Both files, new, with the directory's reserved head, and no run yet.
int MFileT::CreateFiles() {
  if (!IsValid() || !data_->Open(FileClassT::kCreate)) return 0;
  if (!directory_->Open(FileClassT::kCreate)) {
    data_->Close();
    return 0;
  }
  directory_->SetBufferSize(kDirectoryBufferBytes);
  const uint8_t reserved[kDirectoryStart] = {};
  runs_ = 0;
  runStart_ = 0;
  wordsInRun_ = 0;
  shared_ = false;
  return directory_->Write(reserved, kDirectoryStart);
}

int MFileT::OpenForPipe(RunPipeT* pipe, uint32_t dataBufferBytes) {
  block_.reset(new (std::nothrow) uint8_t[dataBufferBytes]);
  if (block_ == nullptr) return 0;
  blockBytes_ = dataBufferBytes;
  pending_ = 0;
  pipe_ = pipe;
  runs_ = 0;
  runStart_ = 0;
  wordsInRun_ = 0;
  return 1;
}

int MFileT::OpenForReading(uint32_t dataBufferBytes) {
  if (!IsValid() || !data_->Open(FileClassT::kOpenExisting) ||
      !directory_->Open(FileClassT::kOpenExisting)) {
    return 0;
  }
  data_->SetBufferSize(dataBufferBytes);
  directory_->SetBufferSize(kDirectoryBufferBytes);
  return 1;
}

int MFileT::WriteKey(const uint8_t* key) {
  ++wordsInRun_;
  return Append(key, 1u + key[0]);
}

int MFileT::WriteEntryHeader(const RunEntryHeader& header) {
  uint8_t bytes[RunEntryHeader::kBytes];
  header.Encode(bytes);
  return Append(bytes, RunEntryHeader::kBytes);
}

int MFileT::WritePostings(const void* bytes, uint32_t length) { return Append(bytes, length); }

int MFileT::Append(const void* bytes, uint32_t length) {
  if (length == 0) return 1;
  // pending_ never exceeds blockBytes_, so the subtraction cannot wrap. With a block of 100 bytes
  // and 95 pending, a 12-byte header is not split: the 95 go out first and the header starts the
  // block again.
  if (length > blockBytes_ - pending_) {
    if (!FlushBlock()) return 0;
    // The flush came first, so a piece written directly still lands after the bytes added before
    // it.
    if (length >= blockBytes_) return Emit(bytes, length);
  }
  std::memcpy(block_.get() + pending_, bytes, length);
  pending_ += length;
  return 1;
}

int MFileT::FlushBlock() {
  const uint32_t bytes = pending_;
  // Cleared before the write, so a block that fails is dropped and not written a second time.
  pending_ = 0;
  return bytes == 0 || Emit(block_.get(), bytes);
}

int MFileT::Emit(const void* bytes, uint32_t length) {
  return pipe_ != nullptr ? pipe_->Write(bytes, length) : data_->Write(bytes, length);
}

int MFileT::EndRun(const uint32_t tags[4]) {
  if (!FlushBlock()) return 0;
  if (pipe_ != nullptr) {
    ++runs_;
    wordsInRun_ = 0;
    return 1;
  }
  // Taken after the flush, so that the run's last bytes are counted. A run from 5000 to 8000 gets
  // start 5000 and length 3000, and the next starts at 8000.
  const uint32_t end = data_->Tell();
  lastRun_ = {runStart_, end - runStart_, wordsInRun_, {0, 0, 0, 0}};
  uint8_t bytes[kDirectoryEntryBytes];
  StoreLittleEndian32(bytes, runStart_);
  StoreLittleEndian32(bytes + 4, end - runStart_);
  StoreLittleEndian32(bytes + 8, wordsInRun_);
  for (int i = 0; i < 4; ++i) StoreLittleEndian32(bytes + 12 + 4 * i, tags[i]);
  if (!directory_->Write(bytes, kDirectoryEntryBytes)) return 0;
  if (shared_ && (!data_->Flush() || !directory_->Flush())) return 0;
  ++runs_;
  runStart_ = end;
  wordsInRun_ = 0;
  return 1;
}

// The swap gives the written files to full and the unopened ones to this store, where CreateFiles
// opens them and resets the counters and shared_. Call it between runs: an unfinished run's bytes
// would stay in the old data file without a directory entry.
std::unique_ptr<MFileT> MFileT::SplitOff() {
  std::unique_ptr<MFileT> full(new (std::nothrow) MFileT);
  if (full == nullptr || !full->IsValid()) return nullptr;
  const int flushed = FlushBlock();
  const int closed = data_->Close() && directory_->Close();
  std::swap(data_, full->data_);
  std::swap(directory_, full->directory_);
  full->runs_ = runs_;
  // Tested only after the swap, so that on failure full still holds the old files and its
  // destructor deletes them.
  if (!flushed || !closed || !CreateFiles()) return nullptr;
  return full;
}

int MFileT::ShareRuns() {
  shared_ = true;
  return FlushBlock() && data_->Flush() && directory_->Flush();
}

int MFileT::ReadDirectoryEntry(uint32_t index) {
  uint8_t bytes[kDirectoryEntryBytes];
  // runs_ lives in memory and OpenForReading does not restore it, so entries are read through the
  // store object that holds the count. Index 2 lies at 48 + 28 * 2 = 104.
  if (index >= runs_ || !directory_->Seek(kDirectoryStart + kDirectoryEntryBytes * index) ||
      !directory_->Read(bytes, kDirectoryEntryBytes)) {
    return 0;
  }
  entry_.start = LoadLittleEndian32(bytes);
  entry_.length = LoadLittleEndian32(bytes + 4);
  entry_.words = LoadLittleEndian32(bytes + 8);
  for (int i = 0; i < 4; ++i) entry_.tags[i] = LoadLittleEndian32(bytes + 12 + 4 * i);
  return 1;
}

int MFileT::Close() {
  // The flush must precede the release of the block; its result is kept so that both files are
  // closed even if it failed.
  const int flushed = data_ == nullptr || FlushBlock();
  block_.reset();
  blockBytes_ = 0;
  const int dataClosed = (data_ == nullptr || data_->Close()) && flushed;
  const int directoryClosed = directory_ == nullptr || directory_->Close();
  return dataClosed && directoryClosed;
}

int MFileT::ReleaseDirectory() {
  if (directory_ == nullptr) return 0;
  if (!directory_->Delete()) return 0;
  directory_.reset();
  return 1;
}

std::unique_ptr<FileClassT> MFileT::TakeDataFile() {
  if (data_ != nullptr && (!FlushBlock() || !data_->Close())) return nullptr;
  return std::move(data_);
}

}  // namespace tessel
