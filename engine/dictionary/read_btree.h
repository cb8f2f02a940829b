// ReadBTreeT: reads one segment's dictionary B-tree, as the B-tree writer lays it out, and
// moves a BTreeCursorT over its keys: exact-or-next search, one step forward or back, and
// positioning on the n-th key through the per-leaf entry counts. The root page stays in
// memory; every other page comes from the index file's shared page cache, to whose limit the
// reader adds its page budget while attached.
//
// Owned by the segment reader, one per segment: Attach when the segment header is read,
// LoadRoot at the first lookup, then any of the cursor operations. Owns the root page and the
// count view; the index file is not owned and must outlive the reader. Attach leaves the file
// just after the dictionary header; the other operations read pages and may move it. The
// cursor operations hold the page cache's lock while they read its pages, so that the readers
// of several segments may run on several threads while the file is shared for reading.
//
// A dictionary without keys is a valid one on which every operation finds no key. A damaged
// dictionary makes the operation that meets the damage answer 0: every page number, length
// and count read from the file is checked before it is used. An operation that answers 0
// leaves the cursor as it was.
#pragma once

#include <cstdint>
#include <memory>

#include "dictionary/btree_cursor.h"

namespace tessel {

class FileClassT;
struct DictionaryHeaderT;

class ReadBTreeT {
 public:
  static constexpr int kFailed = 0;
  static constexpr int kMoved = 1;
  static constexpr int kNotFound = 6;
  static constexpr int kFound = 7;
  static constexpr int kNoNext = 8;
  static constexpr int kNoPrevious = 9;

  // pageBudget: the pages this reader adds to the file's page cache while attached.
  explicit ReadBTreeT(uint32_t pageBudget);
  // Evicts as many pages from the file's cache as the budget and takes the budget back off
  // its limit.
  ~ReadBTreeT();
  ReadBTreeT(const ReadBTreeT&) = delete;
  ReadBTreeT& operator=(const ReadBTreeT&) = delete;

  // Reads the dictionary header at the file's position and checks that it describes a tree
  // that fits in the file; raises the file's page limit by the budget. 1/0; 0 also when the
  // reader is attached already.
  int Attach(FileClassT* file);
  // Reads the root page into memory; 1 at once when it is loaded already or there is none.
  // 1/0.
  int LoadRoot();
  bool RootLoaded() const { return rootLoaded_; }

  // Positions the cursor on key (a length byte and the bytes) and answers kFound, or on the
  // smallest key after it and answers kNotFound; past the last key the cursor is on no key
  // (Place::kAfterLast) and the answer is kNotFound too. kFailed before LoadRoot.
  int Search(BTreeCursorT* cursor, const uint8_t* key);
  // kMoved to the next key; kNoNext, cursor unchanged, after the last key.
  int StepForward(BTreeCursorT* cursor);
  // kMoved to the previous key; kNoPrevious, cursor unchanged, at the first key.
  int StepBack(BTreeCursorT* cursor);
  // Positions the cursor on the key with the given ordinal (1 = the first key). kMoved, or
  // kFailed when there is no such key or the dictionary cannot be read. Increasing ordinals
  // read each leaf page's count once; a smaller one rescans the counts from the start.
  int SeekOrdinal(BTreeCursorT* cursor, uint32_t ordinal);

 private:
  bool Attached() const { return file_ != nullptr; }
  // Takes the header's geometry; 0 when it could not describe a tree the writer made.
  int TakeGeometry(const DictionaryHeaderT& header, uint32_t headerPosition);
  // The bytes of a page: the root block or a page of the file's cache; null on failure.
  const uint8_t* Page(uint32_t number);
  // Follows index entries from the root down to the leaf page that key belongs to.
  int Descend(const uint8_t* key, uint32_t* leaf);
  // Puts the cursor on the first key of a leaf page.
  int MoveToPage(BTreeCursorT* cursor, uint32_t number);
  // Puts the cursor on the first key of its leaf page that is not smaller than key, or after
  // the page's keys when there is none.
  int SearchLeaf(BTreeCursorT* cursor, const uint8_t* key);
  int OpenCountView();
  int RestartCountScan();
  // Reads entry counts until the ordinal's leaf page is reached; 0 when it never is.
  int ScanCountsTo(uint32_t ordinal);

  const uint32_t pageBudget_;
  FileClassT* file_ = nullptr;  // the index file; not owned
  std::unique_ptr<uint8_t[]> root_;
  bool rootLoaded_ = false;
  std::unique_ptr<FileClassT> countView_;
  uint32_t pagesPosition_ = 0;   // absolute position of page 0
  uint32_t countsPosition_ = 0;  // absolute position of the entry-count table
  uint32_t leafPages_ = 0;
  uint32_t rootPage_ = 0;
  uint32_t pageSize_ = 0;
  uint32_t levels_ = 0;
  // The count scan: the view's position after the last count read, the entries of all pages
  // read so far, the number of pages read, and the entries of the pages before the last one.
  uint32_t scanPosition_ = 0;
  uint64_t counted_ = 0;
  uint32_t scanPage_ = 0;
  uint64_t before_ = 0;
};

}  // namespace tessel
