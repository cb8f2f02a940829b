/*
 * Runs a child process with its three standard streams redirected to files, so no pipe can fill up
 * while the test does something else. The constructor writes the input and spawns; Ended polls and
 * Wait blocks, and whichever sees the exit first hands its status to Reaped. From then on ended_
 * keeps the process id from being waited for or signalled again.
 */
#include "cli/running_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace tessel_test {
namespace {

// Our environment with the options' entries in place of those of the same names.
std::vector<std::string> EnvironmentFor(const RunOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its '=', so an added "TMPDIR=/x" replaces our TMPDIR entry but not one for
    // TMP.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : options.environment) {
      replaced = replaced || added.compare(0, name.size(), name) == 0;
    }
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), options.environment.begin(), options.environment.end());
  return entries;
}

// The pointers borrow from strings, which must outlive them; the closing null ends the list for
// posix_spawn.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const RunOptions& options)
    : options_(options),
      out_(options.stdout_path.empty() ? dir_.File("stdout") : options.stdout_path),
      err_(options.stderr_path.empty() ? dir_.File("stderr") : options.stderr_path) {
  const std::string in = dir_.File("stdin");
  WriteWholeFile(in, options.stdin_bytes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args = Pointers(argv);
  const std::vector<std::string> environment = EnvironmentFor(options);
  std::vector<char*> environment_pointers = Pointers(environment);
  if (posix_spawn(&child_, args[0], &actions, nullptr, args.data(),
                  environment_pointers.data()) != 0) {
    // With 0 here started() is false, Signal does nothing and Wait reports status -1.
    child_ = 0;
  }
  posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
  if (started() && !ended_) Wait();
}

void RunningProgram::Reaped(int wait_status) {
  ended_ = true;
  // Only one branch applies: an exit leaves signal at 0, a fatal signal leaves status at -1.
  if (WIFEXITED(wait_status)) result_.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result_.signal = WTERMSIG(wait_status);
}

bool RunningProgram::Ended() {
  if (!started() || ended_) return true;
  int wait_status = 0;
  // WNOHANG makes waitpid return 0 while the child still runs.
  if (waitpid(child_, &wait_status, WNOHANG) == child_) Reaped(wait_status);
  return ended_;
}

void RunningProgram::Signal(int signal_number) const {
  // A reaped child's id may be given to another process, hence the ended_ check.
  if (started() && !ended_) kill(child_, signal_number);
}

TesselOutput RunningProgram::Wait() {
  int wait_status = 0;
  if (started() && !ended_ && waitpid(child_, &wait_status, 0) == child_) Reaped(wait_status);
  // Read only after the child is gone, so the output is complete.
  if (options_.stdout_path.empty()) result_.out = ReadWholeFile(out_);
  if (options_.stderr_path.empty()) result_.err = ReadWholeFile(err_);
  return result_;
}

}  // namespace tessel_test
