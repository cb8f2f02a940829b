/*
 * Renders a generated corpus as document text and derives queries from that same corpus, so that
 * the words searched for are known to occur in the text. The corpus stays as generated: capitals
 * and punctuation are added only while the text is built, which lets tests compare against the
 * plain words. The same seed and shape are passed on for each corpus, with only the record count
 * varying by caller.
 */
#include "cli/generated_text.h"

#include <algorithm>
#include <cctype>

namespace tessel_test {

std::string RecordSeparator(tessel::BreakMode mode) {
  return mode == tessel::BreakMode::PARAGRAPHS ? "\r\n\r\n" : "<REC>";
}

std::string TextOf(const Corpus& corpus, tessel::BreakMode mode) {
  std::string text;
  for (size_t r = 0; r < corpus.size(); ++r) {
    // Separators go between records only, so 50 records get 49.
    if (r > 0) text += RecordSeparator(mode);
    for (size_t w = 0; w < corpus[r].size(); ++w) {
      std::string word = corpus[r][w];
      if (w == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      // Words 7, 14 and so on follow a comma and a single line break, which spreads a record over
      // several lines without the blank line that would end a paragraph. Word 0 is tested first
      // because 0 % 7 is also 0.
      text += (w == 0 ? "" : w % 7 == 0 ? ",\n" : " ") + word;
    }
    text += ".";
  }
  return text;
}

Corpus SmallCorpus(uint32_t seed, uint32_t records) {
  CorpusShape shape;
  shape.records = records;
  shape.vocabulary = 300;
  shape.maxWordsPerRecord = 30;
  shape.emptyRecordShare = 0;
  return GenerateCorpus(seed, shape);
}

std::vector<std::string> QueriesFor(const Corpus& corpus) {
  const std::map<std::string, uint32_t> counts = Occurrences(corpus);
  std::string frequent, rare;
  for (const auto& [word, count] : counts) {
    // The map is walked in alphabetical order and the comparisons are strict, so ties go to the
    // earlier word and the choice is repeatable.
    if (frequent.empty() || count > counts.at(frequent)) frequent = word;
    if (rare.empty() || count < counts.at(rare)) rare = word;
  }
  const Record& longest =
      *std::max_element(corpus.begin(), corpus.end(),
                        [](const Record& a, const Record& b) { return a.size() < b.size(); });
  std::string upper = frequent;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The longest record must have at least four words, as index 3 is read. Its words 1 and 2 are
  // adjacent, so the phrase occurs; words 1 and 3 are two apart, within w/3.
  return {frequent,
          rare,
          upper,
          "zzzabsent",
          frequent + " " + rare,
          frequent + " | " + rare,
          frequent + " & " + longest[1],
          frequent + " ! " + rare,
          "\"" + longest[1] + " " + longest[2] + "\"",
          longest[1] + " w/3 " + longest[3],
          frequent.substr(0, 2) + "*"};
}

}  // namespace tessel_test
