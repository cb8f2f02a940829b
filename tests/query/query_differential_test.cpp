// Queries in the user language, converted and processed by the engine, against a small
// evaluator that works on plain posting lists: generated query trees are rendered as text
// for the engine and evaluated directly for the expected hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::ScratchDir;

using Hit = std::pair<uint32_t, uint32_t>;  // record, word position (1 at record level)
using Hits = std::vector<Hit>;

// Puts hits in ascending order of record, then word, without repeats. Phrase's and Diff's binary
// searches, Intersection's count of holders and Proximity's merge all need lists in this form.
Hits Normalised(Hits hits) {
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  return hits;
}

Hits Union(const std::vector<Hits>& operands) {
  Hits all;
  for (const Hits& h : operands) all.insert(all.end(), h.begin(), h.end());
  return Normalised(all);
}

// The hits of all operands in every record where every operand has a hit.
Hits Intersection(const std::vector<Hits>& operands) {
  // Counts the operands that have a hit in a record. With operands {(1,2),(1,5)} and
  // {(1,3),(2,1)}, record 1 counts 2 and record 2 counts 1, so the result is (1,2),(1,3),(1,5).
  std::map<uint32_t, size_t> holders;
  for (const Hits& h : operands) {
    // Model numbers records from 1, so 0 differs from the first hit's record. Because an operand
    // is sorted, its hits in one record are adjacent and comparing with the previous record is
    // enough to count it once.
    uint32_t last = 0;
    for (const Hit& hit : h) {
      if (hit.first != last) ++holders[hit.first];
      last = hit.first;
    }
  }
  Hits all;
  for (const Hits& h : operands) {
    for (const Hit& hit : h) {
      if (holders[hit.first] == operands.size()) all.push_back(hit);
    }
  }
  return Normalised(all);
}

// Works on whole records: a hit of a is dropped if b has a hit anywhere in the same record,
// whatever its word position. The order of a is kept, so the result needs no new sorting.
Hits Difference(const Hits& a, const Hits& b) {
  Hits out;
  for (const Hit& hit : a) {
    const bool inB = std::any_of(b.begin(), b.end(), [&](const Hit& x) { return x.first == hit.first; });
    if (!inB) out.push_back(hit);
  }
  return out;
}

// Every hit of a whose successors in each later operand stand at the following positions.
Hits Phrase(const std::vector<Hits>& operands) {
  // Operand i has to stand i words after the first. For operands {(1,4)} and {(1,5),(1,9)} the
  // result is (1,4),(1,5). Occurrences can overlap, as when one word is repeated three times and
  // searched as a phrase of two, hence the removal of repeats at the end.
  Hits out;
  for (const Hit& first : operands[0]) {
    bool all = true;
    for (size_t i = 1; i < operands.size() && all; ++i) {
      const Hit wanted{first.first, first.second + static_cast<uint32_t>(i)};
      all = std::binary_search(operands[i].begin(), operands[i].end(), wanted);
    }
    if (!all) continue;
    for (size_t i = 0; i < operands.size(); ++i) {
      out.emplace_back(first.first, first.second + static_cast<uint32_t>(i));
    }
  }
  return Normalised(out);
}

// The merge of two word lists that delivers every hit met within d words of the other
// list's current hit, stopping when either list ends.
Hits Proximity(const Hits& a, const Hits& b, uint32_t d) {
  // A pending flag marks a current hit that lay within d of a hit already delivered but has not
  // been delivered itself. It is delivered when the merge moves past it or the other list ends.
  // For a = {(1,1),(1,9)}, b = {(1,3)} and d = 2, (1,1) goes out and marks (1,3), which follows
  // when b advances past it; (1,9) is too far away.
  Hits out;
  size_t i = 0, j = 0;
  bool pendingA = false, pendingB = false;
  if (a.empty() || b.empty()) return out;
  while (true) {
    const Hit& x = a[i];
    const Hit& y = b[j];
    const bool aFirst = x < y;
    if (x.first == y.first && std::max(x.second, y.second) - std::min(x.second, y.second) <= d) {
      if (aFirst) {
        out.push_back(x);
        pendingA = false;
        pendingB = true;
      } else {
        out.push_back(y);
        pendingB = false;
        pendingA = true;
      }
    }
    if (aFirst) {
      if (pendingA) out.push_back(x);
      pendingA = false;
      if (++i == a.size()) {
        // Only the current hit of b can still be delivered here; later ones are not looked at.
        // With a = {(1,1)}, b = {(1,2),(1,3)} and d = 3 the result is (1,1),(1,2), without (1,3).
        if (pendingB) out.push_back(y);
        break;
      }
    } else {
      if (pendingB) out.push_back(y);
      pendingB = false;
      if (++j == b.size()) {
        if (pendingA) out.push_back(x);
        break;
      }
    }
  }
  return Normalised(out);
}

