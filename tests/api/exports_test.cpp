// The library as a client sees it: only tessel32.h and libtessel32.so.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

// Runs nm on the shared library and keeps the third field of its output lines, the symbol name. If
// the pipe can't be opened the set comes back empty, so a comparison with a list of expected names
// fails instead of passing unnoticed.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // The widths in the scan format are one less than these sizes (63, 7 and 899), which leaves
    // room for the terminating zero. Change a size and its width together.
    char address[64], type[8], name[900];
    // A defined symbol prints as address, type letter and name, so a line like "0000000000001139 T
    // ixFindKey" gives three fields. Lines that give fewer are skipped.
    if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

// Comparing whole sets fails in both directions: when a listed function is not exported, and when
// a helper that should stay internal becomes visible. Adding an export therefore means changing
// this list and the count below it.
TEST(Exports, LibraryDefinesExactlyTheThirtySixFunctions) {
  const std::set<std::string> expected = {
      "ixCreateIndexManager", "ixDestroyIndexManager", "ixCreateIndex", "ixOpenIndex",
      "ixCloseIndex", "ixNumberOfRecordsInIndex", "ixOptomizeIndex", "ixStartIndexingSession",
      "ixIndexWord", "ixIndexWordSpecial", "ixIncrementRecord", "ixEndIndexingSession",
      "ixStartRetrievalSession", "ixEndRetrievalSession", "ixProcessQuery",
      "ixGetCurrentQueryVector", "ixFindKey", "ixCurrentKey", "ixNextKey", "ixPreviousKey",
      "ixCreateResultVector", "ixDeleteResultVector", "ixVectorRewind", "ixVectorAddHit",
      "ixVectorCurrentHit", "ixVectorNextHit", "ixVectorNextRecord", "ixVectorPreviousHit",
      "ixVectorPreviousRecord", "ixNumHits", "ixVectorAnd", "ixVectorOr", "ixVectorNot",
      "ixConvertQuery", "ixStemEnglishWord", "ixGetStatusMessage"};
  // A set drops duplicates, so a name typed twice in the list would leave 35 entries. This stops
  // the test before it compares against a wrong list.
  ASSERT_EQ(expected.size(), 36u);
  EXPECT_EQ(DefinedDynamicSymbols(TESSEL_LIBRARY), expected);
}

// Filling the buffer with 'x' first makes the call responsible for the terminating zero. The
// conversion to a string stops at the first zero byte, so stray text after a message that is too
// short shows up as a mismatch.
std::string MessageOf(int32_t code) {
  char output[IX_STATUS_MESSAGE_SIZE];
  std::memset(output, 'x', sizeof output);
  ixGetStatusMessage(&code, output);
  return output;
}

