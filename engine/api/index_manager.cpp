#include "api/index_manager.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "api/handle_registry.h"
#include "indexing/indexer.h"
#include "indexing/run_builder.h"
#include "retrieval/index_optomizer.h"
#include "retrieval/index_reader.h"
#include "retrieval/segment_header.h"
#include "storage/file_class.h"
#include "storage/temporary_file.h"
#include "tessel32.h"

namespace tessel {
namespace {

uint32_t CalendarSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// The optimiser's copy of the segments starts with the number of the first one it holds.
constexpr uint32_t kCopiedSegmentsStart = 4;
constexpr uint32_t kCopyBuffer = 8192;

bool IsIndexMode(uint32_t mode) {
  return mode == RECORD_MODE || mode == WORD_MODE || mode == IDF_MODE;
}

// A caller's buffer too small to hold a single table entry.
constexpr int32_t kSmallestBuffer = 8;

// Every buffer given holds a table entry, and together they take the longest word.
bool BuffersUsable(const void* buffer1, int32_t size1, const void* buffer2, int32_t size2,
                   const void* buffer3, int32_t size3) {
  const struct {
    const void* data;
    int32_t size;
  } given[] = {{buffer1, size1}, {buffer2, size2}, {buffer3, size3}};
  for (const auto& buffer : given) {
    if (buffer.data != nullptr && buffer.size < kSmallestBuffer) return false;
  }
  return RunBuilderT::HoldsLongestWord(buffer1, size1, buffer2, size2, buffer3, size3);
}

// Readers pass the turnstile before they take the reader byte, and a writer holds it while it
// waits for the reader byte: a stream of readers that overlap cannot keep a writer out. A
// reader takes the two bytes in one step, once neither is held exclusively, and lets the
// turnstile go at once; a writer takes them one after the other.
static_assert(kTurnstileByte == kReaderLockByte + 1, "a reader locks the two bytes as one range");
bool TakeReaderByte(FileClassT* file, LockKind kind) {
  const bool held = kind == LockKind::kShared
                        ? file->Lock(kReaderLockByte, LockKind::kShared, true, 2)
                        : file->Lock(kTurnstileByte, LockKind::kExclusive, true) &&
                              file->Lock(kReaderLockByte, kind, true);
  file->Lock(kTurnstileByte, LockKind::kNone, false);
  return held;
}

// Holds the reader byte of an index exclusively while it lives: readers wait meanwhile.
class ReadersShutOut {
 public:
  explicit ReadersShutOut(FileClassT* file)
      : file_(file), held_(TakeReaderByte(file, LockKind::kExclusive)) {}
  ~ReadersShutOut() {
    if (held_) file_->Lock(kReaderLockByte, LockKind::kNone, false);
  }
  ReadersShutOut(const ReadersShutOut&) = delete;
  ReadersShutOut& operator=(const ReadersShutOut&) = delete;
  bool Held() const { return held_; }