// '*' matches any run of characters, '?' one character.
bool Matches(const char* pattern, const char* key) {
  if (*pattern == '\0') return *key == '\0';
  // A star either matches nothing more or takes one character and stays in force. This comes
  // before the test for the end of the key so that a trailing star can match an empty rest, as
  // "ab*" does with "ab".
  if (*pattern == '*') return Matches(pattern + 1, key) || (*key != '\0' && Matches(pattern, key + 1));
  if (*key == '\0') return false;
  return (*pattern == '?' || *pattern == *key) && Matches(pattern + 1, key + 1);
}

// Holds the expected hits as one sorted list per word, with records numbered from 1. Words are
// also numbered from 1 in WORD_MODE; otherwise every position is 1, so that repeats of a word in a
// record collapse into one hit.
class Model {
 public:
  Model(const Corpus& corpus, int32_t mode) : mode_(mode) {
    for (uint32_t r = 0; r < corpus.size(); ++r) {
      for (uint32_t w = 0; w < corpus[r].size(); ++w) {
        postings_[corpus[r][w]].emplace_back(r + 1, mode == WORD_MODE ? w + 1 : 1);
      }
    }
    for (auto& [word, hits] : postings_) hits = Normalised(hits);
  }
  // Tries the pattern on every word of the corpus and merges the lists of those that match. A term
  // that matches no word gives an empty list.
  Hits Term(const std::string& term) const {
    Hits all;
    for (const auto& [word, hits] : postings_) {
      if (Matches(term.c_str(), word.c_str())) all.insert(all.end(), hits.begin(), hits.end());
    }
    return Normalised(all);
  }
  bool WordLevel() const { return mode_ == WORD_MODE; }

 private:
  int32_t mode_;
  std::map<std::string, Hits> postings_;
};

// A generated query: a term, an operator over operands, a phrase or a proximity.
struct Node {
  // kAlternatives evaluates like kOr but is rendered with its own parentheses, as a group inside a
  // phrase.
  enum Kind { kTerm, kAnd, kOr, kNot, kPhrase, kProximity, kAlternatives } kind;
  std::string term;
  uint32_t distance = 0;
  std::vector<std::unique_ptr<Node>> operands;
};

// A higher number binds tighter. The default covers forms that need no parentheses for their
// binding; kProximity also lands there, but RenderOperand encloses it by a separate test.
int Binding(Node::Kind kind) {  // the operator string "|&!": | binds tightest
  switch (kind) {
    case Node::kOr: return 3;
    case Node::kAnd: return 2;
    case Node::kNot: return 1;
    default: return 4;
  }
}

std::string Render(const Node& node);

// Adds the parentheses without which the text would be read as a different tree. An or under an
// and stays bare, "a | b & c", while an and under an or becomes "(a & b) | c". Since ! groups from
// the left, a kNot on the right of another needs them too: "a ! (b ! c)".
std::string RenderOperand(const Node& child, const Node& parent, bool rightOfNot) {
  const bool looser = Binding(child.kind) < Binding(parent.kind) ||
                      (rightOfNot && child.kind == Node::kNot) || child.kind == Node::kProximity;
  return looser ? std::string("(") + Render(child) + ")" : Render(child);
}

std::string Render(const Node& node) {
  switch (node.kind) {
    case Node::kTerm: return node.term;
    case Node::kPhrase:
    case Node::kAlternatives: {
      std::string text;
      for (const auto& operand : node.operands) {
        if (!text.empty()) text += node.kind == Node::kPhrase ? " " : " | ";
        text += Render(*operand);
      }
      return (node.kind == Node::kPhrase ? std::string("\"") : std::string("(")) + text +
             (node.kind == Node::kPhrase ? "\"" : ")");
    }
    case Node::kProximity:
      // The operands go in without parentheses, which is enough because the generator puts only
      // plain terms here.
      return Render(*node.operands[0]) + " w/" + std::to_string(node.distance) + " " +
             Render(*node.operands[1]);
    default: {
      const char* symbol = node.kind == Node::kAnd ? " & " : node.kind == Node::kOr ? " | " : " ! ";
      std::string text;
      for (size_t i = 0; i < node.operands.size(); ++i) {
        if (i) text += symbol;
        text += RenderOperand(*node.operands[i], node, node.kind == Node::kNot && i > 0);
      }
      return text;
    }
  }
}

