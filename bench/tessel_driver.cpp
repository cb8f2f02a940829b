/*
 * Adapts the comparison's build, open, count and close steps to the engine's status-based C
 * functions, turning each status that matters into the 1 or 0 callers test. Build hands a Writer
 * to Feed, which pulls records from the corpus reader and passes their words into indexing
 * sessions. The query side shares only manager_: Open sets it, Count and DecodeAll work on it and
 * Close releases it, so both need a successful Open first.
 */
#include "tessel_driver.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "corpus_reader.h"
#include "tessel32.h"

namespace tessel {

namespace {

// Written joins words with these same characters, so the two must change together.
constexpr const char* kOperators = "|&!";
constexpr size_t kQueryBytes = 4096;

int Failed(const char* what, int32_t status) {
  char message[IX_STATUS_MESSAGE_SIZE];
  ixGetStatusMessage(&status, message);
  std::fprintf(stderr, "tessel: %s failed with status %d: %s\n", what, status, message);
  return 0;
}

// REQUIRES: text is at most 255 bytes, since the length is kept in one byte. Characters past the
// length keep what an earlier, longer word left there.
void SetWord(std::string_view text, WordKey* word) {
  std::copy(text.begin(), text.end(), word->characters);
  word->length = static_cast<uint8_t>(text.size());
}

std::string Written(const BenchQuery& q) {
  switch (q.kind) {
    case BenchQuery::Kind::kTerm:
      return q.words[0];
    case BenchQuery::Kind::kAnd:
      return Join(q.words, " & ");
    case BenchQuery::Kind::kOr:
      return Join(q.words, " | ");
    case BenchQuery::Kind::kNot:
      return Join(q.words, " ! ");
    case BenchQuery::Kind::kPhrase:
      return Quoted(q.words);
    // A distance of 3 between a and b is written a w/3 b.
    case BenchQuery::Kind::kNear:
      return Join(q.words, (" w/" + std::to_string(q.distance) + " ").c_str());
    case BenchQuery::Kind::kPrefix:
      return q.words[0] + "*";
  }
  return {};
}

// One index being written: its sessions one after another over the same three buffers.
class Writer {
 public:
  Writer(void* manager, const TesselDriver::Buffers& sizes) : manager_(manager), sizes_(sizes) {
    for (size_t i = 0; i < 3; ++i) buffers_[i] = std::make_unique<unsigned char[]>(sizes[i]);
  }

  // Each session gets the same buffers again, so the previous one must have been ended first.
  int Start() {
    int32_t status;
    session_ = ixStartIndexingSession(manager_, buffers_[0].get(), sizes_[0], buffers_[1].get(),
                                      sizes_[1], buffers_[2].get(), sizes_[2], &status);
    return status == IX_OK ? 1 : Failed("ixStartIndexingSession", status);
  }
  int Words(const std::vector<std::string_view>& words) {
    int32_t status = IX_OK;
    for (const std::string_view w : words) {
      SetWord(w, &word_);
      ixIndexWord(session_, &word_, &status);
      if (status != IX_OK) return Failed("ixIndexWord", status);
    }
    return 1;
  }
  int NextRecord() {
    int32_t status;
    ixIncrementRecord(session_, &word_, &status);
    return status == IX_OK ? 1 : Failed("ixIncrementRecord", status);
  }
  int End() {
    int32_t status;
    ixEndIndexingSession(manager_, session_, &word_, &status);
    return status == IX_OK ? 1 : Failed("ixEndIndexingSession", status);
  }

