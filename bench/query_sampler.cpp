#include "query_sampler.h"

#include <array>
#include <unordered_set>
#include <utility>

#include "text_scanner.h"

namespace tessel {

namespace {

constexpr uint32_t kFrequentEnd = 100;
constexpr uint32_t kMediumFirst = 1000;
constexpr uint32_t kMediumEnd = 5000;
constexpr uint32_t kRareFirst = 20000;
// The shortest medium word given an inner wildcard: two letters stay on either side of it.
constexpr size_t kShortestInnerWord = 5;
// A draw that keeps repeating itself gives up after this many attempts per wanted query.
constexpr uint32_t kAttemptsPerQuery = 100;

// count different texts made by draw, fewer when draw keeps repeating itself.
template <typename Draw>
std::vector<std::string> DrawDistinct(uint32_t count, Draw draw) {
  std::vector<std::string> texts;
  std::unordered_set<std::string> seen;
  for (uint32_t attempt = 0; texts.size() < count && attempt < kAttemptsPerQuery * count;
       ++attempt) {
    std::string text = draw();
    if (seen.insert(text).second) texts.push_back(std::move(text));
  }
  return texts;
}

std::string Quoted(const std::string& words) { return "\"" + words + "\""; }

}  // namespace

QuerySampler::QuerySampler(const std::vector<std::string>& vocabulary, uint64_t seed)
    : vocabulary_(vocabulary), random_(seed) {}

int QuerySampler::Draw(const std::string& textPath, uint32_t perClass,
                       std::vector<QueryClass>* classes) {
  const Band frequent = {0, kFrequentEnd};
  const Band medium = {kMediumFirst, kMediumEnd};
  const Band rare = {kRareFirst, static_cast<uint32_t>(vocabulary_.size())};
  std::vector<std::string> pairs;
  std::vector<std::string> triples;
  if (!SamplePhrases(textPath, perClass, &pairs, &triples)) return 0;
  *classes = {
      {"term, top 100", false, Terms(frequent, perClass)},
      {"term, rank 1000-4999", false, Terms(medium, perClass)},
      {"term, rank 20000+", false, Terms(rare, perClass)},
      {"and  a & b", false, Pairs("&", perClass)},
      {"or   a | b", false, Pairs("|", perClass)},
      {"not  a ! b", false, Pairs("!", perClass)},
      {"phrase \"a b\"", true, std::move(pairs)},
      {"phrase \"a b c\"", true, std::move(triples)},
      {"near a w/3 b", true, Pairs("w/3", perClass)},
      {"prefix ab*", false, Prefixes(2, perClass)},
      {"prefix abc*", false, Prefixes(3, perClass)},
      {"inner abc?ef", false, InnerWildcards(perClass)},
  };
  return 1;
}

const std::string& QuerySampler::WordIn(Band band) {
  return vocabulary_[band.first + random_.Below(band.end - band.first)];
}

std::vector<std::string> QuerySampler::Terms(Band band, uint32_t count) {
  return DrawDistinct(count, [this, band] { return WordIn(band); });
}

std::vector<std::string> QuerySampler::Pairs(const std::string& op, uint32_t count) {
  const Band frequent = {0, kFrequentEnd};
  return DrawDistinct(count, [this, &op, frequent] {
    const std::string& a = WordIn(frequent);
    const std::string* b;
    do {
      b = &WordIn(frequent);
    } while (*b == a);
    return a + " " + op + " " + *b;
  });
}

std::vector<std::string> QuerySampler::Prefixes(uint32_t letters, uint32_t count) {
  const Band all = {0, static_cast<uint32_t>(vocabulary_.size())};
  return DrawDistinct(count, [this, letters, all] {
    const std::string* word;
    do {
      word = &WordIn(all);
    } while (word->size() <= letters);
    return word->substr(0, letters) + "*";
  });
}

std::vector<std::string> QuerySampler::InnerWildcards(uint32_t count) {
  const Band medium = {kMediumFirst, kMediumEnd};
  return DrawDistinct(count, [this, medium] {
    std::string word;
    do {
      word = WordIn(medium);
    } while (word.size() < kShortestInnerWord);
    word[word.size() / 2] = '?';
    return word;
  });
}

uint32_t QuerySampler::ReservoirSlot(uint32_t count, uint32_t* seen) {
  ++*seen;
  if (*seen <= count) return *seen - 1;
  const uint32_t slot = random_.Below(*seen);
  return slot < count ? slot : count;
}

// One pass over the text; a phrase's text is made only when the reservoir takes it, which
// happens a few hundred times in millions of words.
int QuerySampler::SamplePhrases(const std::string& textPath, uint32_t count,
                                std::vector<std::string>* pairs,
                                std::vector<std::string>* triples) {
  TextScanner scanner;
  if (!scanner.Open(textPath.c_str())) return 0;
  pairs->clear();
  triples->clear();
  // The record's last three words: word n of the record (from 0) in slot n % 3.
  std::array<std::string, 3> last;
  uint32_t inRecord = 0;
  uint32_t pairsSeen = 0;
  uint32_t triplesSeen = 0;
  // The first count candidates fill the slots in order; later ones replace one.
  const auto keep = [](std::vector<std::string>* sample, uint32_t slot, std::string text) {
    if (slot < sample->size()) {
      (*sample)[slot] = std::move(text);
    } else {
      sample->push_back(std::move(text));
    }
  };
  // The word that came n words before the newest one.
  const auto back = [&last, &inRecord](uint32_t n) -> const std::string& {
    return last[(inRecord - 1 - n) % 3];
  };
  const auto onWord = [&](WordKey* word) {
    last[inRecord % 3].assign(reinterpret_cast<const char*>(word->characters), word->length);
    ++inRecord;
    if (inRecord < 2) return 0;
    uint32_t slot = ReservoirSlot(count, &pairsSeen);
    if (slot < count) keep(pairs, slot, Quoted(back(1) + " " + back(0)));
    if (inRecord < 3) return 0;
    slot = ReservoirSlot(count, &triplesSeen);
    if (slot < count) keep(triples, slot, Quoted(back(2) + " " + back(1) + " " + back(0)));
    return 0;
  };
  const auto onRecordEnd = [&inRecord](WordKey*) {
    inRecord = 0;
    return 0;
  };
  return FeedText(&scanner, onWord, onRecordEnd) == IX_OK;
}

}  // namespace tessel
