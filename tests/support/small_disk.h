// A small disk of a test's own: a tmpfs of a few megabytes mounted on a fresh folder, which the
// test fills to the last byte to see what a full disk does. Mounting needs root (or the mount
// capability); where that is missing the test is skipped with the reason.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zelvo::test {

class SmallDisk {
 public:
  explicit SmallDisk(size_t megabytes = 8) {
    char pattern[] = "/tmp/zelvo-small-disk.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0700";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why the disk is missing, for GTEST_SKIP.
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }

  // Writes a filler file until the disk has no byte left.
  void fill() {
    const std::string filler = path_ + "/.filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::vector<char> block(4096, 'x');
    for (size_t size = block.size(); size > 0;) {
      if (::write(fd, block.data(), size) < 0) {
        ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
        size /= 2;  // the last pages of the disk
      }
    }
    ::close(fd);
  }
  // Frees the space of fill().
  void release() { ::unlink((path_ + "/.filler").c_str()); }

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace zelvo::test