 private:
  void* manager_;
  TesselDriver::Buffers sizes_;
  std::unique_ptr<unsigned char[]> buffers_[3];
  void* session_ = nullptr;
  // Kept between calls because closing a record or a session takes a WordKey too; by then it holds
  // the last word indexed.
  WordKey word_ = {};
};

int Feed(const std::string& corpus, uint32_t records, uint32_t segments, Writer* writer) {
  CorpusReader reader;
  if (!reader.Open(corpus)) return 0;
  std::string text;
  std::string lowered;
  std::vector<std::string_view> words;
  uint32_t record = 0;
  uint32_t segment = 0;
  if (!writer->Start()) return 0;
  while (reader.Next(&text)) {
    // A record is closed only once the next has been read, when it is known which kind of close it
    // needs. If the first segment ends at 5, NextRecord comes before records 1 to 4, and End and
    // Start come before record 5.
    if (record > 0) {
      // The last record of a segment is closed by the end of its session instead.
      const bool boundary = record == SegmentEnd(segment, segments, records);
      if (boundary && !(writer->End() && writer->Start())) return 0;
      if (boundary) ++segment;
      if (!boundary && !writer->NextRecord()) return 0;
    }
    Tokenise(text, &lowered, &words);
    if (!writer->Words(words)) return 0;
    ++record;
  }
  // Closes the last record together with its session. An empty corpus gets here too, with a
  // session that was given no words.
  return writer->End();
}

}  // namespace

TesselDriver::TesselDriver(std::string name, Buffers word, Buffers record)
    : name_(std::move(name)), wordBuffers_(word), recordBuffers_(record) {}

TesselDriver::~TesselDriver() { Close(); }

int TesselDriver::Build(const std::string& corpus, uint32_t records, Level level,
                        uint32_t segments, const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  int32_t status;
  void* manager = ixCreateIndexManager(&status);
  if (status != IX_OK) return Failed("ixCreateIndexManager", status);
  ixCreateIndex(manager, path.c_str(), level == Level::kWord ? WORD_MODE : RECORD_MODE, &status);
  if (status == IX_OK) ixOpenIndex(manager, path.c_str(), &status);
  int ok = status == IX_OK ? 1 : Failed("ixCreateIndex/ixOpenIndex", status);
  if (ok) {
    // The writer owns the session's buffers and lives until after ixCloseIndex, even when Feed
    // gave up with a session still open.
    Writer writer(manager, level == Level::kWord ? wordBuffers_ : recordBuffers_);
    ok = Feed(corpus, records, segments, &writer);
    ixCloseIndex(manager, &status);
    if (ok && status != IX_OK) ok = Failed("ixCloseIndex", status);
  }
  ixDestroyIndexManager(manager, &status);
  return ok;
}

// Nothing is compacted: the size is that of the index as Build left it, or 0 when it cannot be
// read.
uint64_t TesselDriver::Compact(const std::string& path) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : bytes;
}

int TesselDriver::Open(const std::string& path) {
  // Lets one driver open index after index without losing hold of the previous manager.
  Close();
  int32_t status;
  manager_ = ixCreateIndexManager(&status);
  if (status != IX_OK) return Failed("ixCreateIndexManager", status);
  ixOpenIndex(manager_, path.c_str(), &status);
  if (status == IX_OK) ixStartRetrievalSession(manager_, &status);
  return status == IX_OK ? 1 : Failed("ixOpenIndex/ixStartRetrievalSession", status);
}

int TesselDriver::Count(const BenchQuery& query, uint64_t* records) {
  char converted[kQueryBytes];
  ixConvertQuery(Written(query).c_str(), converted);
  int32_t status;
  void* vector = ixProcessQuery(manager_, kOperators, converted, &status);
  if (status != IX_OK) return Failed("ixProcessQuery", status);
  uint32_t hits = 0;
  uint32_t matching = 0;
  uint32_t positions = 0;
  ixNumHits(vector, &hits, &matching, &positions, &status);
  // The deletion has its own status, so that the one from ixNumHits can still be tested once the
  // vector is gone.
  int32_t deleted;
  ixDeleteResultVector(vector, &deleted);
  if (status != IX_OK) return Failed("ixNumHits", status);
  *records = matching;
  return 1;
}

// Undoes Open in reverse order. Clearing manager_ makes a second call, such as the destructor's,
// do nothing.
void TesselDriver::Close() {
  if (manager_ == nullptr) return;
  int32_t ignored;
  ixEndRetrievalSession(manager_, &ignored);
  ixCloseIndex(manager_, &ignored);
  ixDestroyIndexManager(manager_, &ignored);
  manager_ = nullptr;
}

// The outer loop goes from key to key, the inner one over the hits of that key's vector, and both
// are steered by the same status. Two keys with 3 and 2 hits give 5 postings.
int TesselDriver::DecodeAll(uint64_t* postings) {
  KeyRecord cursor = {};
  const unsigned char emptyKey[1] = {0};
  unsigned char key[256];
  int32_t found;
  uint32_t records;
  uint32_t hits;
  int32_t status;
  *postings = 0;
  ixFindKey(manager_, &cursor, emptyKey, &found, &records, &hits, &status);
  while (status == IX_OK) {
    void* vector = ixGetCurrentQueryVector(manager_, &cursor, &status);
    if (status != IX_OK) return Failed("ixGetCurrentQueryVector", status);
    uint32_t record;
    uint32_t word;
    uint32_t weight;
    ixVectorRewind(vector, &status);
    ixVectorCurrentHit(vector, &record, &word, &weight, &status);
    while (status == IX_OK) {
      ++*postings;
      ixVectorNextHit(vector, &record, &word, &weight, &status);
    }
    int32_t deleted;
    ixDeleteResultVector(vector, &deleted);
    // Both codes are ordinary ways out of the hit loop. Any other is reported here, before
    // ixNextKey overwrites status.
    if (status != IX_END_OF_VECTOR && status != IX_ERR_NO_CURRENT_HIT) {
      return Failed("ixVectorNextHit", status);
    }
    ixNextKey(manager_, &cursor, key, &records, &hits, &status);
  }
  return status == IX_ERR_END_OF_WORDLIST ? 1 : Failed("ixNextKey", status);
}

}  // namespace tessel
