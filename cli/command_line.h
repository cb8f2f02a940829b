// CommandLine: the arguments of one subcommand, split into positional words and "--name" or
// "--name=value" options. Each subcommand says which options it knows and which of them take
// a value; anything else is a usage error, which the subcommand reports with exit status 2.
// Owns copies of the words; made once per run by the subcommand that parses them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

struct OptionSpec {
  std::string name;  // without the leading "--"
  bool takes_value = false;
};

class CommandLine {
 public:
  // Parses words (the subcommand's name excluded). "-h" and "--help" are always known.
  CommandLine(const std::vector<std::string>& words, const std::vector<OptionSpec>& known);

  // Empty when the words parsed; otherwise what is wrong with them, for a person to read.
  const std::string& error() const { return error_; }
  bool wants_help() const { return Has("help"); }
  const std::vector<std::string>& positional() const { return positional_; }
  bool Has(const std::string& name) const { return options_.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  // The option's value as a count of at least 1, fallback when it is absent; sets error() and
  // gives 0 when the value is not such a number.
  uint32_t Count(const std::string& name, uint32_t fallback);

 private:
  void ParseOption(const std::string& word, const std::vector<std::string>& words, size_t* i,
                   const std::vector<OptionSpec>& known);

  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
  std::string error_;
};

}  // namespace tessel
