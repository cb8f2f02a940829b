// DictionaryHeaderT: the 36-byte header of a segment's dictionary B-tree, stored inside the
// segment header. Written by the B-tree writer once the tree is finished, read by the
// dictionary reader when a segment is loaded.
#pragma once

#include <cstdint>

namespace tessel {

class FileClassT;

constexpr uint32_t kDictionaryMagic = 96969696u;  // 0x05C7A3E0
constexpr uint32_t kDictionaryHeaderSize = 36;

struct DictionaryHeaderT {
  uint32_t magic = kDictionaryMagic;
  uint32_t pagesOffset = 0;   // position of page 0 minus the position of this header
  uint32_t countsOffset = 0;  // position of the entry-count table minus that of page 0
  uint32_t rootPage = 0;
  uint32_t leafPages = 0;
  uint32_t pageSize = 0;
  uint32_t levels = 0;  // index levels above the leaves; 0 for a single leaf page

  // Reads the header at the file's position; 1/0. The magic is not checked here.
  int Read(FileClassT* file);
  // Writes the header at the file's position; 1/0.
  int Write(FileClassT* file) const;
};

}  // namespace tessel
