// SmallFileSystem: a small tmpfs mounted on a folder for one test (which needs root), filled
// to a chosen room by a ballast file, so that writes run out of space where the test wants;
// unmounted, with everything on it, when the object goes. Used by the full-disk tests of the
// engine and of the indexing driver.
#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessel_test {

class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, const char* size) : folder_(folder) {
    std::filesystem::create_directory(folder_);
    const std::string options = std::string("size=") + size;
    if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error_ = std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (error_.empty()) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  // Why the mount failed; empty once mounted.
  const std::string& Error() const { return error_; }

  // Fills the file system with a ballast file until about room bytes are left.
  void LeaveRoom(uint64_t room) {
    struct statvfs info;
    ASSERT_EQ(statvfs(folder_.c_str(), &info), 0);
    const uint64_t free = uint64_t{info.f_bavail} * info.f_frsize;
    ASSERT_GT(free, room) << "the small file system is too small for the case";
    std::ofstream(Ballast(), std::ios::binary) << std::string(free - room, '\0');
  }
  void FreeSpace() { std::filesystem::remove(Ballast()); }

 private:
  std::string Ballast() const { return folder_ + "/ballast"; }

  std::string folder_;
  std::string error_;
};

}  // namespace tessel_test
