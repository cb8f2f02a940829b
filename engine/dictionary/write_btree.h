// WriteBTreeT: builds a segment's dictionary, a B-tree of fixed-size pages with
// prefix-compressed keys, bottom-up in one pass over keys that arrive in strictly increasing
// key order. Leaf pages collect in a temporary page file; Finish builds the index levels above
// them and appends the per-leaf entry counts; CopyToOutput moves the whole tree into the
// segment file and WriteHeader fills in the 36-byte dictionary header reserved for it.
//
// Owned by the segment encoder (and the optimiser), which calls, per dictionary: Init,
// AddKey for every key (FlushLeafPage and one retry when it answers kPageFull), Finish,
// ReleaseBuffers, then WriteHeaderPlaceholder, CopyToOutput and WriteHeader while it writes
// the segment. Owns its buffers and its three temporary files (page file, counts file, level
// file); whatever temporary file it still holds is removed when it is destroyed.
//
// Page layout (byte 0 of every page is its separator length S; entries from offset 1; the
// rest of the page is zero):
//   leaf, first entry:   key length, key bytes, value length, value bytes
//   leaf, later entry:   key length, shared length P, key bytes from P on, value length, value
//   index, first entry:  key length, key bytes, child page number (u32 little-endian)
//   index, later entry:  separator length, P, separator bytes from P on, child page number
// A leaf page's S is min(1 + common prefix of its first key with the last key of the page
// before it, its first key's length); an index page's S is 0 on the first page of a level and
// the S of its first child otherwise. Separators are child first keys cut to the child's S.
#pragma once

#include <cstdint>
#include <memory>

#include "dictionary/dictionary_header.h"
#include "storage/temporary_file.h"

namespace tessel {

class FileClassT;

class WriteBTreeT {
 public:
  static constexpr int kAdded = 1;
  static constexpr int kPageFull = 3;
  // The root number of a dictionary without keys: it has no page at all.
  static constexpr uint32_t kNoRoot = 0xFFFFFFFFu;

  WriteBTreeT() = default;
  ~WriteBTreeT() = default;
  WriteBTreeT(const WriteBTreeT&) = delete;
  WriteBTreeT& operator=(const WriteBTreeT&) = delete;
  // Moving away a writer removes the temporary files of the one it replaces.
  WriteBTreeT(WriteBTreeT&&) = default;
  WriteBTreeT& operator=(WriteBTreeT&&) = default;

  // Starts an empty dictionary of pages of pageSize bytes, dropping anything a previous
  // dictionary left: obtains the leaf page and creates the page and counts files. 1/0.
  int Init(uint32_t pageSize);
  // Adds key (a length byte and the bytes) with its value of valueLength bytes (at most 255).
  // kAdded, kPageFull when the current leaf page has no room (nothing changes), 0 on failure:
  // before Init, a key not above the previous one, or an entry no page can ever hold.
  int AddKey(const uint8_t* key, const uint8_t* value, uint32_t valueLength);
  // Writes the current leaf page, which must hold an entry, and its entry count; the next
  // key starts a new page. 1/0.
  int FlushLeafPage();
  // Writes the last leaf page, builds the index levels until one page, the root, remains,
  // and appends the entry-count table to the page file. 1/0.
  int Finish();
  // Frees the page buffer once the tree is finished.
  void ReleaseBuffers();

  // Remembers output and its position and writes the header's 36 bytes there as zeros. 1/0.
  int WriteHeaderPlaceholder(FileClassT* output);
  // Copies the finished tree (pages, then the entry-count table) to the output file's
  // position and removes the temporary files. 1/0.
  int CopyToOutput();
  // Writes the final header over the placeholder. 1/0.
  int WriteHeader();

  // Bytes still free in the current leaf page.
  uint32_t FreeBytes() const { return freeBytes_; }
  uint32_t LeafPages() const { return leafPages_; }
  uint32_t Levels() const { return levels_; }
  uint32_t Root() const { return root_; }
  uint32_t PageSize() const { return pageSize_; }
  // The header as WriteHeader writes it.
  DictionaryHeaderT Header() const;

 private:
  // Writes key (a length byte and bytes) and its value after the leaf page's last entry;
  // a page's first entry, at offset 1, has no shared length and holds the whole key.
  void PutLeafEntry(const uint8_t* key, uint32_t shared, const uint8_t* value,
                    uint32_t valueLength, bool first);
  // Indexes the count pages starting at page first into a new level of index pages.
  int BuildLevel(uint32_t first, uint32_t count);
  // Adds the entry of child page number to the index page, writing the page out first when
  // the entry does not fit.
  int AddChild(uint32_t number, const uint8_t* child);
  // 1 when the child's entry was put into the index page, 0 when it does not fit.
  int PutChild(uint32_t number, const uint8_t* child);
  int WriteIndexPage();

  uint32_t pageSize_ = 0;
  std::unique_ptr<uint8_t[]> leafPage_;   // also receives child pages while levels are built
  std::unique_ptr<uint8_t[]> indexPage_;  // only while index levels are built
  uint32_t freeBytes_ = 0;
  uint32_t leafOffset_ = 0;  // end of the used bytes of the leaf page
  uint32_t leafEntries_ = 0;
  uint32_t keysAdded_ = 0;
  // The previous key (length byte and bytes), carried across leaf pages; empty at first.
  uint8_t previousKey_[256] = {};
  uint32_t indexOffset_ = 0;  // end of the used bytes of the index page
  bool levelStarted_ = false;  // the level being built has its first entry
  // The key the index page's last entry stores (length byte and bytes).
  uint8_t storedKey_[256] = {};
  uint32_t pagesWrittenInLevel_ = 0;
  uint32_t leafPages_ = 0;
  uint32_t pages_ = 0;
  uint32_t levels_ = 0;
  uint32_t root_ = kNoRoot;
  uint32_t countsOffset_ = 0;  // position of the entry-count table in the page file
  TemporaryFile pageFile_;
  TemporaryFile countsFile_;
  TemporaryFile levelFile_;
  FileClassT* output_ = nullptr;  // the segment file; not owned
  uint32_t headerPosition_ = 0;
  uint32_t pagesPosition_ = 0;
};

}  // namespace tessel
