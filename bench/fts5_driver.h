// Fts5Driver: the comparison's SQLite FTS5 driver. One row per record in a contentless table
// (the index alone, as the other engines keep no copy of the text either) with
// tokenize="ascii" (detail=full at word level, detail=none at record level), filled in one
// transaction per segment; its size is the database file's after VACUUM. A query counts every
// matching row. Owned by compare_bench.
#pragma once

#include <string>

#include "index_driver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessel {

class Fts5Driver : public IndexDriver {
 public:
  ~Fts5Driver() override;

  std::string Name() const override { return "fts5"; }
  int Build(const std::string& corpus, uint32_t records, Level level, uint32_t segments,
            const std::string& path) override;
  uint64_t Compact(const std::string& path) override;
  int Open(const std::string& path) override;
  int Count(const BenchQuery& query, uint64_t* records) override;
  void Close() override;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
};

}  // namespace tessel