 private:
  FileClassT* file_;
  bool held_;
};

// The stamp of the copy that a reader of the header bytes trusts, 0 when they hold no index.
uint32_t TrustedStamp(const uint8_t* bytes) {
  if (FileMagicAt(bytes) != kFileMagic) return 0;
  FileHeaderT copy1;
  FileHeaderT copy2;
  copy1.Parse(bytes + 4);
  copy2.Parse(bytes + 4 + kHeaderCopySize);
  return copy1.IsComplete() ? copy1.stamp : copy2.stamp;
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
// by this manager can always be told from a copy that was only created. Nor does it go back
// behind the stamp the header carried, and once committed bytes have moved it is greater than
// before: a reader whose segments point at the old places can always tell.
int IndexManagerT::WriteFileHeader(FileClassT* file, FileHeaderT* header, bool bytesMoved) {
  uint32_t stamp = std::max(Now(), constructionTime_ + 1);
  if (bytesMoved && header->stamp != UINT32_MAX) {
    stamp = std::max(stamp, header->stamp + 1);
  } else {
    stamp = std::max(stamp, header->stamp);
  }
  header->stamp = stamp;
  header->stampCopy = stamp;
  return file->Seek(kHeaderOffset) && file->WriteU32(kFileMagic) && header->Write(file) &&
         header->Write(file);
}

// An index that already lies at the name is emptied in place, once no writer holds it and
// no reader is inside a call; readers that kept it open notice the new stamp and load the new
// index. A symbolic link at the name is never followed.
int32_t IndexManagerT::CreateIndex(const char* fileName, int32_t mode) {
  std::unique_ptr<FileClassT> file(new (std::nothrow) FileClassT(fileName));
  if (!file || !file->Status()) return IX_ERR_MEMORY;
  if (!file->Open(FileClassT::kCreateInPlace)) return IX_ERR_OPEN;
  if (!file->Lock(kWriterLockByte, LockKind::kExclusive, false)) return IX_ERR_INDEX_LOCKED;
  ReadersShutOut readersShutOut(file.get());
  FileHeaderT header;
  HeaderBytes old;
  if (file->ReadFresh(kHeaderOffset, old.data(), kHeaderBytes)) {
    header.stamp = TrustedStamp(old.data());
  }
  if (!file->Truncate(0)) return IX_ERR_WRITE;
  static const std::vector<uint8_t> kReservedArea(kHeaderOffset, 0x20);
  if (!file->Write(kReservedArea.data(), kHeaderOffset)) return IX_ERR_WRITE;
  if (!file->Seek(kHeaderOffset)) return IX_ERR_SEEK;
  header.state = kStateNew;
  header.mode = static_cast<uint32_t>(mode);
  header.created = Now();
  header.modified = header.created;
  if (!WriteFileHeader(file.get(), &header, header.stamp != 0)) return IX_ERR_WRITE;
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
  int32_t status = IX_ERR_INDEX_LOCKED;
  if (TakeReaderByte(file_.get(), LockKind::kShared)) {
    status = ReadFileHeader();
    file_->Lock(kReaderLockByte, LockKind::kNone, false);
  }
  if (status != IX_OK) {
    file_->Close();
    file_.reset();
    return status;
  }
  open_ = true;
  return IX_OK;
}

// Copy 1 is trusted unless its stamps disagree: a write torn inside copy 1 leaves copy 2
// holding the state before it, one torn inside copy 2 leaves copy 1 complete. The header is
// read from the file itself, past every buffer, since another process may have written it.
int32_t IndexManagerT::ReadFileHeader() {
  HeaderBytes bytes;
  if (!file_->ReadFresh(kHeaderOffset, bytes.data(), 4)) return IX_ERR_READ;
  if (FileMagicAt(bytes.data()) != kFileMagic) return IX_ERR_NOT_INDEX;
  if (!file_->ReadFresh(kHeaderOffset + 4, bytes.data() + 4, kHeaderBytes - 4)) {
    return IX_ERR_READ;
  }
  FileHeaderT copy1;
  FileHeaderT copy2;
  copy1.Parse(bytes.data() + 4);
  copy2.Parse(bytes.data() + 4 + kHeaderCopySize);
  header_ = copy1.IsComplete() ? copy1 : copy2;
  diskHeader_ = bytes;
  return IX_OK;
}

int32_t IndexManagerT::CommitHeader(FileHeaderT* header, bool bytesMoved) {
  ReadersShutOut readersShutOut(file_.get());
  if (!readersShutOut.Held()) return IX_ERR_INDEX_LOCKED;
  return StoreHeader(header, bytesMoved);
}

int32_t IndexManagerT::StoreHeader(FileHeaderT* header, bool bytesMoved) {
  if (!WriteFileHeader(file_.get(), header, bytesMoved) || !file_->Sync()) return IX_ERR_WRITE;
  if (!file_->ReadFresh(kHeaderOffset, diskHeader_.data(), kHeaderBytes)) return IX_ERR_READ;
  return IX_OK;
}

// Nothing is done when the file's header is the one this manager last read or wrote. Otherwise
// another process changed the index: everything cached of the file is dropped, and a
// retrieval session that runs loads the segments the new header names.
int32_t IndexManagerT::RefreshHeader() {
  HeaderBytes bytes;
  if (!file_->ReadFresh(kHeaderOffset, bytes.data(), kHeaderBytes)) return IX_ERR_READ;
  if (bytes == diskHeader_) return IX_OK;
  const bool wasRetrieving = retrieving_;
  UnloadSegments();
  if (!file_->ForgetCachedBytes()) return IX_ERR_READ;
  const int32_t status = ReadFileHeader();
  if (status != IX_OK) return status;
  return ReloadSegments(wasRetrieving, IX_OK);
}

int32_t IndexManagerT::AcquireWriterLock() {
  if (writing_) return IX_ERR_INDEX_LOCKED;
  if (!file_->Lock(kWriterLockByte, LockKind::kExclusive, false)) return IX_ERR_INDEX_LOCKED;
  writing_ = true;
  const int32_t status = RefreshHeader();
  if (status != IX_OK) ReleaseWriterLock();
  return status;
}

void IndexManagerT::ReleaseWriterLock() {
  if (!writing_) return;
  file_->Lock(kWriterLockByte, LockKind::kNone, false);
  writing_ = false;
}

// While this manager writes, the file holds what it wrote and nobody else changes it.
int32_t IndexManagerT::BeginReading() {
  if (!open_ || writing_) return IX_OK;
  if (!TakeReaderByte(file_.get(), LockKind::kShared)) return IX_ERR_INDEX_LOCKED;
  readingLock_ = true;
  return RefreshHeader();
}

void IndexManagerT::EndReading() {
  if (!readingLock_) return;
  file_->Lock(kReaderLockByte, LockKind::kNone, false);
  readingLock_ = false;
}

// A session still running when its index is closed, or one that failed, is abandoned: its
// words are dropped and the index stays as last committed.
int32_t IndexManagerT::CloseIndex() {
  if (!file_ || !open_) return IX_OK;
  AbandonSession();
  session_.reset();
  ReleaseWriterLock();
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
  if (!BuffersUsable(buffer1, size1, buffer2, size2, buffer3, size3)) {
    *status = IX_ERR_BAD_PARAMETER;
    return nullptr;
  }
  *status = MarkHeaderForSession();
  if (*status != IX_OK) return nullptr;
  std::unique_ptr<IndexerT> session = NewHandleObject<IndexerT>();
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
  HandleRegistryT::Instance().Add(session_.get(), HandleKind::kSession, this);
  return session_.get();
}

int32_t IndexManagerT::MarkHeaderForSession() {
  if (!open_) return IX_ERR_NOT_LOADED;
  if (readOnly_) return IX_ERR_READ_ONLY;
  if (session_ && session_->Accepts()) return IX_ERR_INDEX_LOCKED;
  // A session of this manager that failed gives its mark and its lock back first.
  AbandonSession();
  session_.reset();
  int32_t status = AcquireWriterLock();
  if (status != IX_OK) return status;
  status = PrepareSession();
  if (status != IX_OK) {
    ReleaseWriterLock();
    return status;
  }
  stateBeforeSession_ = header_.state;
  // A new index keeps state 2 through its first session: there is nothing to protect yet.
  if (header_.state != kStateNew) header_.state = kStateAdding;
  header_.modified = Now();
  sessionMarked_ = true;
  status = CommitHeader(&header_, false);
  if (status != IX_OK) AbandonSession();
  return status;
}

// Under the writer lock nobody else is adding: a header marked for a session, or bytes beyond
// the end of data, were left by a session whose process ended, and the header still describes
// the last committed index. The mark is dropped and the bytes are cut off.
int32_t IndexManagerT::PrepareSession() {
  if (!IsIndexMode(header_.mode)) return IX_ERR_NOT_INDEXING;
  if (header_.state == kStateAdding) {
    header_.state = header_.segmentCount == 0 ? kStateNew : kStateHoldsData;
  }
  const int32_t finished = FinishInterruptedMerge();
  if (finished != IX_OK) return finished;
  const uint32_t end = EndOfData();
  if (file_->FileSize() > end && !file_->Truncate(end)) return IX_ERR_WRITE;
  return IX_OK;
}

uint32_t IndexManagerT::EndOfData() const {
  return header_.endOfData != 0 ? header_.endOfData : kFirstSegmentOffset;
}

// Whatever a failed append left beyond the end of data is cut off again.
void IndexManagerT::AbandonSession() {
  if (!sessionMarked_) return;
  sessionMarked_ = false;
  header_.state = stateBeforeSession_;
  CommitHeader(&header_, false);
  file_->Truncate(EndOfData());
  ReleaseWriterLock();
}

int32_t IndexManagerT::EndIndexing(const WordKey& word) {
  if (!session_ || !session_->Accepts()) {
    AbandonSession();
    return IX_ERR_NOT_INDEXING;
  }
  const FileHeaderT committed = header_;
  int32_t status = session_->Finish(word);
  if (status != IX_OK) {
    AbandonSession();
    return status;
  }
  const uint32_t records = session_->Records();
  TemporaryFile segment = session_->TakeSegmentFile();
  session_.reset();
  if (!segment) {
    AbandonSession();
    return IX_ERR_GENERAL;
  }
  uint32_t offset = 0;
  status = RoomForRecords(records);
  if (status == IX_OK) status = AppendSegment(segment.get(), &offset);
  if (!segment->Delete() && status == IX_OK) status = IX_ERR_DELETE;
  if (status != IX_OK) {
    header_ = committed;
    AbandonSession();
    return status;
  }
  sessionMarked_ = false;
  ReleaseWriterLock();
  return retrieving_ ? LoadSegmentAt(offset) : IX_OK;
}

// The segment's bytes reach the disk before the header that makes them live, and the header
// after, so a crash at any moment leaves the index as before or as after the append.
int32_t IndexManagerT::AppendSegment(FileClassT* segment, uint32_t* offset) {
  if (!segment->Open(FileClassT::kOpenExisting)) return IX_ERR_FILE_NOT_FOUND;
  SetLargestBuffer(segment, 8192);
  const uint32_t length = segment->FileSize();
  *offset = EndOfData();
  if (length > UINT32_MAX - *offset) return IX_ERR_WRITE;
  if (!file_->Seek(*offset)) return IX_ERR_SEEK;
  if (!file_->CopyToEnd(segment, 0) || !file_->Sync()) return IX_ERR_WRITE;
  if (header_.state == kStateNew) header_.firstSegment = *offset;
  header_.state = kStateHoldsData;
  header_.lastSegment = *offset;
  header_.endOfData = file_->Tell();
  header_.modified = Now();
  header_.segmentCount += 1;
  return CommitHeader(&header_, false);
}

// The header is brought up to date first: another process may have added the first segment
// since the index was opened.
int32_t IndexManagerT::StartRetrieval() {
  if (!open_) return IX_ERR_NOT_LOADED;
  ReadingScope reading(this);
  if (reading.Status() != IX_OK) return reading.Status();
  retrieving_ = true;
  if (!segments_.Empty()) return IX_OK;
  const int32_t status = LoadAllSegments();
  if (status != IX_OK) UnloadSegments();
  return status;
}

int32_t IndexManagerT::LoadAllSegments() {
  std::vector<SegmentPlace> places;
  return SegmentPlaces(&places, &IndexManagerT::LoadSegmentAt);
}

// Segments lie one after another from the first; the last one is the one at f3. Only an
// optimisation cut short between its two header writes leaves the last one apart from the
// others (or, when it is the only one, away from the first segment's place).
int32_t IndexManagerT::SegmentPlaces(std::vector<SegmentPlace>* places, PlaceVisit visit) {
  places->clear();
  if (header_.segmentCount == 0) return IX_ERR_NO_DATA;
  const auto take = [&](uint32_t offset) {
    uint32_t length = 0;
    const int32_t status = SegmentLengthAt(offset, &length);
    if (status != IX_OK) return status;
    places->push_back(SegmentPlace{offset, length});
    return visit != nullptr ? (this->*visit)(offset) : IX_OK;
  };
  uint32_t offset = header_.firstSegment;
  while (places->size() + 1 < header_.segmentCount && offset < header_.lastSegment) {
    const int32_t status = take(offset);
    if (status != IX_OK) return status;
    offset += places->back().length;
  }
  return take(header_.lastSegment);
}

// Records are numbered across segments in 32 bits: a segment whose records would take the
// numbers past 2^32 - 1 is not appended (-4), so that no record number wraps.
int32_t IndexManagerT::RoomForRecords(uint32_t records) {
  if (header_.segmentCount == 0) return IX_OK;
  std::vector<SegmentPlace> places;
  int32_t status = SegmentPlaces(&places);
  uint64_t total = records;
  for (auto it = places.begin(); status == IX_OK && it != places.end(); ++it) {
    SegmentHeaderT segment;
    status = file_->Seek(it->offset) ? segment.Read(file_.get()) : IX_ERR_SEEK;
    total += segment.records;
  }
  if (status != IX_OK) return status;
  return total <= UINT32_MAX ? IX_OK : IX_ERR_WRITE;
}

int32_t IndexManagerT::SegmentLengthAt(uint32_t offset, uint32_t* length) {
  if (!file_->Seek(offset)) return IX_ERR_SEEK;
  SegmentHeaderT header;
  if (header.Read(file_.get()) != IX_OK) return IX_ERR_READ;
  if (header.segmentLength == 0 || header.segmentLength > UINT32_MAX - offset) {
    return IX_ERR_NOT_INDEX;
  }
  *length = header.segmentLength;
  return IX_OK;
}

int32_t IndexManagerT::LoadSegmentAt(uint32_t offset) {
  if (!file_->Seek(offset)) return IX_ERR_SEEK;
  std::unique_ptr<IndexReaderT> reader(new (std::nothrow) IndexReaderT());
  if (!reader) return IX_ERR_MEMORY;
  if (reader->LoadSegment(file_.get()) != IX_OK) return IX_ERR_READ;
  // Records are numbered across segments in 32 bits; a damaged count must not wrap them.
  if (reader->Records() > UINT32_MAX - segments_.RecordTotal()) return IX_ERR_READ;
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

int32_t IndexManagerT::OptimiseIndex(int32_t count) {
  if (!open_) return IX_ERR_NOT_LOADED;
  if (readOnly_) return IX_ERR_READ_ONLY;
  int32_t status = AcquireWriterLock();
  if (status != IX_OK) return status;
  status = OptimiseLocked(count);
  ReleaseWriterLock();
  return status;
}

int32_t IndexManagerT::OptimiseLocked(int32_t count) {
  int32_t status = FinishInterruptedMerge();
  if (status != IX_OK || header_.segmentCount < 2) return status;
  std::vector<SegmentPlace> places;
  status = SegmentPlaces(&places);
  if (status != IX_OK) return status;
  if (places.size() < 2) return IX_ERR_NOT_INDEX;
  const uint32_t first = count < 2 ? static_cast<uint32_t>(places.size()) - 2 : 0;
  const bool wasRetrieving = retrieving_;
  UnloadSegments();
  return ReloadSegments(wasRetrieving, MergeSegments(places, first));
}

// Segment readers are dropped before segment bytes move, and with them the dictionary pages
// they cached; a retrieval session that was running loads them again from the changed file.
int32_t IndexManagerT::ReloadSegments(bool wasRetrieving, int32_t status) {
  if (!wasRetrieving) return status;
  retrieving_ = true;
  const int32_t reloaded = LoadAllSegments();
  if (reloaded != IX_OK) UnloadSegments();
  return status != IX_OK ? status : reloaded;
}

// The optimiser reads a copy of the segments, so that nothing it does touches the index
// before the merged segment is complete.
int32_t IndexManagerT::MergeSegments(const std::vector<SegmentPlace>& places, uint32_t first) {
  TemporaryFile source;
  int32_t status = CopySegments(first, places[first].offset, &source);
  if (status != IX_OK) return status;
  const uint32_t replaced = static_cast<uint32_t>(places.size()) - first;
  std::unique_ptr<IndexOptomizerT> optimiser(
      new (std::nothrow) IndexOptomizerT(source.get(), kCopiedSegmentsStart, replaced));
  if (!optimiser) return IX_ERR_MEMORY;
  status = optimiser->Open();
  if (status == IX_OK) status = optimiser->Merge();
  if (status != IX_OK) return status;
  // The copy goes before the merged segment takes room in the index.
  source.reset();
  return InstallMergedSegment(optimiser->OutputFile(), places[first].offset, replaced);
}

int32_t IndexManagerT::CopySegments(uint32_t firstIndex, uint32_t from, TemporaryFile* source) {
  *source = NewTemporaryFile();
  if (*source == nullptr) return IX_ERR_MEMORY;
  if (!OpenForWriting(source->get(), kCopyBuffer)) return IX_ERR_OPEN;
  const bool copied = (*source)->WriteU32(firstIndex) &&
                      (*source)->CopyRange(file_.get(), from, header_.endOfData - from);
  return copied ? IX_OK : IX_ERR_WRITE;
}

// The merged segment is first written after the end of data, far enough out that moving it
// to its place later cannot overwrite it, and made live by a header write: the replaced
// segments are then dead space. Only then is it moved to its place and made live there.
// Segment bytes reach the disk before the header that makes them live, and the header after.
int32_t IndexManagerT::InstallMergedSegment(FileClassT* merged, uint32_t place, uint32_t replaced) {
  const uint32_t length = merged->FileSize();
  const uint32_t end = header_.endOfData;
  const uint64_t staging = std::max(uint64_t{end}, uint64_t{place} + length);
  if (length == 0 || staging + length > UINT32_MAX) return IX_ERR_WRITE;
  if (!file_->Seek(static_cast<uint32_t>(staging))) return IX_ERR_SEEK;
  if (!file_->CopyRange(merged, 0, length) || !file_->Sync()) {
    file_->Truncate(end);
    return IX_ERR_WRITE;
  }
  FileHeaderT staged = header_;
  if (place == header_.firstSegment) staged.firstSegment = static_cast<uint32_t>(staging);
  staged.segmentCount -= replaced - 1;
  staged.lastSegment = static_cast<uint32_t>(staging);
  staged.endOfData = static_cast<uint32_t>(staging + length);
  staged.state = kStateHoldsData;
  staged.modified = Now();
  const int32_t status = CommitHeader(&staged, false);
  if (status != IX_OK) {
    // Whatever part of the new header reached the file is written over by the committed one.
    CommitHeader(&header_, false);
    file_->Truncate(end);
    return status;
  }
  header_ = staged;
  return MoveLastSegment(place, length);
}

// A failure leaves the segment live where it was, which the header still says. The copy goes
// over bytes that readers of the older headers still use, so readers wait until the header
// names the new place.
int32_t IndexManagerT::MoveLastSegment(uint32_t place, uint32_t length) {
  const uint32_t from = header_.lastSegment;
  FileHeaderT moved = header_;
  if (moved.firstSegment == from) moved.firstSegment = place;
  moved.lastSegment = place;
  moved.endOfData = place + length;
  moved.modified = Now();
  {
    ReadersShutOut readersShutOut(file_.get());
    if (!readersShutOut.Held()) return IX_ERR_INDEX_LOCKED;
    if (!file_->Seek(place)) return IX_ERR_SEEK;
    if (!file_->CopyRange(file_.get(), from, length) || !file_->Sync()) return IX_ERR_WRITE;
    const int32_t status = StoreHeader(&moved, true);
    if (status != IX_OK) return status;
  }
  header_ = moved;
  return file_->Truncate(header_.endOfData) && file_->Sync() ? IX_OK : IX_ERR_WRITE;
}

// A merged segment left apart from its place by a crash is moved there before anything else
// writes to the index; it was staged clear of its place, which tells it from a damaged file.
int32_t IndexManagerT::FinishInterruptedMerge() {
  if (header_.segmentCount == 0) return IX_OK;
  std::vector<SegmentPlace> places;
  const int32_t status = SegmentPlaces(&places);
  if (status != IX_OK) return status;
  const SegmentPlace last = places.back();
  const uint32_t place = places.size() == 1
                             ? kFirstSegmentOffset
                             : places[places.size() - 2].offset + places[places.size() - 2].length;
  if (place >= last.offset || uint64_t{place} + last.length > last.offset) return IX_OK;
  const bool wasRetrieving = retrieving_;
  UnloadSegments();
  return ReloadSegments(wasRetrieving, MoveLastSegment(place, last.length));
}

}  // namespace tessel
