// Indexing a text file through the exported functions, as the reader application does:
// ixCreateIndex, ixOpenIndex, ixStartIndexingSession with the caller's three buffers, one
// ixIndexWord per lower-cased word and one ixIncrementRecord per paragraph break,
// ixEndIndexingSession (merge, encoding and the append of the segment to the index file) and
// ixCloseIndex; or several sessions one after another, one segment each. Used by the
// benchmarks: to measure that whole road and to build the indexes that are decoded and
// queried.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tessel {

class BenchWorkspace;

// Sizes of the three session buffers, in the order they are passed.
using BufferSizes = std::array<int32_t, 3>;

// What the reader application passes.
constexpr BufferSizes kReaderBuffers = {60000, 60000, 60000};

// The three buffers of one session, owned for its whole life.
struct SessionBuffers {
  explicit SessionBuffers(const BufferSizes& sizes) {
    for (size_t i = 0; i < data.size(); ++i) data[i].reset(new unsigned char[sizes[i]]);
  }

  std::array<std::unique_ptr<unsigned char[]>, 3> data;
};

// Creates the index at indexPath in mode (replacing a file that is there) and indexes the
// text at textPath into the given number of segments, one session each, with buffers of the
// given sizes obtained here; the sessions take equal shares of the records, in order. 0, or
// the first failure status of the engine (or -3 when the text cannot be read).
int32_t IndexThroughExports(const std::string& textPath, const std::string& indexPath,
                            int32_t mode, const BufferSizes& sizes, uint32_t segments = 1);

// Makes sure the workspace holds the index of its text in mode with the given number of
// segments: reused when an earlier run left it there, built through the exports with the
// reader application's buffers otherwise. Prints a line saying which. 0, or the failure's
// status.
int32_t EnsureIndex(const BenchWorkspace& workspace, int32_t mode, uint32_t segments = 1);

}  // namespace tessel
