#include "api/index_manager.h"

#include <ctime>
#include <new>

#include "indexing/indexer.h"
#include "retrieval/index_reader.h"
#include "storage/file_class.h"
#include "storage/temporary_file.h"
#include "tessel32.h"

namespace tessel {
namespace {

uint32_t CalendarSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

bool IsIndexMode(uint32_t mode) {
  return mode == RECORD_MODE || mode == WORD_MODE || mode == IDF_MODE;
}

}  // namespace

IndexManagerT::IndexManagerT() : clock_(CalendarSeconds), constructionTime_(clock_()) {}

IndexManagerT::~IndexManagerT() {
  CloseIndex();
  handle_.tag = 0;
}

void IndexManagerT::SetClock(ClockFn clock) {
  clock_ = clock;
  constructionTime_ = clock_();
}

uint32_t IndexManagerT::Now() const { return clock_(); }

// The stamp of a header write is never the construction second itself, so two copies written
// by this manager can always be told from a copy that was only created.
int IndexManagerT::WriteFileHeader(FileClassT* file, FileHeaderT* header) {
  uint32_t stamp = Now();
  if (stamp <= constructionTime_) stamp = constructionTime_ + 1;
  header->stamp = stamp;
  header->stampCopy = stamp;
  return file->Seek(kHeaderOffset) && file->WriteU32(kFileMagic) && header->Write(file) &&
         header->Write(file);
}

int32_t IndexManagerT::CreateIndex(const char* fileName, int32_t mode) {
  std::unique_ptr<FileClassT> file(new (std::nothrow) FileClassT(fileName));
  if (!file || !file->Status()) return IX_ERR_MEMORY;
  if (!file->Open(FileClassT::kCreate)) return IX_ERR_OPEN;
  static const std::vector<uint8_t> kReservedArea(kHeaderOffset, 0x20);
  if (!file->Write(kReservedArea.data(), kHeaderOffset)) return IX_ERR_WRITE;
  if (!file->Seek(kHeaderOffset)) return IX_ERR_SEEK;
  FileHeaderT header;
  header.state = kStateNew;
  header.mode = static_cast<uint32_t>(mode);
  header.created = Now();
  header.modified = header.created;
  if (!WriteFileHeader(file.get(), &header)) return IX_ERR_WRITE;
  if (!file->Close()) return IX_ERR_CLOSE;
  return IX_OK;
}

int32_t IndexManagerT::OpenIndex(const char* fileName) {
  if (open_) {
    const int32_t closed = CloseIndex();
    if (closed != IX_OK) return closed;
  }
  std::unique_ptr<FileClassT> file(new (std::nothrow) FileClassT(fileName));
  if (!file || !file->Status()) return IX_ERR_MEMORY;
  if (!file->Open(FileClassT::kOpenExisting)) return IX_ERR_FILE_NOT_FOUND;
  SetLargestBuffer(file.get(), 4096);
  file_ = std::move(file);
  readOnly_ = file_->IsReadOnly();
  const int32_t status = ReadFileHeader();
  if (status != IX_OK) {
    file_->Close();
    file_.reset();
    return status;
  }
  open_ = true;
  return IX_OK;
}

// Copy 1 is trusted unless its stamps disagree: a write torn inside copy 1 leaves copy 2
// holding the state before it, one torn inside copy 2 leaves copy 1 complete.
int32_t IndexManagerT::ReadFileHeader() {
  if (!file_->Seek(kHeaderOffset)) return IX_ERR_SEEK;
  uint32_t magic;
  if (!file_->ReadU32(&magic)) return IX_ERR_READ;
  if (magic != kFileMagic) return IX_ERR_NOT_INDEX;
  FileHeaderT copy1;
  FileHeaderT copy2;
  if (!copy1.Read(file_.get()) || !copy2.Read(file_.get())) return IX_ERR_READ;
  header_ = copy1.IsComplete() ? copy1 : copy2;
  return IX_OK;
}

// A session still running when its index is closed is abandoned: its words are dropped and
// the index stays as last committed.
int32_t IndexManagerT::CloseIndex() {
  if (!file_ || !open_) return IX_OK;
  if (session_) {
    if (session_->Accepts()) AbandonSession();
    session_.reset();
  }
  UnloadSegments();
  if (!file_->Close()) return IX_ERR_CLOSE;
  file_.reset();
  open_ = false;
  readOnly_ = false;
  return IX_OK;
}

IndexerT* IndexManagerT::StartIndexing(void* buffer1, int32_t size1, void* buffer2,
                                       int32_t size2, void* buffer3, int32_t size3,
                                       int32_t* status) {
  *status = MarkHeaderForSession();
  if (*status != IX_OK) return nullptr;
  std::unique_ptr<IndexerT> session(new (std::nothrow) IndexerT());
  if (!session) {
    AbandonSession();
    *status = IX_ERR_MEMORY;
    return nullptr;
  }
  *status = session->Initialise(header_.mode, buffer1, size1, buffer2, size2, buffer3, size3);
  if (*status != IX_OK) {
    AbandonSession();
    return nullptr;
  }
  session_ = std::move(session);
  return session_.get();
}

int32_t IndexManagerT::MarkHeaderForSession() {
  if (!open_) return IX_ERR_NOT_LOADED;
  if (readOnly_) return IX_ERR_READ_ONLY;
  if (header_.state == kStateAdding || (session_ && session_->Accepts())) {
    return IX_ERR_INDEX_LOCKED;
  }
  if (!IsIndexMode(header_.mode)) return IX_ERR_NOT_INDEXING;
  session_.reset();
  stateBeforeSession_ = header_.state;
  // A new index keeps state 2 through its first session: there is nothing to protect yet.
  if (header_.state != kStateNew) header_.state = kStateAdding;
  header_.modified = Now();
  if (!WriteFileHeader(file_.get(), &header_) || !file_->Sync()) return IX_ERR_WRITE;
  return IX_OK;
}

// Whatever a failed append left beyond the end of data is cut off again.
void IndexManagerT::AbandonSession() {
  header_.state = stateBeforeSession_;
  if (WriteFileHeader(file_.get(), &header_)) file_->Sync();
  file_->Truncate(header_.endOfData != 0 ? header_.endOfData : kFirstSegmentOffset);
}

IndexerT* IndexManagerT::Session(void* handle) const {
  if (!session_ || handle != session_.get()) return nullptr;
  return session_.get();
}

int32_t IndexManagerT::EndIndexing(const WordKey& word) {
  if (!session_ || !session_->Accepts()) return IX_ERR_NOT_INDEXING;
  const FileHeaderT committed = header_;
  int32_t status = session_->Finish(word);
  if (status != IX_OK) {
    AbandonSession();
    return status;
  }
  TemporaryFile segment = session_->TakeSegmentFile();
  session_.reset();
  if (!segment) {
    AbandonSession();
    return IX_ERR_GENERAL;
  }
  uint32_t offset = 0;
  status = AppendSegment(segment.get(), &offset);
  if (!segment->Delete() && status == IX_OK) status = IX_ERR_DELETE;
  if (status != IX_OK) {
    header_ = committed;
    AbandonSession();
    return status;
  }
  return retrieving_ ? LoadSegmentAt(offset) : IX_OK;
}

// The segment's bytes reach the disk before the header that makes them live, and the header
// after, so a crash at any moment leaves the index as before or as after the append.
int32_t IndexManagerT::AppendSegment(FileClassT* segment, uint32_t* offset) {
  if (!segment->Open(FileClassT::kOpenExisting)) return IX_ERR_FILE_NOT_FOUND;
  SetLargestBuffer(segment, 8192);
  const uint32_t length = segment->FileSize();
  *offset = header_.endOfData != 0 ? header_.endOfData : kFirstSegmentOffset;
  if (length > UINT32_MAX - *offset) return IX_ERR_WRITE;
  if (!file_->Seek(*offset)) return IX_ERR_SEEK;
  if (!file_->CopyToEnd(segment, 0) || !file_->Sync()) return IX_ERR_WRITE;
  if (header_.state == kStateNew) header_.firstSegment = *offset;
  header_.state = kStateHoldsData;
  header_.lastSegment = *offset;
  header_.endOfData = file_->Tell();
  header_.modified = Now();
  header_.segmentCount += 1;
  if (!WriteFileHeader(file_.get(), &header_) || !file_->Sync()) return IX_ERR_WRITE;
  return IX_OK;
}

int32_t IndexManagerT::StartRetrieval() {
  if (!open_) return IX_ERR_NOT_LOADED;
  retrieving_ = true;
  if (!segments_.Empty()) return IX_OK;
  const int32_t status = LoadAllSegments();
  if (status != IX_OK) UnloadSegments();
  return status;
}

// Segments lie one after another from the first; the last one is the one at f3.
int32_t IndexManagerT::LoadAllSegments() {
  if (header_.segmentCount == 0) return IX_ERR_NO_DATA;
  uint32_t offset = header_.firstSegment;
  for (uint32_t i = 0; i < header_.segmentCount; ++i) {
    const int32_t status = LoadSegmentAt(offset);
    if (status != IX_OK) return status;
    if (header_.lastSegment <= offset) break;
    const uint32_t length = segments_.Readers().back()->SegmentLength();
    if (length == 0 || length > UINT32_MAX - offset) return IX_ERR_NOT_INDEX;
    offset += length;
  }
  return IX_OK;
}

int32_t IndexManagerT::LoadSegmentAt(uint32_t offset) {
  if (!file_->Seek(offset)) return IX_ERR_SEEK;
  std::unique_ptr<IndexReaderT> reader(new (std::nothrow) IndexReaderT());
  if (!reader) return IX_ERR_MEMORY;
  if (reader->LoadSegment(file_.get()) != IX_OK) return IX_ERR_READ;
  segments_.Add(std::move(reader));
  return IX_OK;
}

int32_t IndexManagerT::EndRetrieval() {
  UnloadSegments();
  return IX_OK;
}

void IndexManagerT::UnloadSegments() {
  segments_.Clear();
  retrieving_ = false;
}

}  // namespace tessel
