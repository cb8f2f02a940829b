// FileHeaderT: the 52-byte header of an index file, held in memory as ten 32-bit fields.
// The index manager keeps two of them (the copy it trusts and the other) and writes the
// current one twice after the file magic, so that a write torn in either copy leaves one
// complete copy behind. A copy is complete when its two stamps agree.
#pragma once

#include <cstdint>

namespace tessel {

class FileClassT;

// Index file layout: a reserved area of spaces, the magic, two header copies, then segments.
constexpr uint32_t kHeaderOffset = 4096;
constexpr uint32_t kFileMagic = 0xD8BE8174u;
constexpr uint32_t kHeaderCopySize = 52;
constexpr uint32_t kHeaderBytes = 4 + 2 * kHeaderCopySize;  // the magic and both copies
constexpr uint32_t kFirstSegmentOffset = kHeaderOffset + kHeaderBytes;  // 4204

// Bytes of the reserved area on which the processes sharing an index take advisory locks.
// Every writer (an indexing session, the optimiser, the creation of an index over an old one)
// holds the writer byte exclusively for its whole duration. Readers hold the reader byte
// shared while a call reads segments; whoever writes the header or moves committed bytes
// holds it exclusively meanwhile, so a reader never sees either half done. Both pass the
// turnstile byte on the way to the reader byte.
constexpr uint32_t kWriterLockByte = 0;
constexpr uint32_t kReaderLockByte = 1;
constexpr uint32_t kTurnstileByte = 2;

// Values of the state field.
constexpr uint32_t kStateHoldsData = 1;
constexpr uint32_t kStateNew = 2;
constexpr uint32_t kStateAdding = 3;

struct FileHeaderT {
  uint32_t stamp = 0;         // f0: equal to stampCopy in a completely written copy
  uint32_t segmentCount = 0;  // f1
  uint32_t firstSegment = 0;  // f2: absolute offset, 0 while there is none
  uint32_t lastSegment = 0;   // f3
  uint32_t endOfData = 0;     // f4: where the next segment is appended; 0 before the first
  uint32_t state = 0;         // f5: kStateHoldsData, kStateNew or kStateAdding
  uint32_t mode = 0;          // f6: RECORD_MODE, WORD_MODE or IDF_MODE
  uint32_t created = 0;       // f7: calendar seconds
  uint32_t modified = 0;      // f8: last start or end of a session or optimisation
  uint32_t stampCopy = 0;     // f9

  bool IsComplete() const { return stamp == stampCopy; }

  // Reads one copy at the file's position; 1/0.
  int Read(FileClassT* file);
  // Takes the fields from the kHeaderCopySize bytes of one copy.
  void Parse(const uint8_t* bytes);
  // Writes this copy at the file's position; 1/0.
  int Write(FileClassT* file) const;
};

// The big-endian magic at bytes.
uint32_t FileMagicAt(const uint8_t* bytes);

}  // namespace tessel
