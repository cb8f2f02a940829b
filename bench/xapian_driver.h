// XapianDriver: the comparison's Xapian driver. One document per record whose terms are the
// corpus reader's words, unstemmed, with their positions (from 1) at word level and without
// at record level; a commit ends each segment. The size is that of the database compacted
// into a single file, which the queries then run on, counting every matching document with a
// boolean weight. Owned by compare_bench.
#pragma once

#include <xapian.h>

#include <memory>
#include <string>

#include "index_driver.h"

namespace tessel {

class XapianDriver : public IndexDriver {
 public:
  std::string Name() const override { return "xapian"; }
  int Build(const std::string& corpus, uint32_t records, Level level, uint32_t segments,
            const std::string& path) override;
  uint64_t Compact(const std::string& path) override;
  int Open(const std::string& path) override;
  int Count(const BenchQuery& query, uint64_t* records) override;
  void Close() override;

 private:
  std::unique_ptr<Xapian::Database> database_;
};

}  // namespace tessel
