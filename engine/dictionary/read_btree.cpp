#include "dictionary/read_btree.h"

#include <cstring>
#include <mutex>
#include <new>

#include "dictionary/dictionary_header.h"
#include "dictionary/key_order.h"
#include "storage/file_class.h"

namespace tessel {

namespace {

// The root number of a dictionary without keys: pages − 1 with no pages.
constexpr uint32_t kNoRoot = 0xFFFFFFFFu;
// Entry counts are 16-bit, so no page may hold more entries than that; a page of 64 KiB,
// with entries of at least three bytes, never does.
constexpr uint32_t kLargestPage = 64 * 1024;
constexpr uint32_t kSmallestPage = 16;
constexpr uint32_t kCountViewBuffer = 1024;
constexpr uint32_t kChildNumberBytes = 4;

// The n bytes at *at, moving *at past them; null when they run past the page.
const uint8_t* TakeBytes(const uint8_t* page, uint32_t size, uint32_t* at, uint32_t n) {
  if (*at > size || n > size - *at) return nullptr;
  const uint8_t* bytes = page + *at;
  *at += n;
  return bytes;
}

// A page's entries end at a zero length byte or at the end of the page.
bool HasEntryAt(const uint8_t* page, uint32_t size, uint32_t at) {
  return at < size && page[at] != 0;
}

// Child page numbers are the one little-endian integer of the index file.
uint32_t LittleEndian32(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = kChildNumberBytes - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Rebuilds into key the entry's key of length bytes: its first shared bytes are those of
// base, the rest follow in the page. 0 when the entry claims more than base or the page has.
int RebuildKey(const uint8_t* page, uint32_t size, uint32_t* at, uint8_t length, uint8_t shared,
               const uint8_t* base, uint8_t* key) {
  if (shared > length || shared > base[0]) return 0;
  const uint8_t* rest = TakeBytes(page, size, at, length - shared);
  if (rest == nullptr) return 0;
  key[0] = length;
  std::memcpy(key + 1, base + 1, shared);
  std::memcpy(key + 1 + shared, rest, length - shared);
  return 1;
}

// Decodes the leaf entry at the cursor's offset (the page's first entry when first) into the
// cursor's spare key buffer and makes it the current entry. Nothing but the spare buffer is
// touched until the entry has proved whole, so a damaged entry leaves the cursor as it was.
// Operations that decode several entries work on a copy for the same reason.
int DecodeLeafEntry(const uint8_t* page, uint32_t size, bool first, BTreeCursorT* cursor) {
  uint32_t at = first ? 1 : cursor->offset;
  const uint8_t* head = TakeBytes(page, size, &at, first ? 1 : 2);
  if (head == nullptr) return 0;
  const uint8_t shared = first ? 0 : head[1];
  if (!RebuildKey(page, size, &at, head[0], shared, cursor->Key(), cursor->PreviousBuffer())) {
    return 0;
  }
  const uint8_t* valueLength = TakeBytes(page, size, &at, 1);
  if (valueLength == nullptr) return 0;
  const uint8_t* value = TakeBytes(page, size, &at, *valueLength);
  if (value == nullptr) return 0;
  cursor->value[0] = *valueLength;
  std::memcpy(cursor->value + 1, value, *valueLength);
  cursor->SwapKeys();
  cursor->offset = at;
  cursor->index = first ? 0 : cursor->index + 1;
  cursor->place = BTreeCursorT::Place::kOnKey;
  return 1;
}

int LoadFirstEntry(const uint8_t* page, uint32_t size, BTreeCursorT* cursor) {
  return DecodeLeafEntry(page, size, true, cursor);
}

// Entry target (0 = first) of the page, decoded forward from the first, as prefix
// compression allows no other way.
int LoadEntry(const uint8_t* page, uint32_t size, uint32_t target, BTreeCursorT* cursor) {
  if (!LoadFirstEntry(page, size, cursor)) return 0;
  while (cursor->index < target) {
    if (!HasEntryAt(page, size, cursor->offset)) return 0;
    if (!DecodeLeafEntry(page, size, false, cursor)) return 0;
  }
  return 1;
}

int LoadLastEntry(const uint8_t* page, uint32_t size, BTreeCursorT* cursor) {
  if (!LoadFirstEntry(page, size, cursor)) return 0;
  while (HasEntryAt(page, size, cursor->offset)) {
    if (!DecodeLeafEntry(page, size, false, cursor)) return 0;
  }
  return 1;
}

// The number of entries of a leaf page; 0 when one of them is damaged.
uint32_t CountEntries(const uint8_t* page, uint32_t size) {
  BTreeCursorT probe;
  return LoadLastEntry(page, size, &probe) ? probe.index + 1 : 0;
}

// The key part of one entry as it stands in its page: the key's length, the bytes it shares
// with the key before it, and the rest of its bytes.
struct EntryKey {
  uint8_t length;
  uint8_t shared;
  const uint8_t* rest;
};

// Takes the key part of the entry at *at (the page's first entry when first), moving *at past
// it; 0 when it runs past the page or claims more shared bytes than it or the key before it,
// of previousLength bytes, has.
int TakeEntryKey(const uint8_t* page, uint32_t size, bool first, uint8_t previousLength,
                 uint32_t* at, EntryKey* entry) {
  const uint8_t* head = TakeBytes(page, size, at, first ? 1 : 2);
  if (head == nullptr) return 0;
  entry->length = head[0];
  entry->shared = first ? 0 : head[1];
  if (entry->shared > entry->length || entry->shared > previousLength) return 0;
  entry->rest = TakeBytes(page, size, at, entry->length - entry->shared);
  return entry->rest != nullptr;
}

// The same for a leaf entry, whose value is passed over.
int TakeLeafEntry(const uint8_t* page, uint32_t size, bool first, uint8_t previousLength,
                  uint32_t* at, EntryKey* entry) {
  if (!TakeEntryKey(page, size, first, previousLength, at, entry)) return 0;
  const uint8_t* valueLength = TakeBytes(page, size, at, 1);
  return valueLength != nullptr && TakeBytes(page, size, at, *valueLength) != nullptr;
}

// Orders the keys of one page, taken in page order, against a searched key without rebuilding
// them. An entry that shares more bytes with the key before it than that key has in common
// with the searched one orders as that key does; any other entry begins with the searched
// key's first shared bytes and is compared from there on.
class KeyMatcher {
 public:
  explicit KeyMatcher(const uint8_t* key) : key_(key) {}

  // Negative, zero or positive as the entry's key orders before, equal to or after the
  // searched key. REQUIRES: the entries before it in the page have been ordered.
  int Order(const EntryKey& entry) {
    if (entry.shared > common_) return order_;
    const uint32_t limit = entry.length < key_[0] ? entry.length : key_[0];
    uint32_t n = entry.shared;
    while (n < limit && entry.rest[n - entry.shared] == key_[1 + n]) ++n;
    common_ = n;
    order_ = n < limit ? int{entry.rest[n - entry.shared]} - int{key_[1 + n]}
                       : int{entry.length} - int{key_[0]};
    return order_;
  }

 private:
  const uint8_t* key_;
  uint32_t common_ = 0;  // bytes the last key ordered has in common with the searched one
  int order_ = 0;
};

// The child of an index page among whose keys key belongs. An entry's separator is no
// greater than any key of its child and greater than every key of the children before it;
// the page's first entry holds a key no greater than any key of its first child. 0 when an
// entry runs past the page or claims more shared bytes than the key before it has.
int ChooseChild(const uint8_t* page, uint32_t size, const uint8_t* key, uint32_t* child) {
  KeyMatcher matcher(key);
  uint32_t at = 1;
  uint8_t previousLength = 0;
  bool first = true;
  do {
    EntryKey entry;
    if (!TakeEntryKey(page, size, first, previousLength, &at, &entry)) return 0;
    const uint8_t* number = TakeBytes(page, size, &at, kChildNumberBytes);
    if (number == nullptr) return 0;
    const int order = matcher.Order(entry);
    if (!first && order > 0) return 1;
    *child = LittleEndian32(number);
    if (order >= 0) return 1;
    previousLength = entry.length;
    first = false;
  } while (HasEntryAt(page, size, at));
  return 1;
}

}  // namespace

ReadBTreeT::ReadBTreeT(uint32_t pageBudget) : pageBudget_(pageBudget) {}

ReadBTreeT::~ReadBTreeT() {
  if (!Attached()) return;
  file_->ReleasePages(pageBudget_);
  file_->RaisePageLimit(-static_cast<int32_t>(pageBudget_));
}

int ReadBTreeT::Attach(FileClassT* file) {
  if (Attached()) return 0;
  const uint32_t headerPosition = file->Tell();
  DictionaryHeaderT header;
  if (!header.Read(file) || !TakeGeometry(header, headerPosition)) return 0;
  if (leafPages_ > 0 && uint64_t{countsPosition_} + 2ull * leafPages_ > file->FileSize()) {
    return 0;
  }
  file_ = file;
  file_->RaisePageLimit(static_cast<int32_t>(pageBudget_));
  return 1;
}

// Only trees the writer can make pass: one leaf page and no index level, or at least two leaf
// pages under at least one page per level, with the count table right after the last page.
// The reader then knows that every valid page number lies below the root's and every
// position it computes fits in 32 bits.
int ReadBTreeT::TakeGeometry(const DictionaryHeaderT& header, uint32_t headerPosition) {
  if (header.pageSize < kSmallestPage || header.pageSize > kLargestPage) return 0;
  const uint64_t pagesPosition = uint64_t{headerPosition} + header.pagesOffset;
  const uint64_t countsPosition = pagesPosition + header.countsOffset;
  if (countsPosition + 2ull * header.leafPages > UINT32_MAX) return 0;
  if (header.leafPages == 0) {
    if (header.rootPage != kNoRoot || header.levels != 0) return 0;
  } else {
    if (header.rootPage == kNoRoot) return 0;
    const uint64_t pages = uint64_t{header.rootPage} + 1;
    const uint64_t leastPages = uint64_t{header.leafPages} + header.levels;
    const bool shapeFits = header.levels == 0 ? header.leafPages == 1 && pages == 1
                                              : header.leafPages >= 2 && pages >= leastPages;
    if (!shapeFits || header.countsOffset != pages * header.pageSize) return 0;
  }
  pagesPosition_ = static_cast<uint32_t>(pagesPosition);
  countsPosition_ = static_cast<uint32_t>(countsPosition);
  leafPages_ = header.leafPages;
  rootPage_ = header.rootPage;
  pageSize_ = header.pageSize;
  levels_ = header.levels;
  return 1;
}

int ReadBTreeT::LoadRoot() {
  if (!Attached()) return 0;
  if (rootLoaded_ || leafPages_ == 0) {
    rootLoaded_ = true;
    return 1;
  }
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[pageSize_]);
  if (block == nullptr || !file_->ReadAt(pagesPosition_ + rootPage_ * pageSize_, block.get(),
                                          pageSize_)) {
    return 0;
  }
  root_ = std::move(block);
  rootLoaded_ = true;
  return 1;
}

const uint8_t* ReadBTreeT::Page(uint32_t number) {
  if (number > rootPage_) return nullptr;
  if (number == rootPage_ && root_ != nullptr) return root_.get();
  return file_->GetPage(pagesPosition_ + number * pageSize_, pageSize_);
}

int ReadBTreeT::Search(BTreeCursorT* cursor, const uint8_t* key) {
  if (!rootLoaded_) return kFailed;
  if (leafPages_ == 0) {
    cursor->place = BTreeCursorT::Place::kAfterLast;
    return kNotFound;
  }
  const std::unique_lock<std::mutex> pages = file_->HoldPages();
  BTreeCursorT found = *cursor;
  if (!Descend(key, &found.page)) return kFailed;
  const int answer = SearchLeaf(&found, key);
  if (answer != kFailed) *cursor = found;
  return answer;
}

// Children always precede their parent (the tree is written bottom-up), and the last index
// level points at leaves: so each step goes to a lower page number and the descent ends
// after the header's levels however the pages are damaged.
int ReadBTreeT::Descend(const uint8_t* key, uint32_t* leaf) {
  uint32_t number = rootPage_;
  const uint8_t* page = root_.get();
  for (uint32_t level = levels_; level > 0; --level) {
    uint32_t child = 0;
    if (!ChooseChild(page, pageSize_, key, &child)) return 0;
    const bool childFits = level == 1 ? child < leafPages_ : child >= leafPages_ && child < number;
    if (!childFits) return 0;
    number = child;
    page = Page(number);
    if (page == nullptr) return 0;
  }
  *leaf = number;
  return 1;
}

// The entries before the one the search stops on are only passed over: the cursor decodes
// that one alone, whose shared bytes are the searched key's.
int ReadBTreeT::SearchLeaf(BTreeCursorT* cursor, const uint8_t* key) {
  const uint8_t* page = Page(cursor->page);
  if (page == nullptr) return kFailed;
  KeyMatcher matcher(key);
  uint32_t at = 1;
  uint8_t previousLength = 0;
  for (uint32_t index = 0; index == 0 || HasEntryAt(page, pageSize_, at); ++index) {
    const uint32_t start = at;
    EntryKey entry;
    if (!TakeLeafEntry(page, pageSize_, index == 0, previousLength, &at, &entry)) {
      return kFailed;
    }
    const int order = matcher.Order(entry);
    if (order >= 0) {
      std::memcpy(cursor->CurrentBuffer(), key, key[0] + 1u);
      cursor->offset = start;
      cursor->index = index - 1;
      if (!DecodeLeafEntry(page, pageSize_, index == 0, cursor)) return kFailed;
      return order == 0 ? kFound : kNotFound;
    }
    previousLength = entry.length;
  }
  // Every key of the page is smaller: the key lies between this page and the next.
  if (cursor->page + 1 < leafPages_) {
    return MoveToPage(cursor, cursor->page + 1) ? kNotFound : kFailed;
  }
  if (!LoadLastEntry(page, pageSize_, cursor)) return kFailed;
  cursor->place = BTreeCursorT::Place::kAfterLast;
  ++cursor->index;
  return kNotFound;
}

int ReadBTreeT::MoveToPage(BTreeCursorT* cursor, uint32_t number) {
  const uint8_t* page = Page(number);
  if (page == nullptr || !LoadFirstEntry(page, pageSize_, cursor)) return 0;
  cursor->page = number;
  return 1;
}

int ReadBTreeT::StepForward(BTreeCursorT* cursor) {
  if (!Attached()) return kFailed;
  if (leafPages_ == 0 || cursor->place == BTreeCursorT::Place::kAfterLast) return kNoNext;
  const std::unique_lock<std::mutex> pages = file_->HoldPages();
  if (cursor->place == BTreeCursorT::Place::kBeforeFirst) {
    return MoveToPage(cursor, 0) ? kMoved : kFailed;
  }
  if (cursor->page >= leafPages_) return kFailed;
  const uint8_t* page = Page(cursor->page);
  if (page == nullptr) return kFailed;
  if (HasEntryAt(page, pageSize_, cursor->offset)) {
    return DecodeLeafEntry(page, pageSize_, false, cursor) ? kMoved : kFailed;
  }
  if (cursor->page + 1 == leafPages_) return kNoNext;
  return MoveToPage(cursor, cursor->page + 1) ? kMoved : kFailed;
}

int ReadBTreeT::StepBack(BTreeCursorT* cursor) {
  if (!Attached()) return kFailed;
  if (leafPages_ == 0 || cursor->place == BTreeCursorT::Place::kBeforeFirst) return kNoPrevious;
  if (cursor->page >= leafPages_) return kFailed;
  if (cursor->index == 0 && cursor->page == 0) return kNoPrevious;
  const std::unique_lock<std::mutex> pages = file_->HoldPages();
  BTreeCursorT previous = *cursor;
  if (cursor->index > 0) {
    const uint8_t* page = Page(cursor->page);
    if (page == nullptr || !LoadEntry(page, pageSize_, cursor->index - 1, &previous)) {
      return kFailed;
    }
  } else {
    previous.page = cursor->page - 1;
    const uint8_t* page = Page(previous.page);
    if (page == nullptr || !LoadLastEntry(page, pageSize_, &previous)) return kFailed;
  }
  *cursor = previous;
  return kMoved;
}

int ReadBTreeT::SeekOrdinal(BTreeCursorT* cursor, uint32_t ordinal) {
  if (!Attached() || ordinal == 0 || leafPages_ == 0) return kFailed;
  if (!OpenCountView()) return kFailed;
  if (ordinal <= before_ || scanPage_ == 0 || countView_->Tell() != scanPosition_) {
    if (!RestartCountScan()) return kFailed;
  }
  if (!ScanCountsTo(ordinal)) return kFailed;
  const std::unique_lock<std::mutex> pages = file_->HoldPages();
  const uint32_t number = scanPage_ - 1;
  const uint8_t* page = Page(number);
  if (page == nullptr) return kFailed;
  BTreeCursorT found = *cursor;
  found.page = number;
  const uint32_t target = static_cast<uint32_t>(ordinal - before_ - 1);
  // A count that disagrees with its page would put later ordinals on the wrong keys.
  if (!LoadEntry(page, pageSize_, target, &found) ||
      CountEntries(page, pageSize_) != counted_ - before_) {
    return kFailed;
  }
  *cursor = found;
  return kMoved;
}

int ReadBTreeT::OpenCountView() {
  if (countView_ != nullptr) return 1;
  std::unique_ptr<FileClassT> view(new (std::nothrow) FileClassT(file_, kCountViewBuffer));
  if (view == nullptr || !view->Status()) return 0;
  countView_ = std::move(view);
  return 1;
}

int ReadBTreeT::RestartCountScan() {
  scanPage_ = 0;
  counted_ = 0;
  before_ = 0;
  scanPosition_ = countsPosition_;
  return countView_->Seek(countsPosition_);
}

int ReadBTreeT::ScanCountsTo(uint32_t ordinal) {
  while (counted_ < ordinal && scanPage_ < leafPages_) {
    uint16_t count = 0;
    if (!countView_->ReadU16(&count)) return 0;
    before_ = counted_;
    counted_ += count;
    ++scanPage_;
    scanPosition_ += 2;
  }
  return ordinal <= counted_;
}

}  // namespace tessel
