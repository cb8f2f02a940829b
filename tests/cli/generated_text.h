// Text files for the CLI tests, made from a generated corpus: one record per corpus record,
// separated as the break mode wants (a blank line of CR LF pairs, or "<REC>"), each record's
// first word capitalised so that lower-casing matters. Also the queries the tests run.
#pragma once

#include <string>
#include <vector>

#include "support/corpus.h"
#include "text_scanner.h"

namespace tessel_test {

// The separator that makes a record break at its first byte.
std::string RecordSeparator(tessel::BreakMode mode);
std::string TextOf(const Corpus& corpus, tessel::BreakMode mode);
// A corpus with no empty records: a paragraph needs a word to end.
Corpus SmallCorpus(uint32_t seed, uint32_t records);
// Queries over the corpus's words: single words (frequent, rare, capitalised, absent), the
// boolean operators, a phrase, a proximity and a wildcard.
std::vector<std::string> QueriesFor(const Corpus& corpus);

}  // namespace tessel_test