// Evaluates the operands first and then combines their lists, so the tree itself gives the
// grouping that the engine has to recover from the rendered text.
Hits Evaluate(const Node& node, const Model& model) {
  std::vector<Hits> operands;
  for (const auto& operand : node.operands) operands.push_back(Evaluate(*operand, model));
  switch (node.kind) {
    case Node::kTerm: return model.Term(node.term);
    case Node::kAnd: return Intersection(operands);
    case Node::kOr:
    case Node::kAlternatives: return Union(operands);
    case Node::kNot: return Difference(operands[0], operands[1]);
    // At record level every position is 1, so adjacency and distance cannot be tested; phrases and
    // proximities then only require all operands in the same record.
    case Node::kPhrase: return model.WordLevel() ? Phrase(operands) : Intersection(operands);
    case Node::kProximity:
      return model.WordLevel() ? Proximity(operands[0], operands[1], node.distance)
                               : Intersection(operands);
  }
  return {};
}

class QueryGenerator {
 public:
  QueryGenerator(uint32_t seed, std::vector<std::string> vocabulary)
      : random_(seed), vocabulary_(std::move(vocabulary)) {}

  std::unique_ptr<Node> Query() { return Expression(3); }

 private:
  // Returns 0 to n - 1. n must be at least 1, as 0 would wrap around to the largest uint32_t.
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  // Six picks in ten give the plain word. The others turn "bcd" into "b*" or "bc*", "b*d", "b?d"
  // or "zqbcd". The form with ? needs words of at least two letters.
  std::unique_ptr<Node> Term() {
    auto node = std::make_unique<Node>();
    node->kind = Node::kTerm;
    const std::string& word = vocabulary_[Pick(vocabulary_.size())];
    switch (Pick(10)) {
      case 0: node->term = word.substr(0, 1 + Pick(2)) + "*"; break;
      case 1: node->term = word.substr(0, 1) + "*" + word.substr(word.size() - 1); break;
      case 2: node->term = word.substr(0, 1) + "?" + word.substr(2); break;
      case 3: node->term = "zq" + word; break;  // in no record
      default: node->term = word;
    }
    return node;
  }

  std::unique_ptr<Node> PlainTerm() {
    auto node = std::make_unique<Node>();
    node->kind = Node::kTerm;
    node->term = vocabulary_[Pick(vocabulary_.size())];
    return node;
  }

  // Makes two to four positions, about one in five of them a group of two alternatives.
  std::unique_ptr<Node> Phrase() {
    auto node = std::make_unique<Node>();
    node->kind = Node::kPhrase;
    const uint32_t words = 2 + Pick(3);
    for (uint32_t i = 0; i < words; ++i) {
      if (Pick(5) == 0) {
        auto group = std::make_unique<Node>();
        group->kind = Node::kAlternatives;
        group->operands.push_back(PlainTerm());
        group->operands.push_back(PlainTerm());
        node->operands.push_back(std::move(group));
      } else {
        node->operands.push_back(PlainTerm());
      }
    }
    return node;
  }

  std::unique_ptr<Node> Proximity() {
    auto node = std::make_unique<Node>();
    node->kind = Node::kProximity;
    node->distance = Pick(4);
    node->operands.push_back(PlainTerm());
    node->operands.push_back(PlainTerm());
    return node;
  }

  // At depth 0 the choice is 0 to 2 and every outcome is a term, which ends the recursion. Above
  // that, of eight equally likely choices two give a term, one a phrase, one a proximity, two an
  // and, one an or and one a not.
  std::unique_ptr<Node> Expression(int depth) {
    const uint32_t choice = depth == 0 ? Pick(3) : Pick(8);
    if (choice == 0 || choice == 1) return Term();
    if (choice == 2) return depth == 0 ? Term() : Phrase();
    if (choice == 3) return Proximity();
    auto node = std::make_unique<Node>();
    node->kind = choice == 4 || choice == 5 ? Node::kAnd : choice == 6 ? Node::kOr : Node::kNot;
    // Evaluate reads exactly two operands of a kNot; and and or take two or three.
    const uint32_t count = node->kind == Node::kNot ? 2 : 2 + Pick(2);
    for (uint32_t i = 0; i < count; ++i) node->operands.push_back(Expression(depth - 1));
    return node;
  }

  std::mt19937 random_;
  std::vector<std::string> vocabulary_;
};

