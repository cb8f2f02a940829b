// Test support for the word table, run store and merge: a decoder of run files written from
// their layout (independent of RunT), and TableSession, which drives a word table the way an
// indexing session does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "indexing/run_builder.h"
#include "indexing/run_store.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel_test {

// A posting: record and, by mode, nothing (0), the word position or the frequency.
using Posting = std::pair<uint32_t, uint32_t>;

struct DecodedEntry {
  std::string key;
  tessel::RunEntryHeader header;
  std::vector<Posting> postings;
};
using DecodedRun = std::vector<DecodedEntry>;

inline uint32_t Le32(const std::string& bytes, size_t at) {
  return tessel::LoadLittleEndian32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

// The whole content of a file object's file, which stays as it is.
inline std::string FileBytes(tessel::FileClassT* file) {
  if (file->IsOpen()) file->Flush();
  return ReadWholeFile(file->Name());
}

// prefix followed by the decimal digits of n.
inline std::string Numbered(const char* prefix, uint32_t n) {
  std::string key = prefix;
  key += std::to_string(n);
  return key;
}

// Varints of seven bits a byte, least significant first, written here from the run layout.
inline void AppendVarint(std::string* out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) out->push_back(static_cast<char>(v | 0x80));
  out->push_back(static_cast<char>(v));
}

inline uint64_t ReadVarint(const std::string& data, size_t* at) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<uint8_t>(data.at((*at)++));
    v |= uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return v;
  }
}

// The postings of one run's entry as the word table writes them: the first record absolute
// and flagged, the others as differences, each followed by the position or frequency.
inline std::string EncodePostings(const std::vector<Posting>& postings, int mode) {
  std::string out;
  uint32_t previous = 0;
  for (size_t i = 0; i < postings.size(); ++i) {
    const uint32_t record = postings[i].first;
    AppendVarint(&out, i == 0 ? uint64_t{record} << 1 | 1 : uint64_t{record - previous} << 1);
    if (mode != RECORD_MODE) AppendVarint(&out, postings[i].second);
    previous = record;
  }
  return out;
}

inline DecodedRun DecodeRun(const std::string& data, uint32_t start, uint32_t length, int mode) {
  DecodedRun run;
  size_t at = start;
  const size_t end = size_t{start} + length;
  while (at < end) {
    DecodedEntry entry;
    const uint8_t keyLength = static_cast<uint8_t>(data.at(at));
    entry.key = data.substr(at + 1, keyLength);
    at += 1 + keyLength;
    entry.header = tessel::RunEntryHeader::Decode(
        reinterpret_cast<const uint8_t*>(data.data() + at));
    at += tessel::RunEntryHeader::kBytes;
    const size_t dataEnd = at + entry.header.dataLength;
    uint32_t record = 0;
    for (uint32_t i = 0; i < entry.header.postings; ++i) {
      const uint64_t field = ReadVarint(data, &at);
      EXPECT_TRUE(i > 0 || (field & 1) == 1) << "an entry starts with a difference";
      record = (field & 1) == 1 ? static_cast<uint32_t>(field >> 1)
                                : record + static_cast<uint32_t>(field >> 1);
      const uint32_t value = mode == RECORD_MODE ? 0 : static_cast<uint32_t>(ReadVarint(data, &at));
      entry.postings.emplace_back(record, value);
    }
    EXPECT_EQ(at, dataEnd) << "the postings of " << entry.key << " disagree with their length";
    run.push_back(std::move(entry));
  }
  EXPECT_EQ(at, end) << "an entry runs past the end of its run";
  return run;
}

// The runs of a closed store, in directory order.
inline std::vector<DecodedRun> DecodeStore(tessel::MFileT& store, int mode) {
  const std::string directory = FileBytes(store.DirectoryFile());
  const std::string data = FileBytes(store.DataFile());
  EXPECT_EQ(directory.size(), tessel::MFileT::kDirectoryStart +
                                  size_t{tessel::MFileT::kDirectoryEntryBytes} * store.RunCount());
  std::vector<DecodedRun> runs;
  for (uint32_t i = 0; i < store.RunCount(); ++i) {
    const size_t at = tessel::MFileT::kDirectoryStart + tessel::MFileT::kDirectoryEntryBytes * i;
    runs.push_back(DecodeRun(data, Le32(directory, at), Le32(directory, at + 4), mode));
    EXPECT_EQ(runs.back().size(), Le32(directory, at + 8));
  }
  return runs;
}