TEST(Exports, EveryStatusCodeHasItsExactMessage) {
  struct Case {
    int32_t code;
    const char* message;
  };
  // Expected for codes without a message of their own: -18 and -36, which are gaps inside the
  // range, and 5 and -38, the first values beyond its two ends.
  const char* kFallback = "No Error.  Everything is working O.K. as far as is known.";
  const Case cases[] = {
      {4, "Whatever you have been working with is full."},
      {3, "What you were looking for has been found."},
      {2, "What you were looking for was not found."},
      {1, "We are at the end of the query vector."},
      {0, "No error has occurred that has been detected."},
      {-1, "Not enough memory.  Try freeing up some memory by closing down unneeded "
           "applications."},
      {-2, "File is read only."},
      {-3, "Error reading from file."},
      {-4, "Error writing to file.  Check to make sure the disk is ready and has space."},
      {-5, "We were not able to seek where we wanted to go.  Check that the drive is ready."},
      {-6, "Not able to find the file.  Check to make sure file exists and that the drive is "
           "ready."},
      {-7, "No such drive.  Change drive specification or buy a new drive."},
      {-8, "The file is locked by another process.  Check to make sure that this file isn't "
           "already being used by another application."},
      {-9, "A file by that name already exists."},
      {-10, "For some reason the file can't be deleted.  Make sure the file exists and is not "
            "being used by another process."},
      {-11, "Can't open the file specified.  Make sure the file exists and that the drive is "
            "ready."},
      {-12, "Can't close the file specified.  Check to make sure the drive is ready."},
      {-13, "File is not index file or is corrupt.  For some reason, the file can't be "
            "identified as an index file."},
      {-14, "Index is locked by another process.  Try closing any other applications which "
            "might be using this same file."},
      {-15, "No current key. Need to search for a key before asking for the current key."},
      {-16, "End of the wordlist."},
      {-17, "The index isn't loaded.  Load the index before doing anything."},
      {-19, "There isn't a current hit."},
      {-20, "The parameter in the expression is malformed.  Check the expression to ensure all "
            "the parameters are correct."},
      {-21, "Something is wrong with the query expression.  Look for errors in the "
            "expression."},
      {-22, "There are mismatched quotes in the query expression.  Check the useage of quotes "
            "within the query expression."},
      {-23, "There are mismatched parens \"()\" in the query expression."},
      {-24, "There is a extra right paren \")\" in the query expression."},
      {-25, "There is an extra left paren \"(\" in the query expression."},
      {-26, "You need a term on both sides of a range (i.e., X - Y)."},
      {-27, "A left angle bracket \"<\" is expected in the query expression.  Check the usage "
            "of the angle brackets within the query expression."},
      {-28, "A right angle bracket \">\" is expected in the query expression.  Check the usage "
            "of angle brackets within the query expression."},
      {-29, "The only operators allowed inside a quote are: Or, Left Parentheses, Right "
            "Parentheses -- |,(,)"},
      {-30, "Missing a right hand quote in the query expression."},
      {-31, "The Query Term must be a hex number i.e, 0xffaa."},
      {-32, "Before querying the index or otherwise manipulating it, some data needs to be "
            "added to it."},
      {-33, "The Index Has Not Been Properly Initialized for Searching."},
      {-34, "The Index Has Not Been Initialized for Indexing."},
      {-35, "The Compression Routines Have Detected an Error."},
      {-37, "An error has occured.  Check to make sure the drive is ready, and there is plenty "
            "of disk space and memory."},
      {-18, kFallback},
      {-36, kFallback},
      {5, kFallback},
      {-38, kFallback},
  };
  // Collects the length of the longest expected text, which is then used to check the size
  // constant that clients use for their buffers.
  size_t longest = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MessageOf(c.code), c.message);
    longest = std::max(longest, std::strlen(c.message));
  }
  // The constant must be exact: the longest message plus one byte for the terminating zero. A
  // longer message added to the table fails here until the constant grows with it, and a constant
  // that is too generous fails as well.
  EXPECT_EQ(longest + 1, static_cast<size_t>(IX_STATUS_MESSAGE_SIZE));
}

