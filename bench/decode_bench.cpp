// decode_bench: posting-list decoding throughput. For each index mode it takes the index of
// one generated text (reused from --dir when an earlier run left it there, built through the
// exported functions otherwise) and decodes every posting list of every key three times:
//
//  - through the exported functions, as a client browsing the whole dictionary would: a
//    retrieval session, ixFindKey of the empty key and ixNextKey to the end, and for each key
//    ixGetCurrentQueryVector, then ixVectorRewind, ixVectorCurrentHit and ixVectorNextHit
//    over every hit, and ixDeleteResultVector;
//  - through the segment readers directly: IndexReaderT::FindTerm and MakeTermVector for each
//    key, then Next() over the term vector;
//  - the lists alone: every key's list info is taken from the dictionary before the clock
//    starts, then a term vector is made for each list and Next() walks it, the posting decoder
//    without the dictionary.
//
// Prints postings decoded per second for each road, with the numbers of keys and postings.
// Every road folds every hit into a checksum, and they must agree.
//
//   decode_bench [--mb N] [--dir DIR]
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/file_header.h"
#include "bench_workspace.h"
#include "export_indexing.h"
#include "retrieval/compressed_query_vector.h"
#include "retrieval/index_reader.h"
#include "storage/file_class.h"
#include "storage/temporary_file.h"
#include "tessel32.h"

namespace tessel {
namespace {

using Clock = std::chrono::steady_clock;

struct Decoded {
  int32_t status = 0;
  uint64_t keys = 0;
  uint64_t postings = 0;
  // Postings the dictionary announces: the keys' hit counts in WORD_MODE (one posting per
  // occurrence), their record counts otherwise.
  uint64_t announced = 0;
  uint64_t checksum = 0;
  double seconds = 0;
};

uint64_t Fold(uint64_t checksum, uint32_t record, uint32_t word, uint32_t weight) {
  return (checksum ^ record) * 0x100000001B3ull + word * 31u + weight;
}

uint32_t Announced(int32_t mode, uint32_t records, uint32_t hits) {
  return mode == WORD_MODE ? hits : records;
}

// Walks one result vector from its first hit to its end.
int32_t WalkResultVector(void* vector, Decoded* decoded) {
  int32_t status;
  uint32_t record;
  uint32_t word;
  uint32_t weight;
  ixVectorRewind(vector, &status);
  if (status != IX_OK) return status;
  ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  if (status == IX_ERR_NO_CURRENT_HIT) return IX_OK;
  while (status == IX_OK) {
    ++decoded->postings;
    decoded->checksum = Fold(decoded->checksum, record, word, weight);
    ixVectorNextHit(vector, &record, &word, &weight, &status);
  }
  return status == IX_END_OF_VECTOR ? IX_OK : status;
}

int32_t BrowseAllKeys(void* manager, int32_t mode, Decoded* decoded) {
  KeyRecord cursor = {};
  const unsigned char emptyKey[1] = {0};
  int32_t found;
  uint32_t records;
  uint32_t hits;
  int32_t status;
  ixFindKey(manager, &cursor, emptyKey, &found, &records, &hits, &status);
  while (status == IX_OK) {
    ++decoded->keys;
    decoded->announced += Announced(mode, cursor.records, cursor.hits);
    void* vector = ixGetCurrentQueryVector(manager, &cursor, &status);
    if (status != IX_OK) return status;
    status = WalkResultVector(vector, decoded);
    int32_t deleted;
    ixDeleteResultVector(vector, &deleted);
    if (status != IX_OK) return status;
    if (deleted != IX_OK) return deleted;
    unsigned char key[256];
    ixNextKey(manager, &cursor, key, &records, &hits, &status);
  }
  return status == IX_ERR_END_OF_WORDLIST ? IX_OK : status;
}

Decoded DecodeThroughExports(const std::string& indexPath, int32_t mode) {
  Decoded decoded;
  int32_t ignored;
  void* manager = ixCreateIndexManager(&decoded.status);
  if (decoded.status != IX_OK) return decoded;
  ixOpenIndex(manager, indexPath.c_str(), &decoded.status);
  if (decoded.status == IX_OK) ixStartRetrievalSession(manager, &decoded.status);
  if (decoded.status == IX_OK) {
    const Clock::time_point start = Clock::now();
    decoded.status = BrowseAllKeys(manager, mode, &decoded);
    decoded.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ixEndRetrievalSession(manager, &ignored);
  }
  ixCloseIndex(manager, &ignored);
  ixDestroyIndexManager(manager, &ignored);
  return decoded;
}

// The segments of an index file opened for reading, one reader each, as a retrieval session
// loads them.
class SegmentReaders {
 public:
  // 0, or the failure's status.
  int32_t Load(const std::string& indexPath);
  const std::vector<std::unique_ptr<IndexReaderT>>& Readers() const { return readers_; }
  FileClassT* File() const { return file_.get(); }