// What the merge must produce: every key once, in key order, with the headers summed and the
// postings of all runs in run order.
inline DecodedRun ExpectedMerge(const std::vector<DecodedRun>& runs) {
  std::map<std::string, DecodedEntry> merged;
  for (const DecodedRun& run : runs) {
    for (const DecodedEntry& entry : run) {
      DecodedEntry& m = merged[entry.key];
      m.key = entry.key;
      m.header.occurrences += entry.header.occurrences;
      m.header.dataLength += entry.header.dataLength;
      m.header.postings += entry.header.postings;
      m.postings.insert(m.postings.end(), entry.postings.begin(), entry.postings.end());
    }
  }
  DecodedRun out;
  for (auto& [key, entry] : merged) out.push_back(entry);
  return out;
}

// Writes run into store as the word table would, ending it with tags.
inline void WriteRun(tessel::MFileT* store, const DecodedRun& run, int mode,
                     const uint32_t tags[4]) {
  for (const DecodedEntry& entry : run) {
    const std::string key = static_cast<char>(entry.key.size()) + entry.key;
    EXPECT_TRUE(store->WriteKey(reinterpret_cast<const uint8_t*>(key.data())));
    EXPECT_TRUE(store->WriteEntryHeader(entry.header));
    const std::string postings = EncodePostings(entry.postings, mode);
    EXPECT_TRUE(store->WritePostings(postings.data(), static_cast<uint32_t>(postings.size())));
  }
  EXPECT_TRUE(store->EndRun(tags));
}

// A fresh temporary file object opened for writing, deleted with the holder.
struct TemporaryFile {
  TemporaryFile() : file(new tessel::FileClassT(nullptr)) {
    EXPECT_TRUE(file->Open(tessel::FileClassT::kCreate));
  }
  ~TemporaryFile() { file->Delete(); }
  std::unique_ptr<tessel::FileClassT> file;
};

// Files currently in the engine's private temporary directory.
inline size_t TemporaryFileCount() {
  std::error_code error;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(tessel::TemporaryDirectory(), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// Three buffers of the given sizes, as a caller hands them to a session.
struct CallerBuffers {
  explicit CallerBuffers(std::vector<int32_t> sizes) {
    for (int i = 0; i < 3; ++i) blocks[i].resize(sizes.at(i));
  }
  void* Data(int i) { return blocks[i].data(); }
  int32_t Size(int i) const { return static_cast<int32_t>(blocks[i].size()); }
  std::vector<uint8_t> blocks[3];
};

// A word table over caller buffers with its run store and norm file, driven as the session
// drives it: a word whose add stored it and answered full is not added again; only a word the
// table could not store is added again after the run.
class TableSession {
 public:
  TableSession(int mode, std::vector<int32_t> sizes)
      : mode_(mode), buffers_(std::move(sizes)), store_(new tessel::MFileT) {
    EXPECT_TRUE(store_->OpenForWriting(4096));
    table_ = std::make_unique<tessel::RunBuilderT>(
        mode, buffers_.Data(0), buffers_.Size(0), buffers_.Data(1), buffers_.Size(1),
        buffers_.Data(2), buffers_.Size(2), norms_.file.get(), &largest_, &smallest_,
        store_.get());
  }

  // The answer of the add that stored the word.
  int Word(const std::string& word, bool special = false) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    const auto length = static_cast<uint8_t>(word.size());
    bool stored = false;
    int answer = table_->Add(bytes, length, special, &stored);
    if (answer == tessel::RunBuilderT::kFull) {
      EXPECT_EQ(table_->WriteRun(kTags, false), 0);
      if (!stored) answer = table_->Add(bytes, length, special, &stored);
    }
    EXPECT_TRUE(stored);
    return answer;
  }
  void Record() { EXPECT_EQ(table_->CloseRecord(kTags), 0); }
  // Closes the last record and writes the last run.
  void Finish() {
    EXPECT_EQ(table_->CloseLastRecord(), 0);
    EXPECT_EQ(table_->WriteRun(kTags, true), 0);
    table_.reset();
  }

  std::vector<DecodedRun> Runs() { return DecodeStore(*store_, mode_); }
  // The norms written so far, as floats.
  std::vector<float> Norms() {
    const std::string bytes = FileBytes(norms_.file.get());
    std::vector<float> norms;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits = bits << 8 | static_cast<uint8_t>(bytes[at + i]);
      float norm;
      std::memcpy(&norm, &bits, sizeof norm);
      norms.push_back(norm);
    }
    return norms;
  }

  tessel::RunBuilderT& table() { return *table_; }
  std::unique_ptr<tessel::MFileT>& store() { return store_; }
  float largest() const { return largest_; }
  float smallest() const { return smallest_; }

  static constexpr uint32_t kTags[4] = {0, 0, 0, 0};

 private:
  int mode_;
  CallerBuffers buffers_;
  TemporaryFile norms_;
  float largest_ = 0.0f;
  float smallest_ = 1e30f;
  std::unique_ptr<tessel::MFileT> store_;
  std::unique_ptr<tessel::RunBuilderT> table_;
};

}  // namespace tessel_test