// Lists the hits only the engine found with + and those only the model expects with -, as " +(3,1)
// -(4,2)". Both lists must be sorted.
std::string Diff(const Hits& got, const Hits& want) {
  std::string text;
  for (const Hit& h : got) {
    if (!std::binary_search(want.begin(), want.end(), h)) {
      text += " +(" + std::to_string(h.first) + "," + std::to_string(h.second) + ")";
    }
  }
  for (const Hit& h : want) {
    if (!std::binary_search(got.begin(), got.end(), h)) {
      text += " -(" + std::to_string(h.first) + "," + std::to_string(h.second) + ")";
    }
  }
  return text;
}

Hits EngineHits(void* manager, const std::string& query, int32_t* status) {
  // Conversion needs at most four bytes per input byte plus the terminator: "a" becomes "0x61",
  // five bytes in all.
  std::vector<char> converted(4 * query.size() + 1);
  ixConvertQuery(query.c_str(), converted.data());
  void* vector = ixProcessQuery(manager, "|&!", converted.data(), status);
  Hits hits;
  // Without a vector there is nothing to walk or delete; the caller tells a failure from an empty
  // result by status.
  if (vector == nullptr) return hits;
  uint32_t record, word, weight;
  // The walk ends on a status other than IX_OK, so it has its own variable and leaves the query's
  // status intact for the caller to check.
  int32_t walk;
  ixVectorCurrentHit(vector, &record, &word, &weight, &walk);
  while (walk == IX_OK) {
    hits.emplace_back(record, word);
    ixVectorNextHit(vector, &record, &word, &weight, &walk);
  }
  ixDeleteResultVector(vector, &walk);
  return hits;
}

// Fills vocabulary with 40 words of two to five letters, possibly with repeats, and returns 500
// records of 0 to 17 words. Letters stop at h, so a term starting with zq cannot match.
Corpus SmallVocabularyCorpus(uint32_t seed, std::vector<std::string>* vocabulary) {
  const char* letters = "abcdefgh";
  std::mt19937 random(seed);
  for (int i = 0; i < 40; ++i) {
    std::string word;
    const int length = 2 + static_cast<int>(random() % 4);
    for (int c = 0; c < length; ++c) word += letters[random() % 8];
    vocabulary->push_back(word);
  }
  Corpus corpus(500);
  for (auto& record : corpus) {
    const int words = static_cast<int>(random() % 18);
    // The second remainder favours low indexes, making some words frequent and others rare: draws
    // of 37 and 5 give 37 % 6 = 1. The index stays below 40.
    for (int w = 0; w < words; ++w) record.push_back((*vocabulary)[random() % 40 % (1 + random() % 40)]);
  }
  return corpus;
}

TEST(QueryDifferential, EngineAgreesWithThePostingListModel) {
  std::vector<std::string> vocabulary;
  const Corpus corpus = SmallVocabularyCorpus(41, &vocabulary);
  for (int32_t mode : {RECORD_MODE, WORD_MODE}) {
    const Model model(corpus, mode);
    for (uint32_t sessions : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << sessions << " sessions");
      ScratchDir dir;
      const std::string path = dir.File("doc.ix");
      BuildOptions options;
      options.mode = mode;
      options.sessions = sessions;
      ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
      int32_t status = 0;
      void* manager = ixCreateIndexManager(&status);
      ixOpenIndex(manager, path.c_str(), &status);
      ixStartRetrievalSession(manager, &status);
      ASSERT_EQ(status, IX_OK);
      // Seeded by mode alone and created anew for each index, so both session counts face the same
      // 300 queries.
      QueryGenerator generator(43 + mode, vocabulary);
      for (int q = 0; q < 300; ++q) {
        const std::unique_ptr<Node> query = generator.Query();
        const std::string text = Render(*query);
        Hits got = EngineHits(manager, text, &status);
        ASSERT_EQ(status, IX_OK) << text;
        if (mode == RECORD_MODE) {
          // The model puts every record-level hit at position 1, so the engine's positions are
          // levelled before comparing.
          for (Hit& hit : got) hit.second = 1;
        }
        const Hits want = Evaluate(*query, model);
        // The engine's hits are not sorted first, so they must arrive in order of record and word
        // and without repeats to equal the model's.
        ASSERT_EQ(got, want) << text << Diff(got, want);
      }
      ixEndRetrievalSession(manager, &status);
      ixCloseIndex(manager, &status);
      ixDestroyIndexManager(manager, &status);
    }
  }
}

}  // namespace
