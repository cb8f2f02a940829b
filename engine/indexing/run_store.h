// MFileT: the run store of an indexing session, a pair of temporary files. The data file holds
// sorted runs back to back; the directory file holds one 28-byte entry per run after a 48-byte
// reserved head. The word table writes the session's runs into one store, the merge reads them
// back and writes each pass into a new store, and the segment encoder takes the data file of
// the last one. Owns both files and deletes from disk those it still holds when destroyed.
//
// Runs are written through a block of the store's own (dataBufferBytes) that goes to the data
// file whenever it fills and at the end of every run, so that a failed write is reported by
// the run it belongs to at the latest. A store opened on a pipe (RunPipeT) sends its blocks
// there instead and keeps no file: the merge's last pass writes so to the segment encoder.
// A store whose runs are read while it is still written (ShareRuns) hands every run and its
// directory entry to the operating system as the run ends, so that another file object can
// read them. A store can also hand the runs written so far over in a store of their own
// (SplitOff) and go on in new files, so that they can be merged and deleted while it grows.
// Run files never leave the machine; their integers are
// little-endian. A run is a sequence of
// word entries in ascending key order, each: key length byte, key bytes, occurrences (u32),
// posting data length in bytes (u32), posting count (u32), then the postings as
// RunPostingCodecT writes them: record numbers, and in WORD_MODE word positions or in IDF_MODE
// frequencies, as varints.
#pragma once

#include <cstdint>
#include <memory>

namespace tessel {

class FileClassT;
class RunPipeT;

inline void StoreLittleEndian16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreLittleEndian32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t LoadLittleEndian32(const uint8_t* in) {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

// The three counts that follow a key in a run.
struct RunEntryHeader {
  static constexpr uint32_t kBytes = 12;

  uint32_t occurrences = 0;  // every occurrence, repeats within a record included
  uint32_t dataLength = 0;   // bytes of postings that follow
  uint32_t postings = 0;

  void Encode(uint8_t* out) const;
  static RunEntryHeader Decode(const uint8_t* in);
};

struct RunDirectoryEntry {
  uint32_t start = 0;   // offset of the run in the data file
  uint32_t length = 0;  // bytes
  uint32_t words = 0;   // entries in the run
  uint32_t tags[4] = {0, 0, 0, 0};
};

class MFileT {
 public:
  static constexpr uint32_t kDirectoryStart = 48;
  static constexpr uint32_t kDirectoryEntryBytes = 28;

  // Two temporary file objects; nothing is created on disk before OpenForWriting.
  MFileT();
  ~MFileT();
  MFileT(const MFileT&) = delete;
  MFileT& operator=(const MFileT&) = delete;

  // 1 when both file objects were obtained.
  int IsValid() const;

  // Creates both files and a write block of dataBufferBytes (without one, each piece goes to
  // the file as it comes), and starts the first run; 1/0.
  int OpenForWriting(uint32_t dataBufferBytes);
  // Sends the runs written to pipe, through a write block of dataBufferBytes, instead of the
  // files, which are not created; no directory is kept. 1/0.
  int OpenForPipe(RunPipeT* pipe, uint32_t dataBufferBytes);
  // Reopens both existing files for reading the runs written; 1/0.
  int OpenForReading(uint32_t dataBufferBytes);

  // key: a length byte followed by that many bytes. Counts a word of the run being written.
  int WriteKey(const uint8_t* key);
  int WriteEntryHeader(const RunEntryHeader& header);
  int WritePostings(const void* bytes, uint32_t length);
  // Ends the run being written with its directory entry and starts the next one; 1/0.
  int EndRun(const uint32_t tags[4]);
  // From now on the runs written, and those before, can be read by other file objects of the
  // files as soon as EndRun has answered; 1/0.
  int ShareRuns();
  // The runs written so far leave in a store of their own, its files closed, that deletes
  // them when destroyed; this one goes on in two new files from run 0 with its write block.
  // Null when the new files cannot be had: this store is then closed and writes no more.
  std::unique_ptr<MFileT> SplitOff();
  // The extent of the run ended last (start, length, words; no tags).
  const RunDirectoryEntry& LastRun() const { return lastRun_; }

  uint32_t RunCount() const { return runs_; }
  // Reads directory entry index into CurrentEntry(); 1/0.
  int ReadDirectoryEntry(uint32_t index);
  const RunDirectoryEntry& CurrentEntry() const { return entry_; }

  // Closes both files; 1/0.
  int Close();
  // Closes and deletes the directory file; 1 if it was removed.
  int ReleaseDirectory();
  // The data file, closed, leaves the store, which no longer deletes it; null when it cannot
  // be closed (the store keeps and deletes it).
  std::unique_ptr<FileClassT> TakeDataFile();

  // Null once released or taken.
  FileClassT* DataFile() { return data_.get(); }
  FileClassT* DirectoryFile() { return directory_.get(); }

 private:
  int CreateFiles();
  int Append(const void* bytes, uint32_t length);
  int FlushBlock();
  int Emit(const void* bytes, uint32_t length);

  std::unique_ptr<FileClassT> data_;
  std::unique_ptr<uint8_t[]> block_;
  uint32_t blockBytes_ = 0;
  uint32_t pending_ = 0;  // bytes in the block, not yet in the data file
  std::unique_ptr<FileClassT> directory_;
  RunPipeT* pipe_ = nullptr;
  RunDirectoryEntry entry_;
  RunDirectoryEntry lastRun_;
  bool shared_ = false;
  uint32_t runs_ = 0;
  uint32_t runStart_ = 0;
  uint32_t wordsInRun_ = 0;
};

}  // namespace tessel
