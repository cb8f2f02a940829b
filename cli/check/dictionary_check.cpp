/*
 * Checks one segment's dictionary from its header through the leaves up to the root, and reports
 * broken rules with their byte offsets. The order of the steps matters: CheckHeader sets the page
 * geometry and proves that the pages and the count table lie inside the file, the leaf pass
 * rebuilds the keys, and the index pass compares pages with those below them. The passes meet in
 * page_info_, which must hold a page's first key and byte 0 before its parent is checked. Damage
 * that leaves the layout readable is reported and reading goes on; other damage ends that page or
 * the whole check.
 */
#include "dictionary_check.h"

#include <algorithm>

namespace tessel {
namespace {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kSmallestPage = 16;
constexpr uint32_t kLargestPage = 64 * 1024;
constexpr uint32_t kNoRoot = 0xFFFFFFFF;

std::string Number(uint64_t n) { return std::to_string(n); }

}  // namespace

size_t CommonPrefix(const std::string& a, const std::string& b) {
  const size_t most = std::min(a.size(), b.size());
  size_t n = 0;
  while (n < most && a[n] == b[n]) ++n;
  return n;
}

// Keeps references to file, segment and where, not copies, so all three must outlive this object.
DictionaryCheck::DictionaryCheck(const IndexBytes& file, const SegmentHeader& segment,
                                 const std::string& where, CheckReport* report)
    : file_(file), segment_(segment), where_(where), report_(report) {}

std::string DictionaryCheck::PageName(const char* kind, uint32_t page) const {
  return where_ + " " + kind + " page " + Number(page);
}

void DictionaryCheck::Run(std::vector<DictionaryTerm>* terms) {
  terms->clear();
  if (!CheckHeader()) return;
  if (segment_.leaves == 0) return CheckEmpty();
  page_info_.assign(pages_, Page());
  std::string last_key;
  uint32_t previous_free = 0;
  // last_key and previous_free carry over from one leaf to the next, because key order, separator
  // length and page fill are judged against the page before.
  for (uint32_t page = 0; page < segment_.leaves; ++page) {
    ReadLeaf(page, terms, &last_key, &previous_free);
  }
  if (terms->size() != segment_.terms) {
    report_->Violation("dictionary-terms", where_, segment_.offset,
                       "the segment header says " + Number(segment_.terms) +
                           " terms, the leaf pages hold " + Number(terms->size()));
  }
  CheckIndexLevels();
}

bool DictionaryCheck::CheckHeader() {
  const uint64_t header_at = uint64_t{segment_.offset} + kDictionaryHeaderAt;
  if (segment_.dictionary_magic != kDictionaryHeaderMagic) {
    report_->Violation("dictionary-header", where_, header_at,
                       "the dictionary header begins with " + Number(segment_.dictionary_magic) +
                           ", not 96969696");
  }
  page_size_ = segment_.page_size;
  // Another page size is a violation, but the check goes on with it as long as it lies between 16
  // and 65536. Outside that range it stops here, before a zero could become the divisor below.
  if (page_size_ != kPageSize) {
    report_->Violation("dictionary-header", where_, header_at,
                       "page size " + Number(page_size_) + ", not 4096");
    if (page_size_ < kSmallestPage || page_size_ > kLargestPage) return false;
  }
  if (segment_.pages_offset != kSegmentHeaderBytes - kDictionaryHeaderAt) {
    report_->Violation("dictionary-header", where_, header_at,
                       "page 0 lies " + Number(segment_.pages_offset) +
                           " bytes after the dictionary header, not right after the segment "
                           "header");
  }
  pages_at_ = header_at + segment_.pages_offset;
  if (segment_.counts_offset % page_size_ != 0) {
    report_->Violation("dictionary-header", where_, header_at,
                       "the entry-count table lies " + Number(segment_.counts_offset) +
                           " bytes after page 0, not a whole number of pages");
  }
  // The count table starts where the pages end, so its offset gives their number: 12288 / 4096 is
  // 3 pages, numbered 0 to 2.
  pages_ = segment_.counts_offset / page_size_;
  const uint64_t counts_at = pages_at_ + segment_.counts_offset;
  // Later reads of pages and counts go through raw pointers or unchecked optionals and rely on
  // this test. The table has two bytes per leaf, and the 2ull keeps the sum in 64 bits so that a
  // huge leaf count cannot wrap around.
  if (!file_.Holds(pages_at_, uint64_t{segment_.counts_offset} + 2ull * segment_.leaves) ||
      counts_at + 2ull * segment_.leaves > uint64_t{segment_.offset} + segment_.length) {
    report_->Violation("dictionary-header", where_, header_at,
                       "the dictionary's " + Number(pages_) + " pages and count table run past "
                       "the end of the segment or the file");
    return false;
  }
  // Leaves are the first pages, so this keeps leaf numbers within page_info_, and with at least
  // one leaf it also makes pages_ - 1 a valid page number for the root check.
  if (segment_.leaves > pages_) {
    report_->Violation("dictionary-header", where_, header_at,
                       Number(segment_.leaves) + " leaf pages but only " + Number(pages_) +
                           " pages");
    return false;
  }
  return true;
}

// A session without words writes no page: no leaves, no levels and no root.
void DictionaryCheck::CheckEmpty() {
  const uint64_t header_at = uint64_t{segment_.offset} + kDictionaryHeaderAt;
  if (pages_ != 0 || segment_.levels != 0 || segment_.terms != 0) {
    report_->Violation("dictionary-header", where_, header_at,
                       "no leaf pages, but " + Number(pages_) + " pages, " +
                           Number(segment_.levels) + " levels and " + Number(segment_.terms) +
                           " terms");
  }
  if (segment_.root != kNoRoot) {
    report_->Note(where_, header_at,
                  "empty dictionary with root " + Number(segment_.root) +
                      " (its writer leaves 4294967295)");
  }
}

// end is at most the page size; a page filled to its last byte gives an empty range and passes.
// Only the first stray byte is reported, at its own offset.
void DictionaryCheck::CheckPadding(uint32_t page, uint32_t end, const std::string& where) {
  const uint8_t* bytes = file_.data() + PageOffset(page);
  const uint8_t* stray = std::find_if(bytes + end, bytes + page_size_,
                                      [](uint8_t b) { return b != 0; });
  if (stray != bytes + page_size_) {
    report_->Violation("page-padding", where, PageOffset(page) + (stray - bytes),
                       "non-zero byte after the page's last entry");
  }
}

// Entries start at byte 1. The first is a key length, the key, a value length and the value; later
// ones put a second byte after the key length, the number of bytes shared with the previous key,
// and store only the rest. After "apple", the key "apply" is stored as 5, 4 and "y". A broken
// entry ends the page at once, as the start of the next one is then unknown; the terms read before
// it stay in *terms.
void DictionaryCheck::ReadLeaf(uint32_t page, std::vector<DictionaryTerm>* terms,
                               std::string* last_key, uint32_t* previous_free) {
  const std::string where = PageName("leaf", page);
  const uint64_t at = PageOffset(page);
  const uint8_t* bytes = file_.data() + at;
  const size_t first_term = terms->size();
  std::string key;
  uint32_t off = 1;
  while (off < page_size_) {
    const uint32_t key_length = bytes[off];
    const bool first = terms->size() == first_term;
    // Key length 0 ends the entries, except in first place, where it is the empty key. No other
    // key sorts before that one, so it needs no encoding further on.
    if (!first && key_length == 0) break;
    uint32_t shared = 0;
    uint32_t header = 1;
    if (!first) {
      // If the key length is the page's last byte there is no shared byte to read; taking 0 lets
      // the bounds test below report the entry.
      shared = off + 1 < page_size_ ? bytes[off + 1] : 0;
      header = 2;
      if (shared > key_length || shared > key.size()) {
        report_->Violation("leaf-prefix", where, at + off,
                           "entry " + Number(terms->size() - first_term) + " shares " +
                               Number(shared) + " bytes with a key of " + Number(key.size()) +
                               " and has " + Number(key_length));
        return;
      }
    }
    const uint32_t tail = key_length - shared;
    // The first half proves that the value length byte is inside the page, and only then may the
    // second half read it.
    if (off + header + tail + 1 > page_size_ ||
        off + header + tail + 1 + bytes[off + header + tail] > page_size_) {
      report_->Violation("leaf-entry", where, at + off,
                         "entry " + Number(terms->size() - first_term) +
                             " runs past the end of the page");
      return;
    }
    std::string previous = key;
    key.resize(shared);
    key.append(reinterpret_cast<const char*>(bytes + off + header), tail);
    // The shared count must be the longest possible. A shorter one still rebuilds the right key,
    // so reading goes on after the report.
    if (!first && CommonPrefix(previous, key) != shared) {
      report_->Violation("leaf-prefix", where, at + off,
                         "key " + ShowKey(key) + " is stored sharing " + Number(shared) +
                             " bytes with " + ShowKey(previous) + ", which shares " +
                             Number(CommonPrefix(previous, key)));
    }
    // std::string compares bytes as unsigned, and the strict test makes a repeated key a violation
    // as well. The very first key has no predecessor and passes.
    const bool follows = first_term == 0 && first ? true : *last_key < key;
    if (!follows) {
      report_->Violation("key-order", where, at + off,
                         "key " + ShowKey(key) + " does not follow " + ShowKey(*last_key));
    }
    const uint32_t value_at = off + header + tail;
    const uint32_t value_length = bytes[value_at];
    if (first) {
      page_info_[page].first_key = key;
      // The separator is the shortest prefix that tells the first key from the last key of the
      // page before: "apricot" after "apple" shares 2 bytes, so 3 are needed, "apr". Page 0 has no
      // page before it and takes 1 byte, or 0 for an empty key.
      const size_t want = page == 0 ? std::min<size_t>(1, key.size())
                                    : std::min(CommonPrefix(key, *last_key) + 1, key.size());
      page_info_[page].separator_length = bytes[0];
      if (bytes[0] != want) {
        report_->Violation("leaf-separator", where, at,
                           "byte 0 is " + Number(bytes[0]) + ", but the first key " +
                               ShowKey(key) + " after " + ShowKey(*last_key) + " needs " +
                               Number(want));
      }
      // The size this entry would have had on the previous page: two header bytes, the unshared
      // key bytes, the value length byte and the value. "apricot" after "apple" with a 4-byte
      // value needs 7 + 4 + 3 - 2 = 12 bytes, so the previous page must have been closed with at
      // most 11 free.
      const uint32_t need = key_length + value_length + 3 - CommonPrefix(*last_key, key);
      if (page > 0 && need <= *previous_free) {
        report_->Violation("leaf-fill", PageName("leaf", page - 1), PageOffset(page - 1),
                           "the page was closed with " + Number(*previous_free) +
                               " bytes free, though the next entry (" + Number(need) +
                               " bytes) fits");
      }
    }
    // The offset skips the length byte and points at the value itself.
    terms->push_back({key, at + value_at + 1, value_length});
    *last_key = key;
    off = value_at + 1 + value_length;
  }
  page_info_[page].end = off;
  *previous_free = page_size_ - off;
  const size_t entries = terms->size() - first_term;
  if (entries == 0) {
    report_->Violation("leaf-entry", where, at, "leaf page without entries");
  }
  // Dereferenced without a test because CheckHeader proved that the table holds two bytes for each
  // leaf.
  const uint32_t count =
      *file_.U16(pages_at_ + segment_.counts_offset + 2ull * page);
  if (count != entries) {
    report_->Violation("count-table", where, pages_at_ + segment_.counts_offset + 2ull * page,
                       "the entry-count table says " + Number(count) + " entries, the page holds " +
                           Number(entries));
  }
  CheckPadding(page, off, where);
}

// Entries are coded as on a leaf, but a 4-byte child page number takes the place of the value.
// With "ant" before it, "app" for child 5 is 3, 1, "pp", 5, 0, 0, 0. *entries must come in empty,
// since its emptiness marks the first entry, which has no shared byte.
bool DictionaryCheck::ReadIndexPage(uint32_t page, std::vector<IndexEntry>* entries) {
  const std::string where = PageName("index", page);
  const uint64_t at = PageOffset(page);
  const uint8_t* bytes = file_.data() + at;
  std::string key;
  uint32_t off = 1;
  while (off < page_size_) {
    const uint32_t length = bytes[off];
    const bool first = entries->empty();
    if (!first && length == 0) break;
    uint32_t shared = 0;
    uint32_t header = 1;
    if (!first) {
      shared = off + 1 < page_size_ ? bytes[off + 1] : 0;
      header = 2;
      if (shared > length || shared > key.size()) {
        report_->Violation("index-prefix", where, at + off,
                           "entry " + Number(entries->size()) + " shares " + Number(shared) +
                               " bytes with a key of " + Number(key.size()));
        return false;
      }
    }
    const uint32_t tail = length - shared;
    if (off + header + tail + 4 > page_size_) {
      report_->Violation("index-entry", where, at + off,
                         "entry " + Number(entries->size()) + " runs past the end of the page");
      return false;
    }
    key.resize(shared);
    key.append(reinterpret_cast<const char*>(bytes + off + header), tail);
    const uint8_t* child = bytes + off + header + tail;
    // Child page numbers are the one little-endian field of the file.
    entries->push_back({key, uint32_t{child[0]} | uint32_t{child[1]} << 8 |
                                 uint32_t{child[2]} << 16 | uint32_t{child[3]} << 24});
    off += header + tail + 4;
  }
  // Recorded for the level above, which checks its own entries against this page just as this page
  // is checked against its children.
  page_info_[page].separator_length = bytes[0];
  page_info_[page].first_key = entries->empty() ? std::string() : entries->front().stored_key;
  page_info_[page].end = off;
  CheckPadding(page, off, where);
  return true;
}

// Level 1 indexes the leaves, each further level the one below it, until a level has one
// page: the root, the last page of the dictionary.
void DictionaryCheck::CheckIndexLevels() {
  // Pages below_first up to, but not including, below_end form the level being indexed. With 300
  // leaves and 100 children per index page, level 1 is pages 300 to 302 and level 2 is the root,
  // page 303. A single leaf is its own root, so the loop does not run and the level count stays 0.
  const uint64_t header_at = uint64_t{segment_.offset} + kDictionaryHeaderAt;
  uint32_t below_first = 0;
  uint32_t below_end = segment_.leaves;
  uint32_t page = segment_.leaves;
  uint32_t levels = 0;
  while (below_end - below_first > 1) {
    ++levels;
    const uint32_t level_first = page;
    uint32_t next_child = below_first;
    while (next_child < below_end) {
      // This also bounds the climb: if every index page had just one child, the levels would never
      // shrink to one page.
      if (page >= pages_) {
        report_->Violation("index-level", where_, header_at,
                           "index level " + Number(levels) + " runs out of pages at page " +
                               Number(page));
        return;
      }
      const uint32_t before = next_child;
      CheckIndexPage(page, page == level_first, below_end, &next_child);
      ++page;
      // A page that accounted for no child leaves the level's extent unknown, so the index check
      // stops instead of reporting the same damage on the pages after it.
      if (next_child <= before) return;
    }
    below_first = level_first;
    below_end = page;
  }
  if (levels != segment_.levels) {
    report_->Violation("index-level", where_, header_at,
                       "the dictionary header says " + Number(segment_.levels) +
                           " index levels, the pages form " + Number(levels));
  }
  if (page != pages_) {
    report_->Violation("index-level", where_, header_at,
                       "the dictionary has " + Number(pages_) + " pages, its levels use " +
                           Number(page));
  }
  if (segment_.root != pages_ - 1) {
    report_->Violation("dictionary-root", where_, header_at,
                       "root page " + Number(segment_.root) + " is not the last page " +
                           Number(pages_ - 1));
  }
}

// *next_child moves on by one for each accepted entry. If the page cannot be read or its first
// child is wrong it stays put, which the caller takes as the sign to stop.
void DictionaryCheck::CheckIndexPage(uint32_t page, bool first_of_level, uint32_t below_end,
                                     uint32_t* next_child) {
  const std::string where = PageName("index", page);
  const uint64_t at = PageOffset(page);
  std::vector<IndexEntry> entries;
  if (!ReadIndexPage(page, &entries) || entries.empty()) {
    if (entries.empty()) report_->Violation("index-entry", where, at, "index page without entries");
    return;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& entry = entries[i];
    // Children must come in sequence without gaps or repeats, and the bound keeps an entry from
    // pointing into its own level. It also keeps the page_info_ lookup below within the pages
    // already read.
    if (entry.child != *next_child || entry.child >= below_end) {
      report_->Violation("index-child", where, at,
                         "entry " + Number(i) + " points to page " + Number(entry.child) +
                             ", expected page " + Number(*next_child));
      return;
    }
    const Page& child = page_info_[entry.child];
    // The leftmost entry of a level stores its child's first key whole; the others store just the
    // separator. A child with first key "apricot" and byte 0 of 3 is stored as "apr".
    const bool whole_key = i == 0 && first_of_level;
    const std::string want = whole_key ? child.first_key
                                       : child.first_key.substr(0, child.separator_length);
    if (entry.stored_key != want) {
      report_->Violation("index-separator", where, at,
                         "entry " + Number(i) + " stores " + ShowKey(entry.stored_key) +
                             ", child page " + Number(entry.child) + " needs " + ShowKey(want));
    }
    ++*next_child;
  }
  // Byte 0 is handed up from the first child, so an index page has the separator length of the
  // leftmost leaf under it; the first page of a level has 0.
  const uint32_t want_byte0 =
      first_of_level ? 0 : page_info_[entries.front().child].separator_length;
  if (page_info_[page].separator_length != want_byte0) {
    report_->Violation("index-separator", where, at,
                       "byte 0 is " + Number(page_info_[page].separator_length) + ", expected " +
                           Number(want_byte0));
  }
}

}  // namespace tessel
