// IndexManagerT: the object behind a manager handle. It owns one index file at a time, keeps
// its header (which tells where the segments lie and whether a session is adding one), and
// during retrieval owns one IndexReaderT per segment, numbering records continuously across
// them. Every manager-level export arrives here; results are status codes (0 or negative).
//
// Several processes may share an index. Writers (a session from its start to its end, the
// optimiser, the creation of an index over an old one) take the file's writer lock and read
// the header again under it; a second writer gets -14. Readers work between BeginReading and
// EndReading: the header is checked against the file first and the segments are loaded again
// when another process changed it, and no process moves committed bytes meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/file_header.h"
#include "api/handle_tag.h"
#include "retrieval/segment_set.h"
#include "storage/temporary_file.h"
#include "tessel32.h"

namespace tessel {

class FileClassT;
class IndexerT;

class IndexManagerT {
 public:
  using ClockFn = uint32_t (*)();

  IndexManagerT();
  ~IndexManagerT();
  IndexManagerT(const IndexManagerT&) = delete;
  IndexManagerT& operator=(const IndexManagerT&) = delete;

  // Replaces the calendar clock; construction time is taken again from the new clock.
  void SetClock(ClockFn clock);

  // Creates (or replaces) an empty index file of the given mode; the manager's own state and
  // any open index are left alone. -11 when the name cannot be opened as a regular file (or
  // is a symbolic link), -14 while another process writes the index there.
  int32_t CreateIndex(const char* fileName, int32_t mode);
  int32_t OpenIndex(const char* fileName);
  int32_t CloseIndex();

  // Starts an indexing session over the caller's buffers, marking the header for it. Null
  // with the status on failure: -20 (a buffer of fewer than 8 bytes), -2 (read-only), -14
  // (another session or the optimiser is writing the index), -17 (no index open), -34 (mode
  // other than 1-3), -4, or the session's own failure.
  IndexerT* StartIndexing(void* buffer1, int32_t size1, void* buffer2, int32_t size2,
                          void* buffer3, int32_t size3, int32_t* status);
  // Finishes the running session and appends its segment to the index. A session that fails
  // to finish is kept (its handle stays the caller's) but takes no more words.
  int32_t EndIndexing(const WordKey& word);
  // The session behind handle, when it is this manager's running session.
  IndexerT* Session(void* handle) const {
    return session_ != nullptr && handle == session_.get() ? session_.get() : nullptr;
  }
  int32_t StartRetrieval();
  int32_t EndRetrieval();
  // Merges segments into one: all of them for a count of 2 or more, the last two otherwise.
  // At every moment the file holds an index that answers as before or as after the merge; a
  // retrieval session that runs sees the merged index afterwards. 0 (also with fewer than two
  // segments, when nothing happens), -17 (no index open), -2 (read-only), -14 (a session is
  // writing the index) or the failure of the merge, which leaves the index as last committed.
  int32_t OptimiseIndex(int32_t count);

  // Brackets a call that reads the index: takes the reader lock shared, waiting while another
  // process moves committed bytes, and brings the header and the loaded segments up to date
  // with the file. 0, or the failure of reading the changed index again (the segments are
  // then unloaded). EndReading must follow either way.
  int32_t BeginReading();
  void EndReading();

  // BeginReading and EndReading over a scope.
  class ReadingScope {
   public:
    explicit ReadingScope(IndexManagerT* manager)
        : manager_(manager), status_(manager->BeginReading()) {}
    ~ReadingScope() { manager_->EndReading(); }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;
    int32_t Status() const { return status_; }

   private:
    IndexManagerT* manager_;
    int32_t status_;
  };

  uint32_t RecordTotal() const { return segments_.RecordTotal(); }
  // The loaded segments; empty outside a retrieval session.
  SegmentSetT* Segments() { return &segments_; }
  bool IsOpen() const { return open_; }
  bool IsRetrieving() const { return retrieving_; }
  const FileHeaderT& Header() const { return header_; }

 private:
  using HeaderBytes = std::array<uint8_t, kHeaderBytes>;

  int32_t MarkHeaderForSession();
  int32_t PrepareSession();
  uint32_t EndOfData() const;
  int32_t AcquireWriterLock();
  void ReleaseWriterLock();
  int32_t RefreshHeader();
  // Gives the header back the state it had before the session, so that a session that failed
  // leaves the index as last committed and not locked; nothing when the header carries no
  // mark of a session.
  void AbandonSession();
  int32_t AppendSegment(FileClassT* segment, uint32_t* offset);
  int32_t LoadSegmentAt(uint32_t offset);
  int32_t ReadFileHeader();
  // Writes the magic and the current header twice at the header offset; 1/0.
  int WriteFileHeader(FileClassT* file, FileHeaderT* header, bool bytesMoved);
  // Writes the header to the index, readers shut out meanwhile, and puts it on the disk.
  int32_t CommitHeader(FileHeaderT* header, bool bytesMoved);
  // The same for a caller that has shut readers out itself.
  int32_t StoreHeader(FileHeaderT* header, bool bytesMoved);
  int32_t OptimiseLocked(int32_t count);
  uint32_t Now() const;
  int32_t LoadAllSegments();
  void UnloadSegments();

  struct SegmentPlace {
    uint32_t offset;
    uint32_t length;
  };
  // Called with the offset of each segment as soon as its place is found: 0, or a failure,
  // which ends the walk.
  using PlaceVisit = int32_t (IndexManagerT::*)(uint32_t offset);
  // Where the segments lie, in file order. visit, when given, sees each segment while its
  // header is still in the stream's buffer.
  int32_t SegmentPlaces(std::vector<SegmentPlace>* places, PlaceVisit visit = nullptr);
  int32_t SegmentLengthAt(uint32_t offset, uint32_t* length);
  int32_t RoomForRecords(uint32_t records);
  int32_t MergeSegments(const std::vector<SegmentPlace>& places, uint32_t first);
  // A temporary copy of the index from offset from to the end of data, after the number of
  // the first segment it holds.
  int32_t CopySegments(uint32_t firstIndex, uint32_t from, TemporaryFile* source);
  // Makes merged the segment at place, in the stead of the replaced segments from there to
  // the end of data.
  int32_t InstallMergedSegment(FileClassT* merged, uint32_t place, uint32_t replaced);
  // Moves the last segment, of length bytes, to place and makes it live there; the bytes
  // after it are cut off.
  int32_t MoveLastSegment(uint32_t place, uint32_t length);
  int32_t FinishInterruptedMerge();
  // Loads the segments again when a retrieval session was running; status, or the failure
  // of the load when status is 0.
  int32_t ReloadSegments(bool wasRetrieving, int32_t status);

  HandleTag handle_;  // first, so that the tag sits where ixDestroyIndexManager looks for it
  ClockFn clock_;
  uint32_t constructionTime_;
  std::unique_ptr<FileClassT> file_;
  FileHeaderT header_;
  bool readOnly_ = false;
  bool open_ = false;
  bool retrieving_ = false;
  // The writer lock is held; the reader lock is held shared for a reading call.
  bool writing_ = false;
  bool readingLock_ = false;
  // The header bytes as this manager last read or wrote them.
  HeaderBytes diskHeader_{};
  uint32_t stateBeforeSession_ = 0;
  // The header is marked for the session, from its start until its segment is committed or
  // the session is abandoned.
  bool sessionMarked_ = false;
  std::unique_ptr<IndexerT> session_;
  SegmentSetT segments_;
};

}  // namespace tessel