 private:
  int32_t ReadHeader(FileHeaderT* header);

  std::unique_ptr<FileClassT> file_;
  std::vector<std::unique_ptr<IndexReaderT>> readers_;
};

int32_t SegmentReaders::ReadHeader(FileHeaderT* header) {
  uint32_t magic;
  FileHeaderT copy;
  if (!file_->Seek(kHeaderOffset) || !file_->ReadU32(&magic)) return IX_ERR_READ;
  if (magic != kFileMagic) return IX_ERR_NOT_INDEX;
  if (!header->Read(file_.get()) || !copy.Read(file_.get())) return IX_ERR_READ;
  if (!header->IsComplete()) *header = copy;
  return IX_OK;
}

// Segments lie one after another from the first to the last.
int32_t SegmentReaders::Load(const std::string& indexPath) {
  file_ = std::make_unique<FileClassT>(indexPath.c_str());
  if (!file_->Open(FileClassT::kOpenExisting)) return IX_ERR_FILE_NOT_FOUND;
  SetLargestBuffer(file_.get(), 4096);
  FileHeaderT header;
  int32_t status = ReadHeader(&header);
  if (status != IX_OK) return status;
  uint32_t offset = header.firstSegment;
  for (uint32_t i = 0; i < header.segmentCount; ++i) {
    auto reader = std::make_unique<IndexReaderT>();
    if (!file_->Seek(offset)) return IX_ERR_SEEK;
    status = reader->LoadSegment(file_.get());
    if (status != IX_OK) return status;
    offset += reader->SegmentLength();
    readers_.push_back(std::move(reader));
    if (header.lastSegment < offset) break;
  }
  return readers_.empty() ? IX_ERR_NO_DATA : IX_OK;
}

// The segment's keys, each a length byte and its bytes, one after another.
int32_t CollectKeys(IndexReaderT* reader, std::vector<uint8_t>* keys) {
  const uint8_t emptyKey[1] = {0};
  uint8_t key[256];
  int32_t found;
  uint32_t records;
  uint32_t hits;
  int32_t status = reader->FindTerm(emptyKey, &found, &records, &hits);
  if (status == IX_OK) status = reader->CurrentTerm(key, &records, &hits);
  while (status == IX_OK) {
    keys->insert(keys->end(), key, key + key[0] + 1);
    status = reader->NextTerm(key, &records, &hits);
  }
  return status == IX_ERR_END_OF_WORDLIST || status == IX_ERR_NO_CURRENT_KEY ? IX_OK : status;
}

int32_t WalkTermVector(CompressedQueryVectorT* vector, uint32_t recordBase, Decoded* decoded) {
  if (vector->Entries() == 0) return IX_OK;
  int32_t status;
  do {
    const HitT& hit = vector->Current();
    ++decoded->postings;
    decoded->checksum = Fold(decoded->checksum, recordBase + hit.record, hit.word, hit.weight);
    status = vector->Next();
  } while (status == 0);
  return status == 1 ? IX_OK : status;
}

int32_t DecodeSegment(IndexReaderT* reader, const std::vector<uint8_t>& keys,
                      uint32_t recordBase, Decoded* decoded) {
  int32_t found;
  uint32_t records;
  uint32_t hits;
  for (size_t at = 0; at < keys.size(); at += keys[at] + 1u) {
    int32_t status = reader->FindTerm(&keys[at], &found, &records, &hits);
    if (status != IX_OK) return status;
    if (!found) return IX_ERR_GENERAL;
    ++decoded->keys;
    decoded->announced += Announced(reader->Mode(), records, hits);
    const std::unique_ptr<CompressedQueryVectorT> vector = reader->MakeTermVector(&status);
    if (vector == nullptr) return status;
    status = WalkTermVector(vector.get(), recordBase, decoded);
    if (status != IX_OK) return status;
  }
  return IX_OK;
}

// Keys are listed before the clock starts; the time is FindTerm, MakeTermVector and Next().
// A key held by several segments is decoded in each of them, so the checksum matches the
// exported road only for indexes of one segment, such as those built here.
Decoded DecodeThroughReaders(const std::string& indexPath) {
  Decoded decoded;
  SegmentReaders segments;
  decoded.status = segments.Load(indexPath);
  std::vector<std::vector<uint8_t>> keys(segments.Readers().size());
  for (size_t i = 0; i < keys.size() && decoded.status == IX_OK; ++i) {
    decoded.status = CollectKeys(segments.Readers()[i].get(), &keys[i]);
  }
  if (decoded.status != IX_OK) return decoded;
  const Clock::time_point start = Clock::now();
  uint32_t recordBase = 0;
  for (size_t i = 0; i < keys.size() && decoded.status == IX_OK; ++i) {
    IndexReaderT* reader = segments.Readers()[i].get();
    decoded.status = DecodeSegment(reader, keys[i], recordBase, &decoded);
    recordBase += reader->Records();
  }
  decoded.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return decoded;
}

// The list infos of a segment's keys, with copies of the lists that lie inside their entries.
struct SegmentLists {
  std::vector<TermInfoT> infos;
  std::vector<std::vector<uint8_t>> inlineBytes;
};

int32_t CollectLists(IndexReaderT* reader, const std::vector<uint8_t>& keys,
                     SegmentLists* lists) {
  int32_t found;
  uint32_t records;
  uint32_t hits;
  for (size_t at = 0; at < keys.size(); at += keys[at] + 1u) {
    const int32_t status = reader->FindTerm(&keys[at], &found, &records, &hits);
    if (status != IX_OK) return status;
    if (!found) return IX_ERR_GENERAL;
    const TermInfoT& info = reader->CurrentTermInfo();
    lists->infos.push_back(info);
    lists->inlineBytes.emplace_back(info.inlineData, info.inlineData + info.inlineLength);
  }
  for (size_t i = 0; i < lists->infos.size(); ++i) {
    lists->infos[i].inlineData = lists->inlineBytes[i].data();
  }
  return IX_OK;
}

Decoded DecodeListsAlone(const std::string& indexPath) {
  Decoded decoded;
  SegmentReaders segments;
  decoded.status = segments.Load(indexPath);
  std::vector<SegmentLists> lists(segments.Readers().size());
  for (size_t i = 0; i < lists.size() && decoded.status == IX_OK; ++i) {
    IndexReaderT* reader = segments.Readers()[i].get();
    std::vector<uint8_t> keys;
    decoded.status = CollectKeys(reader, &keys);
    if (decoded.status == IX_OK) decoded.status = CollectLists(reader, keys, &lists[i]);
  }
  if (decoded.status != IX_OK) return decoded;
  const Clock::time_point start = Clock::now();
  uint32_t recordBase = 0;
  for (size_t i = 0; i < lists.size() && decoded.status == IX_OK; ++i) {
    for (const TermInfoT& info : lists[i].infos) {
      ++decoded.keys;
      decoded.announced += Announced(info.mode, info.records, info.hits);
      const std::unique_ptr<CompressedQueryVectorT> vector =
          CompressedQueryVectorT::Create(segments.File(), info, &decoded.status);
      if (vector == nullptr) return decoded;
      decoded.status = WalkTermVector(vector.get(), recordBase, &decoded);
      if (decoded.status != IX_OK) return decoded;
    }
    recordBase += segments.Readers()[i]->Records();
  }
  decoded.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return decoded;
}

bool Report(const char* mode, const char* road, const Decoded& d) {
  if (d.status != IX_OK) {
    char message[IX_STATUS_MESSAGE_SIZE];
    ixGetStatusMessage(&d.status, message);
    std::printf("%-7s %-8s failed with status %d: %s\n", mode, road, d.status, message);
    return false;
  }
  std::printf("%-7s %-8s %8lu %11lu %9.2f %10.2f %18lx\n", mode, road,
              static_cast<unsigned long>(d.keys), static_cast<unsigned long>(d.postings),
              d.seconds, d.postings / d.seconds / 1e6, static_cast<unsigned long>(d.checksum));
  if (d.postings == d.announced) return true;
  std::printf("%-7s %-8s decoded %lu postings where the dictionary announces %lu\n", mode,
              road, static_cast<unsigned long>(d.postings),
              static_cast<unsigned long>(d.announced));
  return false;
}

int Main(int argc, char** argv) {
  BenchWorkspace workspace;
  if (!workspace.ParseArguments(argc, argv) || !workspace.Prepare()) return 2;
  int failures = 0;
  for (const int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    const int32_t status = EnsureIndex(workspace, mode);
    if (status == IX_OK) continue;
    std::printf("%-7s cannot build the index: status %d\n", ModeName(mode), status);
    return 1;
  }
  std::printf("%-7s %-8s %8s %11s %9s %10s %18s\n", "mode", "road", "keys", "postings",
              "seconds", "Mpost/s", "checksum");
  for (const int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    const std::string path = workspace.IndexPath(mode);
    const Decoded exported = DecodeThroughExports(path, mode);
    const Decoded direct = DecodeThroughReaders(path);
    const Decoded alone = DecodeListsAlone(path);
    failures += !Report(ModeName(mode), "exports", exported);
    failures += !Report(ModeName(mode), "decoder", direct);
    failures += !Report(ModeName(mode), "lists", alone);
    if (exported.status == IX_OK && direct.status == IX_OK && alone.status == IX_OK &&
        (exported.checksum != direct.checksum || alone.checksum != direct.checksum)) {
      std::printf("%-7s the roads decoded different hits\n", ModeName(mode));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) { return tessel::Main(argc, argv); }