TEST(Exports, DestroyChecksTheHandleTag) {
  // The odd start value shows that the call really writes the status, since it is none of the
  // results expected here.
  int32_t status = -99;
  void* manager = ixCreateIndexManager(&status);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(status, IX_OK);

  // A block the library did not create, passed off as a manager. The copy taken before the call
  // shows that a refused destroy leaves the caller's memory byte for byte as it was.
  uint32_t foreign[8] = {0, 0, 1, 0x12345678u, 7, 7, 7, 7};
  uint32_t before[8];
  std::memcpy(before, foreign, sizeof foreign);
  ixDestroyIndexManager(foreign, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  EXPECT_EQ(std::memcmp(before, foreign, sizeof foreign), 0);

  // The real manager must still be accepted after the refused call.
  ixDestroyIndexManager(manager, &status);
  EXPECT_EQ(status, IX_OK);
}

TEST(Exports, NullHandlesGiveANegativeStatusInsteadOfACrash) {
  int32_t status = 0;
  uint32_t records = 99;
  ixDestroyIndexManager(nullptr, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  ixOpenIndex(nullptr, "none.ix", &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  ixCreateIndex(nullptr, "none.ix", RECORD_MODE, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  ixCloseIndex(nullptr, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  ixStartRetrievalSession(nullptr, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  ixEndRetrievalSession(nullptr, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  // Starting a session reports failure twice, with a null session and with the status, and both
  // are checked.
  EXPECT_EQ(ixStartIndexingSession(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, &status),
            nullptr);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  // The record count is the exception among these calls: with no manager it succeeds and writes 0
  // over the 99, rather than giving an error.
  ixNumberOfRecordsInIndex(nullptr, &records, &status);
  EXPECT_EQ(status, IX_OK);
  EXPECT_EQ(records, 0u);
}

// The manager here is valid but has no index open, so the status is "not loaded", unlike the "not
// index" status that a null manager gets.
TEST(Exports, ManagerCallsWithoutAnOpenIndexAreRefused) {
  int32_t status = -99;
  void* manager = ixCreateIndexManager(&status);
  ixStartRetrievalSession(manager, &status);
  EXPECT_EQ(status, IX_ERR_NOT_LOADED);
  EXPECT_EQ(ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status),
            nullptr);
  EXPECT_EQ(status, IX_ERR_NOT_LOADED);
  // Closing with nothing open counts as success, so a client may close without first asking
  // whether an index is open.
  ixCloseIndex(manager, &status);
  EXPECT_EQ(status, IX_OK);
  uint32_t records = 99;
  ixNumberOfRecordsInIndex(manager, &records, &status);
  EXPECT_EQ(status, IX_OK);
  EXPECT_EQ(records, 0u);
  // The same missing folder gives two different codes: opening says the file was not found,
  // creating says it can't be opened.
  ixOpenIndex(manager, "/nonexistent/dir/none.ix", &status);
  EXPECT_EQ(status, IX_ERR_FILE_NOT_FOUND);
  ixCreateIndex(manager, "/nonexistent/dir/none.ix", RECORD_MODE, &status);
  EXPECT_EQ(status, IX_ERR_OPEN);
  ixDestroyIndexManager(manager, &status);
}

}  // namespace

namespace {

// Collects record and word number of the hits from the first to the last; the weight is read but
// dropped. The walk moves the vector's current hit to the end, so a vector that is to be an
// operand afterwards must be rewound first. An empty vector gives no current hit, so the loop does
// not run and the list is empty.
std::vector<std::array<uint32_t, 2>> HitsOf(void* vector) {
  std::vector<std::array<uint32_t, 2>> hits;
  int32_t status;
  uint32_t record, word, weight;
  ixVectorRewind(vector, &status);
  ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  while (status == IX_OK) {
    hits.push_back({record, word});
    ixVectorNextHit(vector, &record, &word, &weight, &status);
  }
  return hits;
}

// A manager with an index open in a scratch directory, and a session started on it.
struct OpenSession {
  // The members are initialised before this body runs, so path is ready for the calls. The four
  // calls share one status and depend on one another in this order; what remains in it is the
  // result of starting the session.
  explicit OpenSession(int32_t mode = WORD_MODE) {
    manager = ixCreateIndexManager(&status);
    ixCreateIndex(manager, path.c_str(), mode, &status);
    ixOpenIndex(manager, path.c_str(), &status);
    session = ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
    word.length = 1;
    word.characters[0] = 'a';
  }
  // Runs before the members are destroyed, so the manager goes before the scratch directory does.
  // A test that destroys the manager itself must set the pointer to null, or it would be destroyed
  // a second time here.
  ~OpenSession() {
    if (manager != nullptr) ixDestroyIndexManager(manager, &status);
  }
  tessel_test::ScratchDir dir;
  // Built from dir, so dir has to stay declared above it: members are initialised in the order of
  // their declaration.
  std::string path = dir.File("index.ix");
  int32_t status = 0;
  void* manager = nullptr;
  void* session = nullptr;
  WordKey word{};
};

}  // namespace

// Handles whose object is gone, or that never were engine objects, are looked up rather than
// read: every call answers with a negative status, in the sanitizer build too.
TEST(Exports, StaleAndForeignHandlesGiveANegativeStatus) {
  // Makes one handle of each dead kind, then calls the library with them while one manager and one
  // session are still alive. The live pair serves for the wrong-kind cases and for the check at
  // the end.
  OpenSession open;
  ASSERT_EQ(open.status, IX_OK);
  void* endedSession = open.session;
  ixEndIndexingSession(open.manager, endedSession, &open.word, &open.status);
  ASSERT_EQ(open.status, IX_OK);
  // The next session never takes the address of the one that ended.
  int32_t status = 0;
  void* next = ixStartIndexingSession(open.manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
  ASSERT_EQ(status, IX_OK);
  EXPECT_NE(next, endedSession);

  // Both objects are created and removed right away; only the old pointer values are kept.
  void* destroyed = ixCreateIndexManager(&status);
  ixDestroyIndexManager(destroyed, &status);
  void* deleted = ixCreateResultVector(&status);
  ixDeleteResultVector(deleted, &status);
  ASSERT_EQ(status, IX_OK);
  OpenSession closed;
  // This session is not ended by its own call: closing the index under it has to end it too.
  void* abandoned = closed.session;
  ixCloseIndex(closed.manager, &status);
  OpenSession gone;
  void* orphaned = gone.session;
  ixDestroyIndexManager(gone.manager, &status);
  // Keeps the destructor from destroying the manager again.
  gone.manager = nullptr;
  // Ordinary readable memory that the library never handed out, so a call that read it would not
  // crash by itself; the status has to show the refusal.
  uint64_t foreignBlock[64] = {};
  void* foreign = foreignBlock;

  WordKey word{};
  KeyRecord cursor{};
  uint32_t a, b, c;
  struct Case {
    const char* name;
    std::function<void(int32_t*)> call;
    int32_t expected;
  };
  // The expected code follows the kind of handle a call asks for: "not indexing" where a session
  // is wanted, "not index" for a manager or a vector. The last two cases pass live handles of the
  // wrong kind, so being alive is not enough.
  const Case cases[] = {
      {"destroyed manager opened", [&](int32_t* s) { ixOpenIndex(destroyed, "x.ix", s); },
       IX_ERR_NOT_INDEX},
      {"destroyed manager destroyed", [&](int32_t* s) { ixDestroyIndexManager(destroyed, s); },
       IX_ERR_NOT_INDEX},
      {"foreign manager", [&](int32_t* s) { ixStartRetrievalSession(foreign, s); },
       IX_ERR_NOT_INDEX},
      {"foreign manager browsed", [&](int32_t* s) { ixNextKey(foreign, &cursor, nullptr, &a, &b, s); },
       IX_ERR_NOT_INDEX},
      {"ended session", [&](int32_t* s) { ixIndexWord(endedSession, &word, s); },
       IX_ERR_NOT_INDEXING},
      {"ended session ended", [&](int32_t* s) { ixEndIndexingSession(open.manager, endedSession, &word, s); },
       IX_ERR_NOT_INDEXING},
      {"session of a closed index", [&](int32_t* s) { ixIncrementRecord(abandoned, &word, s); },
       IX_ERR_NOT_INDEXING},
      {"session of a destroyed manager", [&](int32_t* s) { ixIndexWord(orphaned, &word, s); },
       IX_ERR_NOT_INDEXING},
      {"foreign session", [&](int32_t* s) { ixIndexWordSpecial(foreign, &word, 1, 0, s); },
       IX_ERR_NOT_INDEXING},
      {"deleted vector counted", [&](int32_t* s) { ixNumHits(deleted, &a, &b, &c, s); },
       IX_ERR_NOT_INDEX},
      {"deleted vector stepped", [&](int32_t* s) { ixVectorNextHit(deleted, &a, &b, &c, s); },
       IX_ERR_NOT_INDEX},
      {"deleted vector deleted", [&](int32_t* s) { ixDeleteResultVector(deleted, s); },
       IX_ERR_NOT_INDEX},
      {"deleted vector combined", [&](int32_t* s) { ixVectorOr(deleted, deleted, s); },
       IX_ERR_NOT_INDEX},
      {"foreign vector", [&](int32_t* s) { ixVectorAddHit(foreign, 1, 1, s); }, IX_ERR_NOT_INDEX},
      {"manager as vector", [&](int32_t* s) { ixVectorRewind(open.manager, s); },
       IX_ERR_NOT_INDEX},
      {"session as manager", [&](int32_t* s) { ixCloseIndex(next, s); }, IX_ERR_NOT_INDEX},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Starts at 0 for each case, so a call that leaves the status alone does not pass on the
    // result of the case before.
    int32_t caseStatus = 0;
    testCase.call(&caseStatus);
    EXPECT_EQ(caseStatus, testCase.expected);
  }
  // The live session must still take a word after all the refused calls, among them the one that
  // passed this very session to ixCloseIndex.
  ixIndexWord(next, &open.word, &status);
  EXPECT_EQ(status, IX_OK);
}

TEST(Exports, NullStatusAndCountPointersAreAllowed) {
  void* manager = ixCreateIndexManager(nullptr);
  ASSERT_NE(manager, nullptr);
  uint32_t records = 99;
  // Leaving out the status must not suppress the count, and the next call checks the reverse, a
  // status without a count.
  ixNumberOfRecordsInIndex(manager, &records, nullptr);
  EXPECT_EQ(records, 0u);
  int32_t status = -99;
  ixNumberOfRecordsInIndex(manager, nullptr, &status);
  EXPECT_EQ(status, IX_OK);
  // A null file name is answered like a missing file.
  ixOpenIndex(manager, nullptr, &status);
  EXPECT_EQ(status, IX_ERR_FILE_NOT_FOUND);
  ixCloseIndex(manager, nullptr);
  ixDestroyIndexManager(manager, nullptr);
  // The second destroy gets a stale handle and has nowhere to report it, so the test is simply
  // that the call returns.
  ixDestroyIndexManager(manager, nullptr);
}

// Both operands are one object and so share one current hit. An operation that stepped them in
// turn would skip hits; the expected results are four hits for "and" and "or" and none for "not".
// Record 1 holds two hits, so matching by record alone is not enough.
TEST(Exports, AVectorCombinedWithItselfKeepsEveryHit) {
  int32_t status;
  void* v = ixCreateResultVector(&status);
  const std::vector<std::array<uint32_t, 2>> hits = {{1, 1}, {1, 3}, {2, 2}, {5, 1}};
  for (const auto& [record, word] : hits) ixVectorAddHit(v, record, word, &status);
  struct Case {
    const char* name;
    void* (*operation)(void*, void*, int32_t*);
    size_t expectedHits;
  };
  const Case cases[] = {{"and", ixVectorAnd, hits.size()},
                        {"or", ixVectorOr, hits.size()},
                        {"not", ixVectorNot, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operations start reading at the current hit, so each round sets it back to the first
    // one.
    ixVectorRewind(v, &status);
    void* result = c.operation(v, v, &status);
    ASSERT_EQ(status, IX_OK);
    const auto got = HitsOf(result);
    EXPECT_EQ(got.size(), c.expectedHits);
    if (c.expectedHits != 0) {
      EXPECT_EQ(got, hits);
    }
    ixDeleteResultVector(result, &status);
  }
  // The operand must still hold its own hits after it was used three times on both sides.
  EXPECT_EQ(HitsOf(v), hits);
  ixDeleteResultVector(v, &status);
}

TEST(Exports, SessionBuffersTooSmallForAnEntryAreRefusedAtTheStart) {
  OpenSession open;
  int32_t status;
  // Ends the session that OpenSession started, so that the starts below are judged by their
  // buffers alone.
  ixEndIndexingSession(open.manager, open.session, &open.word, &status);
  char buffers[3][60000];
  // Tries sizes 0 to 7 in each of the three positions, 24 starts in all, with 60000 bytes for the
  // other two so that only the small one can be the cause. A size of 0 with a real buffer is
  // refused, whereas OpenSession passes null pointers with size 0 and gets a session.
  for (int32_t size = 0; size < 8; ++size) {
    for (int which = 0; which < 3; ++which) {
      SCOPED_TRACE(testing::Message() << "buffer " << which + 1 << " of " << size << " bytes");
      int32_t sizes[3] = {60000, 60000, 60000};
      sizes[which] = size;
      EXPECT_EQ(ixStartIndexingSession(open.manager, buffers[0], sizes[0], buffers[1], sizes[1],
                                       buffers[2], sizes[2], &status),
                nullptr);
      EXPECT_EQ(status, IX_ERR_BAD_PARAMETER);
    }
  }
  // After the refusals a start with three large buffers must work, so a failed start may not leave
  // the manager looking busy.
  EXPECT_NE(ixStartIndexingSession(open.manager, buffers[0], 60000, buffers[1], 60000, buffers[2],
                                   60000, &status),
            nullptr);
  EXPECT_EQ(status, IX_OK);
}

// The middle buffer by size holds the words: a session starts only when it takes the entry of
// a 255-byte word (277 bytes), and then every mode indexes such words in records of their own,
// however small the third buffer is.
TEST(Exports, SessionBuffersMustTakeTheLongestWord) {
  // The 255 characters of the word plus 22 more bytes.
  constexpr int32_t kEntry = 277;
  struct Case {
    const char* name;
    std::array<int32_t, 3> sizes;
    bool starts;
  };
  // Sorting the sizes shows the rule. 8, 277, 100000 has 277 in the middle and starts; 8, 276,
  // 100000 has 276 there and is refused, although one buffer is far larger than needed. The 8-byte
  // buffers are also the smallest that pass, as the test above has 7 refused.
  const Case cases[] = {
      {"two at the boundary, one tiny", {kEntry, 8, kEntry}, true},
      {"one large, one at the boundary", {8, 100000, kEntry}, true},
      {"the middle one a byte short", {100000, 8, kEntry - 1}, false},
      {"all a byte short", {kEntry - 1, kEntry - 1, kEntry - 1}, false},
      {"all 63 bytes", {63, 63, 63}, false},
  };
  // Two different words of the greatest length, 255 times 'x' and 255 times 'y', so the index gets
  // more than one entry of full size.
  WordKey longest[2] = {};
  for (int i = 0; i < 2; ++i) {
    std::memset(longest[i].characters, 'x' + i, 255);
    longest[i].length = 255;
  }
  constexpr uint32_t kRecords = 3;
  // Declared outside the loops so that the memory outlives the manager and session of each round.
  // The vectors are resized only after the previous round's OpenSession is gone.
  std::vector<char> buffers[3];
  for (const int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << c.name);
      OpenSession open(mode);
      int32_t status = 0;
      ixEndIndexingSession(open.manager, open.session, &open.word, &status);
      for (int i = 0; i < 3; ++i) buffers[i].assign(c.sizes[i], 0);
      void* session =
          ixStartIndexingSession(open.manager, buffers[0].data(), c.sizes[0], buffers[1].data(),
                                 c.sizes[1], buffers[2].data(), c.sizes[2], &status);
      // A refused start leaves no session to end, so the round stops here.
      if (!c.starts) {
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(status, IX_ERR_BAD_PARAMETER);
        continue;
      }
      ASSERT_EQ(status, IX_OK);
      for (uint32_t record = 1; record <= kRecords; ++record) {
        for (WordKey& word : longest) {
          ixIndexWord(session, &word, &status);
          ASSERT_EQ(status, IX_OK);
        }
        // Moves on only between records: two steps for three records, so both words are indexed in
        // records 1, 2 and 3.
        if (record < kRecords) ixIncrementRecord(session, &longest[0], &status);
        ASSERT_EQ(status, IX_OK);
      }
      ixEndIndexingSession(open.manager, session, &longest[0], &status);
      ASSERT_EQ(status, IX_OK);
      ixStartRetrievalSession(open.manager, &status);
      ASSERT_EQ(status, IX_OK);
      // The search key is a length byte followed by the characters, 256 bytes for the longest
      // word. This differs from the WordKey used for indexing.
      unsigned char key[256];
      key[0] = 255;
      std::memcpy(key + 1, longest[1].characters, 255);
      KeyRecord cursor{};
      int32_t found = 0;
      uint32_t records = 0, hits = 0;
      ixFindKey(open.manager, &cursor, key, &found, &records, &hits, &status);
      EXPECT_EQ(status, IX_OK);
      EXPECT_NE(found, 0);
      // Both words went into each record, so the 'y' word must be found in all three. A lower
      // count would mean that entries were lost on the way through the small buffers.
      EXPECT_EQ(records, kRecords);
    }
  }
}


// A vector deleted and a new one made at once: the old handle names nothing, whichever call
// made the new vector; it is refused, and the new vector keeps what it holds.
TEST(Exports, AStaleVectorHandleDoesNotNameTheNextVector) {
  // The operand is not rewound anywhere in this test. Adding its only hit must leave that hit
  // current, and the repeated "or" calls must not move it on, or later results would come out
  // empty.
  int32_t status = 0;
  void* operand = ixCreateResultVector(&status);
  ixVectorAddHit(operand, 2, 1, &status);
  const std::vector<std::array<uint32_t, 2>> operandHits = {{2, 1}};
  // The hits member is what a vector fresh from this maker must contain: nothing when created, the
  // operand's hit when combined.
  struct Maker {
    const char* name;
    std::function<void*()> make;
    std::vector<std::array<uint32_t, 2>> hits;
  };
  const Maker makers[] = {
      {"created", [&] { return ixCreateResultVector(&status); }, {}},
      {"combined", [&] { return ixVectorOr(operand, operand, &status); }, operandHits},
  };
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.name);
    // An allocator often hands a freed block straight out again, which would give the new vector
    // the old address. Repeating the delete and make gives that several chances to show.
    for (int round = 0; round < 8; ++round) {
      void* stale = maker.make();
      ixDeleteResultVector(stale, &status);
      ASSERT_EQ(status, IX_OK);
      void* fresh = maker.make();
      // The makers capture status by reference, so this checks the call that made the new vector.
      ASSERT_EQ(status, IX_OK);
      EXPECT_NE(fresh, stale);
      uint32_t hits = 0;
      ixNumHits(stale, &hits, nullptr, nullptr, &status);
      EXPECT_EQ(status, IX_ERR_NOT_INDEX);
      // Tries to write (7, 1) through the old handle. Besides the refused status, the comparison
      // of the new vector's hits below shows that nothing arrived there.
      ixVectorAddHit(stale, 7, 1, &status);
      EXPECT_EQ(status, IX_ERR_NOT_INDEX);
      ixDeleteResultVector(stale, &status);
      EXPECT_EQ(status, IX_ERR_NOT_INDEX);
      EXPECT_EQ(HitsOf(fresh), maker.hits);
      ixDeleteResultVector(fresh, &status);
      EXPECT_EQ(status, IX_OK);
    }
  }
  ixDeleteResultVector(operand, &status);
}

// The set operations read each operand from its current hit to its end: rewound, the whole
// vector; moved on by a step, the hits from the second one.
TEST(Exports, SetOperationsReadOperandsFromTheirCurrentHits) {
  using Hits = std::vector<std::array<uint32_t, 2>>;
  const Hits aHits = {{1, 1}, {2, 1}, {3, 1}};
  const Hits bHits = {{2, 1}, {3, 1}, {4, 1}};
  struct Case {
    const char* name;
    void* (*call)(void*, void*, int32_t*);
    int steps;  // after the rewind
    Hits expected;
  };
  // With one step, a is read as records 2, 3 and b as 3, 4. That gives 3 for "and", 2, 3, 4 for
  // "or", and 2 for "not", which keeps the hits of a that b lacks. Record 4 is in b only, so it
  // does not appear in a "not" result.
  const Case cases[] = {
      {"and", ixVectorAnd, 0, {{2, 1}, {3, 1}}},
      {"or", ixVectorOr, 0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"not", ixVectorNot, 0, {{1, 1}}},
      {"and", ixVectorAnd, 1, {{3, 1}}},
      {"or", ixVectorOr, 1, {{2, 1}, {3, 1}, {4, 1}}},
      {"not", ixVectorNot, 1, {{2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << c.steps << " steps on");
    int32_t status;
    uint32_t record, word, weight;
    void* a = ixCreateResultVector(&status);
    void* b = ixCreateResultVector(&status);
    for (const auto& [r, w] : aHits) ixVectorAddHit(a, r, w, &status);
    for (const auto& [r, w] : bHits) ixVectorAddHit(b, r, w, &status);
    for (void* operand : {a, b}) {
      // The rewind gives both operands a known starting point after the hits were added; the steps
      // are then counted from the first hit.
      ixVectorRewind(operand, &status);
      for (int i = 0; i < c.steps; ++i) ixVectorNextHit(operand, &record, &word, &weight, &status);
    }
    void* result = c.call(a, b, &status);
    ASSERT_EQ(status, IX_OK);
    EXPECT_EQ(HitsOf(result), c.expected);
    for (void* vector : {a, b, result}) ixDeleteResultVector(vector, &status);
  }
}
