/*
 * Runs the check directly or in a forked child, whose exit code carries the answer back: 0 for
 * true.
 */
#include "support/without_root.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tessel_test {

bool RunWithoutRoot(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tessel_test
