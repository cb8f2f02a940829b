#include "cli/tessel_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessel_test {
namespace {

TesselOutput Spawn(const std::vector<std::string>& argv, const std::string& stdin_bytes) {
  ScratchDir dir;
  const std::string in = dir.File("stdin"), out = dir.File("stdout"), err = dir.File("stderr");
  WriteWholeFile(in, stdin_bytes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  TesselOutput result;
  if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadWholeFile(out);
  result.err = ReadWholeFile(err);
  return result;
}

}  // namespace

TesselOutput RunTessel(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TESSEL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, "");
}

TesselOutput RunPython(const std::string& program, const std::string& stdin_bytes) {
  return Spawn({TESSEL_PYTHON, "-c", program}, stdin_bytes);
}

}  // namespace tessel_test
