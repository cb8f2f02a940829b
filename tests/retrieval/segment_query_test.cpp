// Queries evaluated in one segment: which walks of a long word list fill its group table.
#include "retrieval/segment_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/index_manager.h"
#include "retrieval/index_reader.h"
#include "retrieval/query_vector_base.h"
#include "support/corpus.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::ScratchDir;

// 400 records of "alpha beta gamma": lists of 400 hits each, long enough for a group table.
constexpr uint32_t kRecords = 400;

Corpus ThreeWordRecords() {
  return Corpus(kRecords, tessel_test::Record{"alpha", "beta", "gamma"});
}

// An OR and a lone term step through their lists in order and leave them without a table; the
// operators that skip give each list they walk one. The hits are the same either way.
TEST(SegmentQuery, OnlyWalksWithSkipsFillGroupTables) {
  struct Case {
    const char* query;
    uint32_t hits;
    size_t tables;
  };
  const Case cases[] = {
      {"alpha", kRecords, 0},
      {"alpha | beta", 2 * kRecords, 0},
      {"alpha | beta | gamma", 3 * kRecords, 0},
      {"alpha & beta", 2 * kRecords, 2},
      {"alpha ! beta", 0, 2},
      {"\"alpha beta\"", 2 * kRecords, 2},
  };
  ScratchDir dir;
  const std::string path = dir.File("three.ix");
  BuildOptions options;
  options.mode = WORD_MODE;
  ASSERT_EQ(BuildIndex(path, ThreeWordRecords(), options), IX_OK);
  for (const Case& item : cases) {
    SCOPED_TRACE(item.query);
    IndexManagerT manager;
    ASSERT_EQ(manager.OpenIndex(path.c_str()), IX_OK);
    ASSERT_EQ(manager.StartRetrieval(), IX_OK);
    ASSERT_EQ(manager.Segments()->Readers().size(), 1u);
    IndexReaderT* reader = manager.Segments()->Readers()[0].get();
    char converted[256];
    ixConvertQuery(item.query, converted);
    int32_t status;
    SegmentQueryT query(reader);
    const std::unique_ptr<QueryVectorBaseT> result = query.Run("|&!", converted, &status);
    ASSERT_NE(result, nullptr) << status;
    EXPECT_EQ(result->Entries(), item.hits);
    EXPECT_EQ(reader->GroupTables(), item.tables);
  }
}

}  // namespace
}  // namespace tessel
