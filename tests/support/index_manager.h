// Manager: an index manager of the exported functions for the length of a scope, for tests
// that create, open and index through it themselves. Destroys the manager (and with it
// whatever it still holds) at the end of the scope.
#pragma once

#include <cstdint>

#include "tessel32.h"

namespace tessel_test {

class Manager {
 public:
  Manager() {
    int32_t status;
    manager_ = ixCreateIndexManager(&status);
  }
  ~Manager() {
    int32_t status;
    ixDestroyIndexManager(manager_, &status);
  }
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  void* get() const { return manager_; }

 private:
  void* manager_;
};

}  // namespace tessel_test
