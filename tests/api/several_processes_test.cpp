// Several processes on one index, each a forked child of the test driven step by step: a
// second writer is refused with -14 whenever it opened, a stale writer cuts nothing another
// committed, a killed indexer leaves no lock behind, and a reader kept open answers a
// committed state while others append, optimise and re-create the index. Every case ends with
// the index answering as an index built straight from what was committed, and the format
// checker passing it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/index_answers.h"
#include "support/open_index.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel_test::AnswersOf;
using tessel_test::Corpus;
using tessel_test::IndexAnswers;
using tessel_test::ReadAnswers;
using tessel_test::IndexIsClean;
using tessel_test::ScratchDir;

// A process of its own that runs its steps one at a time when told, and reports each step's
// status. Steps share what they capture, in the child's copy of memory.
class Peer {
 public:
  using Step = std::function<int32_t()>;

  explicit Peer(std::vector<Step> steps) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild_[1]);
      close(fromChild_[0]);
      char go;
      for (const Step& step : steps) {
        if (read(toChild_[0], &go, 1) != 1) break;
        const int32_t status = step();
        if (write(fromChild_[1], &status, sizeof status) != sizeof status) break;
      }
      _exit(0);
    }
    close(toChild_[0]);
    close(fromChild_[1]);
  }
  ~Peer() {
    close(toChild_[1]);
    close(fromChild_[0]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The status of the next step; INT32_MIN when the child is gone.
  int32_t Next() {
    const char go = 1;
    int32_t status;
    if (write(toChild_[1], &go, 1) != 1) return INT32_MIN;
    return read(fromChild_[0], &status, sizeof status) == sizeof status ? status : INT32_MIN;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// One client of the index: a manager with the index open, and a session fed in steps.
class Client {
 public:
  explicit Client(const std::string& path) : path_(path) {}
  ~Client() {
    int32_t status;
    if (manager_ != nullptr) ixDestroyIndexManager(manager_, &status);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int32_t Open() {
    int32_t status;
    manager_ = ixCreateIndexManager(&status);
    ixOpenIndex(manager_, path_.c_str(), &status);
    return status;
  }
  int32_t Start() {
    int32_t status;
    session_ = ixStartIndexingSession(manager_, nullptr, 0, nullptr, 0, nullptr, 0, &status);
    return status;
  }
  // Feeds records first to last (exclusive) of corpus to the running session and ends it.
  int32_t Finish(const Corpus& corpus, size_t first, size_t last) {
    WordKey key{};
    int32_t status = IX_OK;
    for (size_t r = first; r < last && status == IX_OK; ++r) {
      if (r != first) ixIncrementRecord(session_, &key, &status);
      for (const std::string& word : corpus[r]) {
        if (status != IX_OK) break;
        key.length = static_cast<uint8_t>(word.size());
        std::memcpy(key.characters, word.data(), word.size());
        ixIndexWord(session_, &key, &status);
      }
    }
    if (status != IX_OK) return status;
    ixEndIndexingSession(manager_, session_, &key, &status);
    return status;
  }
  int32_t Optimise() {
    int32_t status;
    ixOptomizeIndex(manager_, 0, &status);
    return status;
  }
  int32_t Create() {
    int32_t status;
    ixCreateIndex(manager_, path_.c_str(), WORD_MODE, &status);
    return status;
  }
  int32_t Close() {
    int32_t status;
    ixCloseIndex(manager_, &status);
    return status;
  }
  int32_t StartRetrieval() {
    int32_t status;
    ixStartRetrievalSession(manager_, &status);
    return status;
  }
  void* manager() const { return manager_; }

 private:
  std::string path_;
  void* manager_ = nullptr;
  void* session_ = nullptr;
};

constexpr size_t kBase = 40;
constexpr size_t kBatch = 30;

class SeveralProcesses : public testing::Test {
 protected:
  SeveralProcesses() {
    tessel_test::CorpusShape shape;
    shape.records = kBase + 4 * kBatch;
    shape.vocabulary = 300;
    shape.maxWordsPerRecord = 12;
    corpus_ = tessel_test::GenerateCorpus(18, shape);
  }

  // An index at path holding the given record ranges, one session each.
  void Build(const std::string& path, const std::vector<std::pair<size_t, size_t>>& sessions) {
    OpenIndex(path, true);
    for (const auto& [first, last] : sessions) {
      ASSERT_EQ(tessel_test::AppendRecords(path, corpus_, first, last), IX_OK);
    }
  }
  static void OpenIndex(const std::string& path, bool create) {
    int32_t status;
    void* manager = ixCreateIndexManager(&status);
    if (create) ixCreateIndex(manager, path.c_str(), WORD_MODE, &status);
    ixDestroyIndexManager(manager, &status);
  }
  // What an index built from the ranges straight away answers.
  IndexAnswers Expected(const std::vector<std::pair<size_t, size_t>>& sessions) {
    const std::string path = dir_.File("expected.ix");
    Build(path, sessions);
    return ReadAnswers(path);
  }
  void ExpectAnswersAndChecker(const IndexAnswers& expected) {
    EXPECT_EQ(ReadAnswers(index_), expected);
    std::string output;
    EXPECT_TRUE(IndexIsClean(index_, &output)) << output;
  }

  ScratchDir dir_;
  const std::string index_ = dir_.File("shared.ix");
  Corpus corpus_;
};

TEST_F(SeveralProcesses, ASecondWriterIsRefusedWhateverItOpenedWhen) {
  enum Action { kSession, kOptimise, kCreate };
  struct Case {
    const char* name;
    Action action;
    bool opensFirst;
  };
  const Case cases[] = {{"session, opened before", kSession, true},
                        {"session, opened after", kSession, false},
                        {"optimiser, opened before", kOptimise, true},
                        {"optimiser, opened after", kOptimise, false},
                        {"creation, opened before", kCreate, true},
                        {"creation, opened after", kCreate, false}};
  const IndexAnswers expected = Expected({{0, kBase}, {kBase, kBase + kBatch}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(index_, {{0, kBase}});
    Client a(index_);
    Client b(index_);
    Peer first({[&] { return a.Open(); }, [&] { return a.Start(); },
                [&] { return a.Finish(corpus_, kBase, kBase + kBatch); }});
    Peer second({[&] { return b.Open(); },
                 [&] {
                   return c.action == kSession    ? b.Start()
                          : c.action == kOptimise ? b.Optimise()
                                                  : b.Create();
                 }});
    if (c.opensFirst) {
      ASSERT_EQ(second.Next(), IX_OK);
    }
    ASSERT_EQ(first.Next(), IX_OK);
    ASSERT_EQ(first.Next(), IX_OK);
    if (!c.opensFirst) {
      ASSERT_EQ(second.Next(), IX_OK);
    }
    EXPECT_EQ(second.Next(), IX_ERR_INDEX_LOCKED);
    EXPECT_EQ(first.Next(), IX_OK);
    ExpectAnswersAndChecker(expected);
  }
}

// The stale writer's abandoned session must not cut the file back to the end of data it read
// when it opened.
TEST_F(SeveralProcesses, AStaleWriterKeepsWhatAnotherCommitted) {
  Build(index_, {{0, kBase}});
  Client a(index_);
  Client b(index_);
  Peer stale({[&] { return b.Open(); }, [&] { return b.Start(); }, [&] { return b.Close(); },
              [&] { return b.Open(); }, [&] { return b.Start(); },
              [&] { return b.Finish(corpus_, kBase + kBatch, kBase + 2 * kBatch); }});
  Peer other({[&] { return a.Open(); }, [&] { return a.Start(); },
              [&] { return a.Finish(corpus_, kBase, kBase + kBatch); }});
  ASSERT_EQ(stale.Next(), IX_OK);
  for (int step = 0; step < 3; ++step) ASSERT_EQ(other.Next(), IX_OK);
  ASSERT_EQ(stale.Next(), IX_OK);
  ASSERT_EQ(stale.Next(), IX_OK);
  ExpectAnswersAndChecker(Expected({{0, kBase}, {kBase, kBase + kBatch}}));
  for (int step = 0; step < 3; ++step) ASSERT_EQ(stale.Next(), IX_OK);
  ExpectAnswersAndChecker(Expected(
      {{0, kBase}, {kBase, kBase + kBatch}, {kBase + kBatch, kBase + 2 * kBatch}}));
}

TEST_F(SeveralProcesses, AKilledIndexerLeavesNoLockBehind) {
  Build(index_, {{0, kBase}, {kBase, kBase + kBatch}});
  {
    Client doomed(index_);
    Peer killed({[&] { return doomed.Open(); }, [&] { return doomed.Start(); }});
    ASSERT_EQ(killed.Next(), IX_OK);
    ASSERT_EQ(killed.Next(), IX_OK);
    killed.Kill();
  }
  Client later(index_);
  ASSERT_EQ(later.Open(), IX_OK);
  EXPECT_EQ(later.Optimise(), IX_OK);
  ASSERT_EQ(later.Start(), IX_OK);
  ASSERT_EQ(later.Finish(corpus_, kBase + kBatch, kBase + 2 * kBatch), IX_OK);
  ASSERT_EQ(later.Close(), IX_OK);
  ExpectAnswersAndChecker(
      Expected({{0, kBase + kBatch}, {kBase + kBatch, kBase + 2 * kBatch}}));
}

// The reader keeps its retrieval session open throughout, as a desktop reader does; after each
// change made by another process its answers are those of the index as now committed.
TEST_F(SeveralProcesses, AReaderKeptOpenAnswersTheCommittedIndex) {
  Build(index_, {{0, kBase}, {kBase, kBase + kBatch}, {kBase + kBatch, kBase + 2 * kBatch}});
  const IndexAnswers three = ReadAnswers(index_);
  const IndexAnswers four = Expected({{0, kBase}, {kBase, kBase + kBatch},
                                      {kBase + kBatch, kBase + 2 * kBatch},
                                      {kBase + 2 * kBatch, kBase + 3 * kBatch}});
  const IndexAnswers recreated = Expected({{kBase + 3 * kBatch, kBase + 4 * kBatch}});
  const std::vector<const IndexAnswers*> states = {&three, &four, &recreated};
  Client reader(index_);
  // The step answers which state the reader sees: its place in states, or -1000 for none.
  auto answersWhich = [&] {
    const IndexAnswers seen = AnswersOf(reader.manager());
    for (size_t i = 0; i < states.size(); ++i) {
      if (seen == *states[i]) return static_cast<int32_t>(i);
    }
    return seen.status != IX_OK ? seen.status : -1000;
  };
  Peer kept({[&] { return reader.Open(); }, [&] { return reader.StartRetrieval(); },
             answersWhich, answersWhich, answersWhich, answersWhich});
  ASSERT_EQ(kept.Next(), IX_OK);
  ASSERT_EQ(kept.Next(), IX_OK);
  EXPECT_EQ(kept.Next(), 0);

  Client writer(index_);
  ASSERT_EQ(writer.Open(), IX_OK);
  ASSERT_EQ(writer.Optimise(), IX_OK);
  EXPECT_EQ(kept.Next(), 0);
  ASSERT_EQ(writer.Start(), IX_OK);
  ASSERT_EQ(writer.Finish(corpus_, kBase + 2 * kBatch, kBase + 3 * kBatch), IX_OK);
  EXPECT_EQ(kept.Next(), 1);
  ASSERT_EQ(writer.Create(), IX_OK);
  ASSERT_EQ(writer.Close(), IX_OK);
  ASSERT_EQ(tessel_test::AppendRecords(index_, corpus_, kBase + 3 * kBatch, kBase + 4 * kBatch),
            IX_OK);
  EXPECT_EQ(kept.Next(), 2);
}

// Eight processes on one index for a bounded time (TESSEL_STRESS_SECONDS, 2 by default): one
// re-creates it now and then, two append batches, two optimise, three search with their
// retrieval sessions kept open. Every record holds the word "all" and the tag of its batch, so
// a search can tell a wrong answer by itself: "all" must hit records 1 to n once each, and a
// tag must hit a whole batch or nothing. Writers may only be refused (-14); searchers may find
// no data while the index is empty again. Each process exits with the number of wrong answers
// it met.
class SharedIndexStress {
 public:
  SharedIndexStress(const std::string& path, const Corpus& corpus, double seconds)
      : path_(path), corpus_(corpus),
        deadline_(std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000))) {}

  int Run(int role) {
    srand(static_cast<unsigned>(getpid()));
    Client client(path_);
    if (client.Open() != IX_OK) return Wrong(role, "open");
    int wrong = 0;
    uint32_t iteration = 0;
    while (std::chrono::steady_clock::now() < deadline_ && wrong < 100) {
      ++iteration;
      if (role == 0) {
        wrong += Recreate(&client, iteration);
      } else if (role <= 2) {
        wrong += Append(&client, role, iteration);
        usleep(2000);
      } else if (role <= 4) {
        const int32_t status = client.Optimise();
        if (status == IX_OK) ++done_;
        if (status != IX_OK && status != IX_ERR_INDEX_LOCKED) wrong += Wrong(role, "optimise");
        usleep(20000);
      } else {
        wrong += Search(&client, role);
      }
    }
    std::fprintf(stderr, "role %d: %u rounds, %u done, %d wrong\n", role, iteration, done_,
                 wrong);
    return wrong;
  }

  // The batch of records of one append: every record holds "all", the tag and some words.
  static constexpr size_t kRecords = 12;

 private:
  static int Wrong(int role, const char* what, int32_t status = 0) {
    std::fprintf(stderr, "role %d: wrong %s (status %d)\n", role, what, status);
    return 1;
  }

  int Append(Client* client, int role, uint32_t iteration) {
    int32_t status = client->Start();
    if (status == IX_ERR_INDEX_LOCKED) return 0;
    if (status != IX_OK) return Wrong(role, "start", status);
    Corpus batch(kRecords);
    const std::string tag = "~r" + std::to_string(role) + "i" + std::to_string(iteration);
    for (size_t r = 0; r < kRecords; ++r) {
      batch[r] = {"all", tag};
      const auto& words = corpus_[(iteration * kRecords + r) % corpus_.size()];
      batch[r].insert(batch[r].end(), words.begin(), words.end());
    }
    status = client->Finish(batch, 0, kRecords);
    if (status == IX_OK) ++done_;
    return status == IX_OK ? 0 : Wrong(role, "append", status);
  }

  // Tries until it gets through, then rests a while.
  int Recreate(Client* client, uint32_t iteration) {
    const int32_t status = client->Create();
    if (status == IX_ERR_INDEX_LOCKED) {
      usleep(5000);
      return 0;
    }
    if (status != IX_OK) return Wrong(0, "create", status);
    ++done_;
    const int wrong = Append(client, 0, iteration);
    usleep(300000);
    return wrong;
  }

  int Search(Client* client, int role) {
    if (!searching_) {
      const int32_t status = client->StartRetrieval();
      if (status == IX_ERR_NO_DATA) return 0;
      if (status != IX_OK) return Wrong(role, "start retrieval", status);
      searching_ = true;
    }
    return CheckAll(client, role) + CheckTags(client, role);
  }

  // An index without data, or one that became empty, is no wrong answer; the session is
  // started again.
  int Unanswered(int role, int32_t status) {
    if (status == IX_ERR_NO_DATA || status == IX_ERR_NOT_SEARCHING) {
      searching_ = false;
      return 0;
    }
    return Wrong(role, "search", status);
  }

  int CheckAll(Client* client, int role) {
    char query[64];
    ixConvertQuery("all", query);
    int32_t status;
    void* vector = ixProcessQuery(client->manager(), "|&!", query, &status);
    if (vector == nullptr) return Unanswered(role, status);
    uint32_t record = 0, word = 0, weight = 0, expected = 1;
    int wrong = 0;
    ixVectorCurrentHit(vector, &record, &word, &weight, &status);
    if (status == IX_OK) ++done_;
    while (status == IX_OK) {
      if (record != expected++ || word != 1) wrong = Wrong(role, "hit of all");
      ixVectorNextHit(vector, &record, &word, &weight, &status);
    }
    if (status != IX_END_OF_VECTOR && status != IX_ERR_NO_CURRENT_HIT) {
      wrong = Wrong(role, "walk of all", status);
    }
    ixDeleteResultVector(vector, &status);
    return wrong;
  }

  // The tags, from the first key beginning with '~' on, in ascending order.
  int CheckTags(Client* client, int role) {
    KeyRecord cursor{};
    const unsigned char start[3] = {1, '~', 0};
    int32_t found, status;
    uint32_t records, hits;
    ixFindKey(client->manager(), &cursor, start, &found, &records, &hits, &status);
    std::string previous;
    int wrong = 0;
    while (status == IX_OK && cursor.key[0] > 0 && cursor.key[1] == '~') {
      const std::string key(reinterpret_cast<const char*>(cursor.key + 1), cursor.key[0]);
      if (key <= previous) wrong = Wrong(role, "key order");
      if (records != kRecords || hits != kRecords) wrong = Wrong(role, "tag counts");
      previous = key;
      unsigned char text[256];
      ixNextKey(client->manager(), &cursor, text, &records, &hits, &status);
    }
    if (status != IX_OK && status != IX_ERR_END_OF_WORDLIST) return Unanswered(role, status);
    return wrong;
  }

  std::string path_;
  const Corpus& corpus_;
  std::chrono::steady_clock::time_point deadline_;
  bool searching_ = false;
  // Commits, optimisations or searches that found hits.
  uint32_t done_ = 0;
};

TEST_F(SeveralProcesses, EightProcessesShareOneIndexWithoutAWrongAnswer) {
  const char* seconds = std::getenv("TESSEL_STRESS_SECONDS");
  SharedIndexStress stress(index_, corpus_, seconds != nullptr ? std::atof(seconds) : 2.0);
  OpenIndex(index_, true);
  std::vector<pid_t> children;
  for (int role = 0; role < 8; ++role) {
    const pid_t child = fork();
    if (child == 0) _exit(std::min(stress.Run(role), 100));
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << child;
  }
  std::string output;
  EXPECT_TRUE(IndexIsClean(index_, &output)) << output;
  const IndexAnswers final = ReadAnswers(index_);
  EXPECT_TRUE(final.status == IX_OK || final.status == IX_ERR_NO_DATA) << final;
  if (final.status == IX_OK) {
    EXPECT_EQ(final.keys.at("all").records, final.records);
  }
}

}  // namespace
