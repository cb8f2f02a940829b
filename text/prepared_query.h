// PrepareQuery: the text a user typed as a query, made ready for ixConvertQuery so that it
// finds the words exactly as the text scanner indexed them. Word characters are lower-cased
// with the scanner's mapping (word_characters.h). A hyphen or an apostrophe (' or U+2019)
// directly between two word characters splits a word for the scanner, so in the query it joins
// the two pieces as a phrase: `e-mail` becomes `"e mail"`, and inside quotes the pieces simply stay
// neighbours of the phrase. A range needs blanks around its dash (`1 - 9`); every other byte
// is kept. Called by readwell's search and by the command-line client; keeps no state.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

std::string PrepareQuery(std::string_view query);

}  // namespace tessel
