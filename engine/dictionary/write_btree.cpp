/*
 * Packs ordered keys into zero-padded pages and builds a tree over them from the bottom up. AddKey
 * fills one leaf page in memory and FlushLeafPage sends it to the page file. Finish then reads
 * each finished level back, collects the level above it in a separate file and appends that, so a
 * page's number is also its position in the page file. CopyToOutput can move the result only after
 * that, and WriteHeader comes last because it needs the positions found on the way.
 */
#include "dictionary/write_btree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dictionary/key_order.h"
#include "storage/file_class.h"

namespace tessel {

namespace {

constexpr uint32_t kScratchBuffer = 4096;
constexpr uint32_t kCopyBuffer = 8192;
constexpr uint32_t kChildNumberBytes = 4;

std::unique_ptr<uint8_t[]> ZeroedPage(uint32_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

// Child page numbers are the one little-endian integer of the index file.
void PutLittleEndian32(uint8_t* at, uint32_t value) {
  for (uint32_t i = 0; i < kChildNumberBytes; ++i, value >>= 8) {
    at[i] = static_cast<uint8_t>(value);
  }
}

void CopyKey(uint8_t* to, const uint8_t* key, uint32_t length) {
  to[0] = static_cast<uint8_t>(length);
  std::memcpy(to + 1, key + 1, length);
}

}  // namespace

int WriteBTreeT::Init(uint32_t pageSize) {
  *this = WriteBTreeT();
  pageSize_ = pageSize;
  leafPage_ = ZeroedPage(pageSize);
  if (leafPage_ == nullptr) return 0;
  freeBytes_ = pageSize;
  pageFile_ = NewTemporaryFile();
  countsFile_ = NewTemporaryFile();
  return pageFile_ != nullptr && countsFile_ != nullptr &&
         OpenForWriting(pageFile_.get(), kScratchBuffer) &&
         OpenForWriting(countsFile_.get(), kScratchBuffer);
}

int WriteBTreeT::AddKey(const uint8_t* key, const uint8_t* value, uint32_t valueLength) {
  if (leafPage_ == nullptr || valueLength > 255) return 0;
  if (keysAdded_ > 0 && CompareKeys(previousKey_, key) >= 0) return 0;
  const uint32_t length = key[0];
  // The shared length is measured against the previous key even across a page boundary: on
  // a new page it sets the page's separator length instead of compressing the entry.
  const uint32_t shared = CommonPrefix(previousKey_ + 1, previousKey_[0], key + 1, key[0]);
  if (leafEntries_ > 0) {
    // The 3 is the key length, shared length and value length bytes. On kPageFull nothing has
    // changed yet, so after a flush the same key is still measured against the last key of the
    // page just written.
    const uint32_t needed = length - shared + valueLength + 3;
    if (needed > freeBytes_) return kPageFull;
    PutLeafEntry(key, shared, value, valueLength, false);
    freeBytes_ -= needed;
  } else {
    // Here the 3 covers the separator byte, key length and value length. What an empty page cannot
    // hold no page can, hence 0 and not kPageFull.
    const uint32_t needed = length + valueLength + 3;
    if (needed > pageSize_) return 0;
    // One byte past the shared prefix tells the two pages apart: after "carbon", a page starting
    // with "carton" shares 3 bytes and gets 4, the separator "cart". An empty first key caps it at
    // 0.
    leafPage_[0] = static_cast<uint8_t>(std::min(shared + 1, length));
    PutLeafEntry(key, 0, value, valueLength, true);
    freeBytes_ -= needed;
  }
  ++leafEntries_;
  ++keysAdded_;
  CopyKey(previousKey_, key, length);
  return kAdded;
}

void WriteBTreeT::PutLeafEntry(const uint8_t* key, uint32_t shared, const uint8_t* value,
                               uint32_t valueLength, bool first) {
  uint8_t* out = leafPage_.get() + (first ? 1 : leafOffset_);
  const uint32_t length = key[0];
  *out++ = static_cast<uint8_t>(length);
  if (!first) *out++ = static_cast<uint8_t>(shared);
  std::memcpy(out, key + 1 + shared, length - shared);
  out += length - shared;
  *out++ = static_cast<uint8_t>(valueLength);
  std::memcpy(out, value, valueLength);
  leafOffset_ = static_cast<uint32_t>(out + valueLength - leafPage_.get());
}

int WriteBTreeT::FlushLeafPage() {
  if (leafEntries_ == 0) return 0;
  if (!pageFile_->Write(leafPage_.get(), pageSize_) ||
      !countsFile_->WriteU16(static_cast<uint16_t>(leafEntries_))) {
    return 0;
  }
  // A shorter next page would otherwise carry old bytes in its tail. previousKey_ stays, as the
  // next page's separator is measured from it.
  std::memset(leafPage_.get(), 0, pageSize_);
  leafOffset_ = 0;
  leafEntries_ = 0;
  freeBytes_ = pageSize_;
  ++leafPages_;
  ++pages_;
  return 1;
}

int WriteBTreeT::Finish() {
  if (leafPage_ == nullptr) return 0;
  if (leafEntries_ > 0 && !FlushLeafPage()) return 0;
  levelFile_ = NewTemporaryFile();
  indexPage_ = ZeroedPage(pageSize_);
  if (levelFile_ == nullptr || indexPage_ == nullptr) return 0;
  // Each level indexes the pages of the level below, which were the last ones appended.
  uint32_t firstBelow = 0;
  uint32_t pagesBelow = leafPages_;
  // With 3 leaf pages, numbered 0 to 2, whose entries fit one index page, that page gets number 3
  // and levels_ ends at 1. A single leaf page is its own root and skips the loop.
  while (pagesBelow > 1) {
    ++levels_;
    const uint32_t first = pages_;
    // The level goes to its own file because the page file is being read meanwhile; the last,
    // partly filled index page is written before the copy.
    if (!OpenForWriting(levelFile_.get(), kScratchBuffer) || !BuildLevel(firstBelow, pagesBelow) ||
        (indexOffset_ > 0 && !WriteIndexPage()) || !pageFile_->SeekEnd() ||
        !pageFile_->CopyToEnd(levelFile_.get(), 0) || !levelFile_->Delete()) {
      return 0;
    }
    firstBelow = first;
    pagesBelow = pagesWrittenInLevel_;
  }
  indexPage_.reset();
  levelFile_.reset();
  // The page written last is the root. Without keys pages_ is 0 and the subtraction wraps to
  // 0xFFFFFFFF, which is kNoRoot.
  root_ = pages_ - 1;
  if (!pageFile_->SeekEnd()) return 0;
  countsOffset_ = pageFile_->Tell();
  if (!pageFile_->CopyToEnd(countsFile_.get(), 0) || !countsFile_->Delete()) return 0;
  countsFile_.reset();
  return pageFile_->Seek(0);
}

int WriteBTreeT::BuildLevel(uint32_t first, uint32_t count) {
  std::memset(indexPage_.get(), 0, pageSize_);
  indexOffset_ = 0;
  levelStarted_ = false;
  pagesWrittenInLevel_ = 0;
  if (!pageFile_->Seek(first * pageSize_)) return 0;
  for (uint32_t number = first; number < first + count; ++number) {
    if (!pageFile_->Read(leafPage_.get(), pageSize_) || !AddChild(number, leafPage_.get())) {
      return 0;
    }
  }
  return 1;
}

int WriteBTreeT::AddChild(uint32_t number, const uint8_t* child) {
  if (PutChild(number, child)) return 1;
  return WriteIndexPage() && PutChild(number, child);
}

int WriteBTreeT::PutChild(uint32_t number, const uint8_t* child) {
  const uint32_t separator = child[0];
  const uint8_t* key = child + 1;  // the child's first key: length byte and bytes
  uint8_t* page = indexPage_.get();
  uint32_t stored;  // length of the key this entry stores
  if (indexOffset_ > 0) {
    // Only the separator's bytes are stored, so it caps the prefix. With "cart" stored last and a
    // child starting with "castle" and separator length 3, shared is 2 and the entry is 3, 2, "s"
    // and the page number: 7 bytes.
    const uint32_t shared = std::min(
        CommonPrefix(storedKey_ + 1, storedKey_[0], key + 1, key[0]), separator);
    if (separator - shared + 2 + kChildNumberBytes > pageSize_ - indexOffset_) return 0;
    uint8_t* out = page + indexOffset_;
    *out++ = static_cast<uint8_t>(separator);
    *out++ = static_cast<uint8_t>(shared);
    std::memcpy(out, key + 1 + shared, separator - shared);
    PutLittleEndian32(out + separator - shared, number);
    indexOffset_ += separator - shared + 2 + kChildNumberBytes;
    stored = separator;
  } else {
    // The first page of a level begins with its first child's whole key, so that it is no
    // greater than any key searched; later pages begin with the separator.
    stored = levelStarted_ ? separator : key[0];
    if (stored + 2 + kChildNumberBytes > pageSize_) return 0;
    page[0] = static_cast<uint8_t>(levelStarted_ ? separator : 0);
    page[1] = static_cast<uint8_t>(stored);
    std::memcpy(page + 2, key + 1, stored);
    PutLittleEndian32(page + 2 + stored, number);
    indexOffset_ = 2 + stored + kChildNumberBytes;
  }
  // Keeps just the stored bytes, not the child's whole key, because a reader can rebuild no more
  // than those when it expands the next entry's shared prefix.
  CopyKey(storedKey_, key, stored);
  levelStarted_ = true;
  return 1;
}

int WriteBTreeT::WriteIndexPage() {
  if (!levelFile_->Write(indexPage_.get(), pageSize_)) return 0;
  std::memset(indexPage_.get(), 0, pageSize_);
  indexOffset_ = 0;
  ++pagesWrittenInLevel_;
  ++pages_;
  return 1;
}

void WriteBTreeT::ReleaseBuffers() {
  leafPage_.reset();
  indexPage_.reset();
}

int WriteBTreeT::WriteHeaderPlaceholder(FileClassT* output) {
  output_ = output;
  headerPosition_ = output->Tell();
  DictionaryHeaderT zeros;
  zeros.magic = 0;
  return zeros.Write(output);
}

int WriteBTreeT::CopyToOutput() {
  if (output_ == nullptr || pageFile_ == nullptr) return 0;
  pagesPosition_ = output_->Tell();
  // The count table already follows the pages in this file, so one copy moves both and
  // countsOffset_ stays valid relative to the first page.
  if (!pageFile_->Close() || !OpenForReading(pageFile_.get(), kCopyBuffer) ||
      !output_->CopyToEnd(pageFile_.get(), 0) || !pageFile_->Delete()) {
    return 0;
  }
  pageFile_.reset();
  countsFile_.reset();
  levelFile_.reset();
  return 1;
}

int WriteBTreeT::WriteHeader() {
  return output_ != nullptr && output_->Seek(headerPosition_) && Header().Write(output_);
}

DictionaryHeaderT WriteBTreeT::Header() const {
  DictionaryHeaderT header;
  // Relative to the dictionary header, whereas countsOffset counts from the first page; valid once
  // CopyToOutput has set pagesPosition_.
  header.pagesOffset = pagesPosition_ - headerPosition_;
  header.countsOffset = countsOffset_;
  header.rootPage = root_;
  header.leafPages = leafPages_;
  header.pageSize = pageSize_;
  header.levels = levels_;
  return header;
}

}  // namespace tessel
