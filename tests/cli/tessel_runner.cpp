/*
 * Starts a program as a child process with posix_spawn, waits for it, and returns its exit status
 * and captured output. RunTessel and RunPython build the argument list and both go through Spawn,
 * which passes the standard streams through files in a ScratchDir that lives as long as the call.
 * Files rather than pipes let the child write any amount while the parent is still blocked in
 * waitpid.
 */
#include "cli/tessel_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessel_test {
namespace {

// Our environment with the options' entries in place of those of the same names.
std::vector<std::string> EnvironmentFor(const RunOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its '=', so HOME=/a is replaced by HOME=/b but not by HOMEDIR=/b, where the
    // compare fails at the fifth character.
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

// The result borrows the strings' buffers: strings must outlive it and stay unchanged. The final
// null marks the end of the array, as posix_spawn requires for argv and environment alike.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

TesselOutput Spawn(const std::vector<std::string>& argv, const RunOptions& options) {
  ScratchDir dir;
  const std::string in = dir.File("stdin");
  const std::string out = options.stdout_path.empty() ? dir.File("stdout") : options.stdout_path;
  const std::string err = options.stderr_path.empty() ? dir.File("stderr") : options.stderr_path;
  WriteWholeFile(in, options.stdin_bytes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args = Pointers(argv);
  const std::vector<std::string> environment = EnvironmentFor(options);
  std::vector<char*> environment_pointers = Pointers(environment);
  pid_t child = 0;
  TesselOutput result;
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(),
                  environment_pointers.data()) == 0) {
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    // A child killed by a signal has no exit status, so status keeps its -1; so does a failed
    // spawn.
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (options.stdout_path.empty()) result.out = ReadWholeFile(out);
  if (options.stderr_path.empty()) result.err = ReadWholeFile(err);
  return result;
}

}  // namespace

TesselOutput RunTessel(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{TESSEL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, options);
}

TesselOutput RunPython(const std::string& program, const std::string& stdin_bytes) {
  RunOptions options;
  options.stdin_bytes = stdin_bytes;
  return Spawn({TESSEL_PYTHON, "-c", program}, options);
}

}  // namespace tessel_test
