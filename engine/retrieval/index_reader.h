// IndexReaderT: the reader of one segment of an index file during a retrieval session. It
// reads the segment header, looks terms up in the segment's dictionary and steps through its
// keys, decodes a key's entry value into a TermInfoT, and makes term vectors that walk the
// key's posting list. As a DictionaryFunctionsT it offers the segment's keys to wildcard
// enumeration.
//
// The index manager creates one per segment when retrieval starts (or when a segment is
// appended while retrieval runs) and destroys them all when retrieval ends. Owns its
// dictionary reader and cursor, and the group tables of the long word lists its term vectors
// walked with skips (at most 8 MiB together); the index file is the manager's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "dictionary/btree_cursor.h"
#include "dictionary/dictionary_functions.h"
#include "dictionary/read_btree.h"
#include "retrieval/segment_header.h"
#include "retrieval/term_info.h"
#include "retrieval/word_group_table.h"

namespace tessel {

class CompressedQueryVectorT;
class FileClassT;
class IndexDecompressorT;

class IndexReaderT : public DictionaryFunctionsT {
 public:
  IndexReaderT();
  ~IndexReaderT() override;
  IndexReaderT(const IndexReaderT&) = delete;
  IndexReaderT& operator=(const IndexReaderT&) = delete;

  // Reads the segment header at the file's position and attaches the dictionary: 0, -13
  // (not a segment, or a header that cannot describe one) or -3 (short read).
  int32_t LoadSegment(FileClassT* file);

  uint32_t Records() const { return header_.records; }
  uint32_t SegmentLength() const { return header_.segmentLength; }
  uint32_t Mode() const { return header_.mode; }
  const SegmentHeaderT& Header() const { return header_; }

  // Looks key (a length byte and the bytes) up. *found is 1 with the key's counts when the
  // segment holds it; otherwise 0, and the reader stands on the next greater key, when
  // there is one. Status 0, or -37 when the dictionary cannot be read, -3 when an entry
  // cannot be decoded.
  int32_t FindTerm(const uint8_t* key, int32_t* found, uint32_t* records, uint32_t* hits);
  // The key the reader stands on, copied out as a length byte and the bytes, with its
  // counts; -15 when it stands on none.
  int32_t CurrentTerm(uint8_t* key, uint32_t* records, uint32_t* hits);
  // One key forward or back, then as CurrentTerm; -16 past either end (the reader stays).
  int32_t NextTerm(uint8_t* key, uint32_t* records, uint32_t* hits);
  int32_t PreviousTerm(uint8_t* key, uint32_t* records, uint32_t* hits);
  // Positions the reader on the key with the given ordinal (1 = first): 3 positioned, 4 no
  // such key, 0 failure.
  int TermAtPosition(uint8_t* key, uint32_t ordinal);

  // How a term vector will be walked: from its first hit to its last one by one, or with
  // skips over hits.
  enum class Walk { kInOrder, kSkipping };
  // A term vector over the current key's posting list, on its first hit; null with the
  // status when it cannot be made. The skipping vectors of a long word list share the list's
  // group table, kept until the reader is destroyed; a vector walked in order goes without:
  // noting the groups would cost its walk more than a later walk in order could gain.
  std::unique_ptr<CompressedQueryVectorT> MakeTermVector(int32_t* status,
                                                         Walk walk = Walk::kSkipping);
  // The group tables the reader holds.
  size_t GroupTables() const { return groupTables_.size(); }
  const TermInfoT& CurrentTermInfo() const { return term_; }
  // Attaches decompressor to the posting list of this segment that info describes: 0, or -37
  // when the list cannot be attached.
  int32_t AttachDecompressor(const TermInfoT& info, IndexDecompressorT* decompressor);

  // Readies the index file for the readers of several segments working on several threads at
  // once, each on its own segment, or ends that: 0, or -1 when it cannot be readied.
  // REQUIRES: no reader works meanwhile.
  int32_t ShareFile(bool shared);

  // Key operations for wildcard enumeration: keys as bytes without a length byte.
  void FindKey(const uint8_t* key, uint32_t length, int32_t* status) override;
  void CurrentKey(uint8_t* key, uint32_t* length, int32_t* status) override;
  void NextKey(uint8_t* key, uint32_t* length, int32_t* status) override;
  void PreviousKey(uint8_t* key, uint32_t* length, int32_t* status) override;

 private:
  // Checks that the header describes a segment whose blocks lie inside it.
  bool HeaderIsSound() const;
  int32_t OpenDictionary();
  // Decodes the entry the cursor is on into term_: 0, or -3.
  int32_t DecodeCurrent();
  int32_t CopyCurrent(uint8_t* key, uint32_t* records, uint32_t* hits) const;
  // Turns the answer of a cursor step into a status, decoding the new entry when it moved.
  int32_t AfterStep(int answer, int endAnswer, uint8_t* key, uint32_t* records,
                    uint32_t* hits);
  void CopyKeyOut(uint8_t* key, uint32_t* length, int32_t* status, int32_t stepStatus) const;
  // The group table of the list info describes, made at its first use; null for lists that
  // need none (inline, record-level or short) or when it cannot be made.
  WordGroupTableT* GroupTableFor(const TermInfoT& info);
  // Whether the segment cannot hold key, the reader standing on the smallest key after it
  // already: key lies in the gap below the cursor.
  bool InGap(const uint8_t* key) const;
  // The gap below the cursor starts at key, itself a key of the segment when held.
  void NoteGap(const uint8_t* key, bool held);

  // Word lists of fewer entries are read without a group table.
  static constexpr uint32_t kTabledEntries = 256;
  // What the group tables of one segment may take together.
  static constexpr uint64_t kGroupTableBytes = uint64_t{8} << 20;

  FileClassT* file_ = nullptr;
  uint32_t segmentStart_ = 0;
  SegmentHeaderT header_;
  ReadBTreeT dictionary_;
  BTreeCursorT cursor_;
  bool dictionaryOpen_ = false;
  bool termValid_ = false;
  TermInfoT term_;
  // What the reader knows of the keys before its cursor, so that the lookups of key browsing
  // over several segments need not search again: no key of the segment lies after below and
  // before the cursor's key (after below at all, when the cursor went past the last key).
  struct Gap {
    bool known = false;
    bool belowHeld = false;  // below is a key of the segment
    uint8_t below[256];
  };
  Gap gap_;
  WordGroupTableT::Budget groupTableBudget_{kGroupTableBytes};
  // By the list's offset in the file and its entry count.
  std::map<uint64_t, std::unique_ptr<WordGroupTableT>> groupTables_;
};

}  // namespace tessel
