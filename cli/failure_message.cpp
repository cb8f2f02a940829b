/*
 * Builds the sentences shown for engine statuses. QueryAdvice and IndexAdvice handle the statuses
 * that say something about a query or an index and fall back on StatusAdvice for the rest;
 * WithEngineText then appends the engine's own message and number. Some advice is found by looking
 * at the disk or the environment when the message is made, so it describes the state at that
 * moment, not at the time of the failure.
 */
#include "failure_message.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tessel32.h"

namespace tessel {
namespace {

bool Exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

// The engine answers -37 when it cannot make its temporary files, which it makes under
// $TMPDIR; a TMPDIR that is no writable directory is the usual cause.
std::string UnusableTemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  if (directory == nullptr || *directory == '\0') directory = "/tmp";
  struct stat info;
  if (stat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::string("the directory for temporary files, TMPDIR=") + directory +
           ", does not exist";
  }
  // Creating a file in a directory takes both write and search permission, hence the two flags.
  if (access(directory, W_OK | X_OK) != 0) {
    return std::string("the directory for temporary files, TMPDIR=") + directory +
           ", is not writable: " + std::strerror(errno);
  }
  return "";
}

// The engine's -21 covers every query its rewrites cannot finish; the characters of the query
// tell the likely cause.
std::string MalformedQueryAdvice(const std::string& query) {
  // The first match decides: a query with both "^" and "-" gets only the advice on "^".
  if (query.find('^') != std::string::npos) {
    return "\"^\" is no operator here: write \\^ to search it as part of a word";
  }
  if (query.find('-') != std::string::npos) {
    return "a dash stands for a range of keys, which is not searched: write \\- for a dash "
           "inside a word (e\\-mail)";
  }
  return "the query is not well formed: an operator (& | ! w/N) needs a word on each side";
}

}  // namespace

std::string StatusAdvice(int32_t status) {
  switch (status) {
    case IX_ERR_MEMORY: return "not enough memory";
    case IX_ERR_READ: return "reading a file failed";
    case IX_ERR_WRITE: return "writing failed: is the disk full?";
    case IX_ERR_INDEX_LOCKED: return "another program is writing to this index (a tessel index or "
                               "update, or readwell); try again when it has finished";
    default: break;
  }
  // This status is too broad for a fixed sentence, so the temporary directory is tested first and
  // the general hint is given only when that test finds nothing.
  if (status == IX_ERR_GENERAL) {
    const std::string temporary = UnusableTemporaryDirectory();
    if (!temporary.empty()) return temporary;
    return "check the disk space and the directory for temporary files";
  }
  return "";
}

// With IX_ERR_MEMORY, "optimizing the index" becomes "optimizing the index: not enough memory"
// before the engine's text; a status without advice leaves the step's name alone, with no dangling
// colon.
std::string Explained(const std::string& what, int32_t status) {
  const std::string advice = StatusAdvice(status);
  return WithEngineText(advice.empty() ? what : what + ": " + advice, status);
}

std::string EngineMessage(int32_t status) {
  // Zeroed so that the result is an empty string if the call writes nothing.
  char message[IX_STATUS_MESSAGE_SIZE] = {};
  ixGetStatusMessage(&status, message);
  return message;
}

std::string WithEngineText(const std::string& advice, int32_t status) {
  return advice + " [engine: " + EngineMessage(status) + " (status " + std::to_string(status) +
         ")]";
}

// The result can be empty, since unlisted statuses end in StatusAdvice; a caller must allow for
// that.
std::string QueryAdvice(const std::string& query, int32_t status) {
  const bool has_proximity = query.find("w/") != std::string::npos;
  switch (status) {
    case IX_ERR_BAD_PARAMETER:
      return "a \":\" or \"w/\" needs a number right after it, as in apple w/3 pie";
    case IX_ERR_QUERY: return MalformedQueryAdvice(query);
    case IX_ERR_QUOTES: return "the quotes do not pair up";
    case IX_ERR_PARENS: return "the parentheses do not pair up";
    case IX_ERR_EXTRA_RIGHT_PAREN: return "a \")\" inside a phrase has no \"(\" before it";
    case IX_ERR_EXTRA_LEFT_PAREN: return "a \"(\" inside a phrase is not closed";
    case IX_ERR_RANGE:
      return "a range needs a word on each side of its dash, with blanks around it (1 - 9); "
             "write \\- for a dash inside a word";
    case IX_ERR_LEFT_ANGLE: return "a \">\" has no \"<\" before it";
    case IX_ERR_RIGHT_ANGLE: return "a \"<\" is not closed by a \">\"";
    case IX_ERR_OPERATOR_IN_QUOTE:
      return "inside a phrase only words, \"|\" and parentheses may stand";
    case IX_ERR_RIGHT_QUOTE: return "a phrase is not closed: add its closing quote";
    case IX_ERR_HEX_TERM:
      // One status has two likely causes. If "w/" occurs anywhere in the query, as in "apple w/x
      // pie", the missing number is named; otherwise a stray character is blamed.
      return has_proximity ? "w/ needs a number right after it, as in apple w/3 pie"
                           : "the query holds a character that is neither a word nor an "
                             "operator; write \\ before it to make it part of a word";
    default: return StatusAdvice(status);
  }
}

std::string IndexAdvice(const DocumentFileSet& files, int32_t status) {
  // The engine's status does not tell which file is the trouble, so the disk is asked in order:
  // neither text nor index, text without index, index present but unreadable. If none applies,
  // control goes on to the switch, where the default still names the index. Unlike QueryAdvice,
  // this never returns an empty string.
  if (status == IX_ERR_FILE_NOT_FOUND || status == IX_ERR_OPEN) {
    if (!Exists(files.text) && !Exists(files.index)) {
      return "there is no text " + files.text + " and no index of it";
    }
    if (!Exists(files.index)) {
      return files.text + " is not indexed yet: index it first: tessel index " + files.text;
    }
    if (access(files.index.c_str(), R_OK) != 0) {
      return "cannot open the index " + files.index + ": " + std::strerror(errno);
    }
  }
  switch (status) {
    case IX_ERR_NOT_INDEX:
      return files.index + " is not an index file or is damaged: index the text again: "
             "tessel index " + files.text;
    case IX_ERR_NO_DATA:
      return "the index " + files.index + " holds no records yet: index the text: "
             "tessel index " + files.text;
    default: {
      const std::string advice = StatusAdvice(status);
      return "the index " + files.index + (advice.empty() ? "" : ": " + advice);
    }
  }
}

}  // namespace tessel
