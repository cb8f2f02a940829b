// CompressedQueryVectorT: a term vector, which reads one term's posting list of one segment
// straight from its coded form, forward only, through the IndexDecompressorT it owns (and with
// it the view of the index file a list in the posting area is read through). Segment readers
// make one per term of a query; it cannot be rewound, a new one is made instead.
#pragma once

#include <cstdint>
#include <memory>

#include "retrieval/index_decompressor.h"
#include "retrieval/query_vector_base.h"
#include "retrieval/term_info.h"

namespace tessel {

class FileClassT;

class CompressedQueryVectorT final : public QueryVectorBaseT {
 public:
  // A vector over the list info describes, read from indexFile, on its first hit (a term with
  // no records stays on record 0). Null with status -1 when memory cannot be obtained, -37
  // when the list cannot be attached, or the decoder's status (-3, -35) when the first hit
  // cannot be decoded; status 0 otherwise.
  static std::unique_ptr<CompressedQueryVectorT> Create(FileClassT* indexFile,
                                                        const TermInfoT& info, int32_t* status);

  int32_t Next() override;
  // Record lists move on by at least one entry and, when no entry reaches the target record,
  // stop on the last entry with 0; word lists stay on a current hit at or after the target.
  int32_t SkipTo(uint32_t record, uint32_t word) override;
  // 0 and nothing else: the list is read once.
  int32_t Rewind() override;

  const TermInfoT& TermInfo() const { return info_; }

 private:
  CompressedQueryVectorT();

  // Takes the counts of info and attaches the decoder to its list: 0, or -37.
  int32_t Initialise(FileClassT* indexFile, const TermInfoT& info);
  // The cursor status of a decoder result.
  static int32_t CursorStatus(int32_t decoded);

  TermInfoT info_;
  IndexDecompressorT decompressor_;
};

}  // namespace tessel
