#pragma once

#include <unistd.h>

#include <cstring>
#include <string>

// Helpers of the download library's units, not part of its contract.
namespace vkdownload::Internal {

inline std::string SystemError(int code) { return std::strerror(code); }

/* A file descriptor, closed when it goes out of scope unless closed
   before. */
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  /* Closes now; false (errno set) when the close reports an error. */
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace vkdownload::Internal
