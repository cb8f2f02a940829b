/*
 * Drives SQLite's FTS5 through two separate phases that share nothing but the database file.
 * Building and compacting each use a connection of their own and close it before returning.
 * Querying keeps one read-only connection and one prepared count statement between calls, so Count
 * needs a successful Open first. Results are 1 for success and 0 for failure, with SQLite's
 * message sent to stderr.
 */
#include "fts5_driver.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "corpus_reader.h"

namespace tessel {

namespace {

// Returns 0 in every case, so a caller can report and fail in one return statement. It must run
// before db is closed, since the message is read from the handle.
int Failed(sqlite3* db, const char* what) {
  std::fprintf(stderr, "fts5: %s: %s\n", what, db != nullptr ? sqlite3_errmsg(db) : "no db");
  return 0;
}

int Run(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : Failed(db, sql);
}

// Renders a query in FTS5 match syntax: words {a, b} with distance 5 become NEAR(a b, 5) for
// kNear, and a AND b for kAnd.
std::string Written(const BenchQuery& q) {
  switch (q.kind) {
    case BenchQuery::Kind::kTerm:
      return q.words[0];
    case BenchQuery::Kind::kAnd:
      return Join(q.words, " AND ");
    case BenchQuery::Kind::kOr:
      return Join(q.words, " OR ");
    case BenchQuery::Kind::kNot:
      return Join(q.words, " NOT ");
    case BenchQuery::Kind::kPhrase:
      return Quoted(q.words);
    case BenchQuery::Kind::kNear:
      return "NEAR(" + Join(q.words, " ") + ", " + std::to_string(q.distance) + ")";
    case BenchQuery::Kind::kPrefix:
      return q.words[0] + "*";
  }
  return {};
}

// The rows of one corpus, inserted through one prepared statement.
int Insert(sqlite3* db, const std::string& corpus, uint32_t records, uint32_t segments) {
  CorpusReader reader;
  if (!reader.Open(corpus)) return 0;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO t(body) VALUES(?)", -1, &insert, nullptr) !=
      SQLITE_OK) {
    return Failed(db, "prepare insert");
  }
  std::string text;
  uint32_t record = 0;
  uint32_t segment = 0;
  int ok = Run(db, "BEGIN");
  while (ok && reader.Next(&text)) {
    // record counts the rows already inserted, so the commit falls before the first row of the
    // next segment.
    if (record > 0 && record == SegmentEnd(segment, segments, records)) {
      ok = Run(db, "COMMIT") && Run(db, "BEGIN");
      ++segment;
    }
    // SQLITE_STATIC makes SQLite keep the pointer without copying; text stays unchanged until the
    // step below has used it.
    sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) ok = Failed(db, "insert");
    sqlite3_reset(insert);
    ++record;
  }
  sqlite3_finalize(insert);
  return ok && Run(db, "COMMIT");
}

}  // namespace

Fts5Driver::~Fts5Driver() { Close(); }

int Fts5Driver::Build(const std::string& corpus, uint32_t records, Level level,
                      uint32_t segments, const std::string& path) {
  std::error_code ignored;
  // A leftover file would already hold table t and make CREATE fail; a missing file is no error
  // here.
  std::filesystem::remove(path, ignored);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    Failed(db, "open");
    // SQLite usually hands back a handle even when opening fails, and it still has to be closed.
    sqlite3_close(db);
    return 0;
  }
  const char* table = level == Level::kWord
                          ? "CREATE VIRTUAL TABLE t USING fts5(body, content='', "
                            "tokenize=\"ascii\", detail=full)"
                          : "CREATE VIRTUAL TABLE t USING fts5(body, content='', "
                            "tokenize=\"ascii\", detail=none)";
  const int ok = Run(db, "PRAGMA synchronous=OFF") && Run(db, table) &&
                 Insert(db, corpus, records, segments);
  sqlite3_close(db);
  return ok;
}

uint64_t Fts5Driver::Compact(const std::string& path) {
  sqlite3* db = nullptr;
  const int ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && Run(db, "VACUUM");
  sqlite3_close(db);
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return ok && !error ? bytes : 0;
}

int Fts5Driver::Open(const std::string& path) {
  Close();
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    return Failed(db_, "open");
  }
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM t WHERE t MATCH ?", -1, &count_,
                         nullptr) != SQLITE_OK) {
    return Failed(db_, "prepare count");
  }
  return 1;
}

int Fts5Driver::Count(const BenchQuery& query, uint64_t* records) {
  const std::string written = Written(query);
  sqlite3_bind_text(count_, 1, written.c_str(), -1, SQLITE_TRANSIENT);
  // An aggregate without GROUP BY yields one row even when nothing matches, so anything but
  // SQLITE_ROW is an error and leaves *records untouched.
  const int stepped = sqlite3_step(count_);
  if (stepped == SQLITE_ROW) *records = static_cast<uint64_t>(sqlite3_column_int64(count_, 0));
  sqlite3_reset(count_);
  return stepped == SQLITE_ROW ? 1 : Failed(db_, written.c_str());
}

// The statement goes first, because sqlite3_close refuses a connection with unfinalized
// statements. Both calls accept null, so repeated closing is harmless.
void Fts5Driver::Close() {
  sqlite3_finalize(count_);
  count_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace tessel
