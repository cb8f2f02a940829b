/*
 * Sorts a subcommand's words into positional ones and options in a single pass, stopping at the
 * first error. The constructor decides what kind of word it has and hands options to ParseOption,
 * which may consume the following word as a value. Values stay text until Value or Count asks for
 * them, so a bad number shows up only when Count runs, and error() has to be looked at again after
 * it.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tessel {

CommandLine::CommandLine(const std::vector<std::string>& words,
                         const std::vector<OptionSpec>& known) {
  bool options_ended = false;
  for (size_t i = 0; i < words.size() && error_.empty(); ++i) {
    const std::string& word = words[i];
    // A lone "-" or an empty word is positional; after "--" so is everything else, even "--mode".
    if (options_ended || word.size() < 2 || word[0] != '-') {
      positional_.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "-h" || word == "--help") {
      options_["help"] = "";
    } else {
      ParseOption(word, words, &i, known);
    }
  }
}

void CommandLine::ParseOption(const std::string& word, const std::vector<std::string>& words,
                              size_t* i, const std::vector<OptionSpec>& known) {
  const size_t equals = word.find('=');
  // For "--mode=word" equals is 6, so four characters from position 2 give "mode". The caller
  // guarantees two characters, without which substr would throw.
  const std::string name = word.substr(2, equals == std::string::npos ? equals : equals - 2);
  const auto option = std::find_if(known.begin(), known.end(),
                                   [&name](const OptionSpec& o) { return o.name == name; });
  // The prefix is tested too, because "-xmode" would also yield the name "mode".
  if (word.compare(0, 2, "--") != 0 || option == known.end()) {
    error_ = "unknown option " + word;
  } else if (!option->takes_value) {
    if (equals != std::string::npos) error_ = "option --" + name + " takes no value";
    options_[name] = "";
  } else if (equals != std::string::npos) {
    options_[name] = word.substr(equals + 1);
  } else if (*i + 1 < words.size()) {
    // Moves the constructor's index on so that the value is not parsed again. The next word is
    // taken whatever it looks like, even with a leading dash.
    options_[name] = words[++*i];
  } else {
    error_ = "option --" + name + " needs a value";
  }
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
  const auto found = options_.find(name);
  if (found == options_.end()) return std::nullopt;
  return found->second;
}

uint32_t CommandLine::Count(const std::string& name, uint32_t fallback) {
  const std::optional<std::string> text = Value(name);
  if (!text) return fallback;
  uint32_t count = 0;
  const char* end = text->data() + text->size();
  const auto [stop, failure] = std::from_chars(text->data(), end, count);
  // Only an all-digit value such as 4294967296 counts as too large; "99999999999x" stops before
  // the x and gets the message below.
  if (failure == std::errc::result_out_of_range && stop == end) {
    error_ = "--" + name + " " + *text + " is too large: at most " + std::to_string(UINT32_MAX);
    return 0;
  }
  if (failure != std::errc() || stop != end || count == 0) {
    error_ = "--" + name + " needs a whole number of at least 1, not \"" + *text + "\"";
    return 0;
  }
  return count;
}

}  // namespace tessel
