/*
 * Opens the descriptor a take is written through and pushes whole blocks of bytes into it. The
 * constructor decides whether the object is open, write_all relies on that and loops until the
 * system has taken everything, and release gives the descriptor away so that the destructor no
 * longer closes it.
 */
#include "take/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavra {

std::string cannot_write(const std::string& path, int error_number) {
  return "cannot write " + path + ": " + std::strerror(error_number);
}

OutputFile::OutputFile(const std::string& path, bool overwrite, std::string& error) : path_(path) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ >= 0) return;
  struct stat existing {};
  // O_EXCL refuses an existing device too, so the refusal is looked at again by file type; stat
  // follows links, so a link to a device counts as a device.
  if (errno == EEXIST && ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    // A device or a pipe holds no earlier take: it is written to as it is.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ >= 0) return;
    error = cannot_write(path, errno);
    return;
  }
  if (errno == EEXIST) {
    error = path + " exists (give --force to overwrite it)";
  } else {
    error = cannot_write(path, errno);
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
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
    // A write that takes nothing sets no errno, and repeating it could loop for good.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
    if (offset >= 0) offset += written;
  }
  return true;
}

}  // namespace kavra
