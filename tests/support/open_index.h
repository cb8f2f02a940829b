// OpenIndex: a manager of its own with one index open, for tests that work on an index file
// through the exported functions. Closes the index and destroys the manager at the end of
// the scope; status() is the answer of ixOpenIndex. Searching: the same in a retrieval
// session, ended first; its status() is the first failure of opening and starting.
#pragma once

#include <cstdint>
#include <string>

#include "tessel32.h"

namespace tessel_test {

class OpenIndex {
 public:
  explicit OpenIndex(const std::string& path) {
    manager_ = ixCreateIndexManager(&status_);
    ixOpenIndex(manager_, path.c_str(), &status_);
  }
  ~OpenIndex() {
    int32_t status;
    ixCloseIndex(manager_, &status);
    ixDestroyIndexManager(manager_, &status);
  }
  OpenIndex(const OpenIndex&) = delete;
  OpenIndex& operator=(const OpenIndex&) = delete;

  void* manager() const { return manager_; }
  int32_t status() const { return status_; }

 private:
  void* manager_ = nullptr;
  int32_t status_ = 0;
};

class Searching {
 public:
  explicit Searching(const std::string& path) : index_(path), status_(index_.status()) {
    if (status_ == IX_OK) ixStartRetrievalSession(index_.manager(), &status_);
  }
  ~Searching() {
    int32_t status;
    ixEndRetrievalSession(index_.manager(), &status);
  }
  Searching(const Searching&) = delete;
  Searching& operator=(const Searching&) = delete;

  void* manager() const { return index_.manager(); }
  int32_t status() const { return status_; }

 private:
  OpenIndex index_;
  int32_t status_;
};

}  // namespace tessel_test
