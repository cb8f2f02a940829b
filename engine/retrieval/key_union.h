// KeyUnionT: the union of the posting lists of many keys of one segment, the hits of a wildcard
// term. The keys' list infos are gathered while the dictionary is walked; then the lists are
// decoded one after the other, in key order, with one decoder for all of them, into packed
// entries that grow as they come (the dictionary's counts are not trusted to size them),
// sorted once by radix (linear in the entries) and appended to one result vector. Memory grows
// with the entries, 16 bytes each while sorting, and not with the number of keys beyond a list
// info each; it is charged to the query's memory budget. The wildcard evaluation of a segment query makes one per wildcard
// term and drops it once the result is taken.
//
// The result is the one a merge of the keys' term vectors gives: ascending, each position once;
// in record-level lists a record that several keys hold keeps the weight of the first of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "retrieval/index_decompressor.h"
#include "retrieval/query_memory_budget.h"
#include "retrieval/term_info.h"

namespace tessel {

class IndexReaderT;
class UncompressedQueryVectorT;

class KeyUnionT {
 public:
  // A union over lists of the segment's index mode.
  explicit KeyUnionT(uint32_t mode);
  ~KeyUnionT();
  KeyUnionT(const KeyUnionT&) = delete;
  KeyUnionT& operator=(const KeyUnionT&) = delete;

  // Adds the list of the key info describes, copying the list's bytes when they lie inside
  // the dictionary entry: 0, or -1 when memory cannot be obtained or would pass the budget.
  int32_t AddKey(const TermInfoT& info);
  // The result vector of the keys added, decoded through reader, the segment's reader, not
  // rewound; null with the status (-1, -37, the decoder's -3 or -35, or an error of appending)
  // when it cannot be made.
  std::unique_ptr<UncompressedQueryVectorT> TakeResult(IndexReaderT* reader, int32_t* status);

 private:
  // Decodes every list added into entries_.
  int32_t Decode(IndexReaderT* reader);
  // Decodes every entry of the list the decoder is attached to.
  int32_t DecodeList();
  // Room for more entries: 0, or -1.
  int32_t MakeRoom();
  // Sorts entries_ stably by its bits from lowBit up.
  int32_t Sort(uint32_t lowBit);
  // Appends entries_ to result, each position or record once.
  int32_t Deliver(UncompressedQueryVectorT* result) const;

  const bool wordLevel_;
  std::vector<TermInfoT> keys_;
  // The bytes of the lists inside their entries, one after another, in the order of keys_.
  std::vector<uint8_t> inlineBytes_;
  IndexDecompressorT decompressor_;
  // record << 32 | word in word lists, record << 32 | weight in record lists.
  std::vector<uint64_t> entries_;
  uint64_t largest_ = 0;
  QueryMemoryBudgetT::Charges charges_;
};

}  // namespace tessel
