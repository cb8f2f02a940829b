// RunWithoutRoot: runs a check as an ordinary user. Root may write any file, so tests of
// read-only files run the check in a child process that gives up root (as user nobody).
#pragma once

#include <functional>

namespace tessel_test {

// The check's answer; in a child process when the test runs as root.
bool RunWithoutRoot(const std::function<bool()>& check);

}  // namespace tessel_test
