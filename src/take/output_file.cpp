/*
 * Wraps a descriptor that is closed once, by the destructor unless release() gave it away, and
 * leaves the reason for failures in errno.
 */
#include "take/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavra {

std::string cannot_write(const std::string& path, int error_number) {
  return "cannot write " + path + ": " + std::strerror(error_number);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::truncate(long long size_bytes) {
  return ::ftruncate(fd_, static_cast<off_t>(size_bytes)) == 0;
}

int OutputFile::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool OutputFile::write_all(const void* bytes, std::size_t size, long long offset) {
  const auto* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = offset < 0 ? ::write(fd_, next, size)
                                       : ::pwrite(fd_, next, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Zero bytes written sets no errno and would loop forever, so it is reported as a full disk.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
    // pwrite leaves the file position alone: if 4 of 10 bytes land at 18, the other 6 go to 22.
    if (offset >= 0) offset += written;
  }
  return true;
}

}  // namespace kavra
