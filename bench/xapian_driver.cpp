/*
 * Maps the comparison's records and queries onto Xapian documents and query trees, turning the
 * library's exceptions into a printed message and a 0. The steps depend on each other through the
 * disk: Build writes the database at path, Compact makes the copy beside it, and Open opens only
 * that copy, so Compact must have run before Open. Count then works on the database Open left in
 * database_.
 */
#include "xapian_driver.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "corpus_reader.h"

namespace tessel {

namespace {

std::string CompactPath(const std::string& path) { return path + ".compact"; }

Xapian::Query Made(const BenchQuery& q) {
  const auto first = q.words.begin();
  const auto end = q.words.end();
  switch (q.kind) {
    case BenchQuery::Kind::kTerm:
      return Xapian::Query(q.words[0]);
    case BenchQuery::Kind::kAnd:
      return Xapian::Query(Xapian::Query::OP_AND, first, end);
    case BenchQuery::Kind::kOr:
      return Xapian::Query(Xapian::Query::OP_OR, first, end);
    case BenchQuery::Kind::kNot:
      // Only the first two words take part: records with the first but without the second.
      return Xapian::Query(Xapian::Query::OP_AND_NOT, Xapian::Query(q.words[0]),
                           Xapian::Query(q.words[1]));
    case BenchQuery::Kind::kPhrase:
      // A window as wide as the number of words leaves no room for gaps, so the words must be
      // adjacent and in order.
      return Xapian::Query(Xapian::Query::OP_PHRASE, first, end, q.words.size());
    case BenchQuery::Kind::kNear:
      // Xapian's window counts the positions it spans, both ends included: two words at distance
      // 3, say positions 5 and 8, need a window of 4.
      return Xapian::Query(Xapian::Query::OP_NEAR, first, end, q.distance + 1);
    case BenchQuery::Kind::kPrefix:
      return Xapian::Query(Xapian::Query::OP_WILDCARD, q.words[0]);
  }
  return Xapian::Query();
}

}  // namespace

int XapianDriver::Build(const std::string& corpus, uint32_t records, Level level,
                        uint32_t segments, const std::string& path) {
  try {
    std::filesystem::remove_all(path);
    Xapian::WritableDatabase db(path, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_NO_SYNC);
    CorpusReader reader;
    if (!reader.Open(corpus)) return 0;
    std::string text;
    std::string lowered;
    std::vector<std::string_view> words;
    uint32_t record = 0;
    uint32_t segment = 0;
    while (reader.Next(&text)) {
      // Checked before the record is added, so the commit covers just the records before the
      // boundary.
      if (record > 0 && record == SegmentEnd(segment, segments, records)) {
        db.commit();
        ++segment;
      }
      Tokenise(text, &lowered, &words);
      Xapian::Document document;
      Xapian::termpos position = 0;
      for (const std::string_view w : words) {
        if (level == Level::kWord) {
          document.add_posting(std::string(w), ++position);
        } else {
          // Repeats of a word in one record raise its frequency in the document but add no further
          // posting, unlike at word level.
          document.add_term(std::string(w));
        }
      }
      db.add_document(document);
      ++record;
    }
    db.commit();
    db.close();
    return 1;
  } catch (const Xapian::Error& e) {
    std::fprintf(stderr, "xapian: %s\n", e.get_description().c_str());
    return 0;
  }
}

uint64_t XapianDriver::Compact(const std::string& path) {
  try {
    // Clears the copy left by an earlier run, so that the size returned is that of the new one.
    std::filesystem::remove_all(CompactPath(path));
    Xapian::Database(path).compact(CompactPath(path), Xapian::DBCOMPACT_SINGLE_FILE);
    return std::filesystem::file_size(CompactPath(path));
  } catch (const Xapian::Error& e) {
    std::fprintf(stderr, "xapian: %s\n", e.get_description().c_str());
    return 0;
  }
}

int XapianDriver::Open(const std::string& path) {
  try {
    database_ = std::make_unique<Xapian::Database>(CompactPath(path));
    return 1;
  } catch (const Xapian::Error& e) {
    std::fprintf(stderr, "xapian: %s\n", e.get_description().c_str());
    return 0;
  }
}

int XapianDriver::Count(const BenchQuery& query, uint64_t* records) {
  try {
    Xapian::Enquire enquire(*database_);
    enquire.set_query(Made(query));
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    enquire.set_docid_order(Xapian::Enquire::ASCENDING);
    const Xapian::doccount all = database_->get_doccount();
    // Asking for as many matches as there are documents, and having that many checked, makes the
    // size of the set an exact count rather than an estimate or a first page.
    const Xapian::MSet matches = enquire.get_mset(0, all, all);
    *records = matches.size();
    return 1;
  } catch (const Xapian::Error& e) {
    std::fprintf(stderr, "xapian: %s\n", e.get_description().c_str());
    return 0;
  }
}

void XapianDriver::Close() { database_.reset(); }

}  // namespace tessel
