// DictionaryCheck: verifies the dictionary B-tree of one segment page by page: the leaf
// layout and prefix compression, byte 0 of every page (its separator length), keys strictly
// ascending as unsigned bytes within and across pages, the entry-count table, and the index
// levels above the leaves (each child page once, in order, with the separator its page
// needs), their number and the root. Gives every key with where its entry value lies. Made by
// SegmentCheck for each segment; reports to a CheckReport.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check_report.h"
#include "index_bytes.h"
#include "index_file_layout.h"

namespace tessel {

struct DictionaryTerm {
  std::string key;
  uint64_t value_offset = 0;  // in the file
  uint32_t value_length = 0;
};

class DictionaryCheck {
 public:
  DictionaryCheck(const IndexBytes& file, const SegmentHeader& segment, const std::string& where,
                  CheckReport* report);

  // Checks the whole dictionary; the keys of its leaf pages, in page order, go to *terms
  // (as far as the pages can be read).
  void Run(std::vector<DictionaryTerm>* terms);

 private:
  struct Page {
    uint32_t separator_length = 0;  // byte 0
    std::string first_key;
    uint32_t end = 0;  // offset of the first byte after the entries
  };
  struct IndexEntry {
    std::string stored_key;
    uint32_t child = 0;
  };

  bool CheckHeader();
  void CheckEmpty();
  uint64_t PageOffset(uint32_t page) const { return pages_at_ + uint64_t{page} * page_size_; }
  std::string PageName(const char* kind, uint32_t page) const;
  void ReadLeaf(uint32_t page, std::vector<DictionaryTerm>* terms, std::string* last_key,
                uint32_t* previous_free);
  // Reads the entries of an index page; 1/0 (0 when an entry runs past the page).
  bool ReadIndexPage(uint32_t page, std::vector<IndexEntry>* entries);
  void CheckPadding(uint32_t page, uint32_t end, const std::string& where);
  void CheckIndexLevels();
  // Checks one index page against the pages below it; *next_child is the child it must start
  // with and becomes the one after its last.
  void CheckIndexPage(uint32_t page, bool first_of_level, uint32_t below_end,
                      uint32_t* next_child);

  const IndexBytes& file_;
  const SegmentHeader& segment_;
  const std::string& where_;
  CheckReport* report_;
  uint64_t pages_at_ = 0;
  uint32_t page_size_ = 0;
  uint32_t pages_ = 0;
  std::vector<Page> page_info_;
};

// The length of the common prefix of a and b.
size_t CommonPrefix(const std::string& a, const std::string& b);

}  // namespace tessel
