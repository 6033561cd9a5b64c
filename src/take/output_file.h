#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace kavra {

// A file a take is written to, opened for writing only (OutputFiles opens them, checked).
class OutputFile {
 public:
  // Owns `fd`, open for writing on `path`.
  OutputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Hands the descriptor over to a library that closes it itself; -1 when not open.
  int release();
  // Cuts the file to `size_bytes`: 0 empties it (an earlier take overwritten), more takes
  // back a write the disk could not finish. False, with errno set, when it cannot.
  bool truncate(long long size_bytes = 0);
  // Writes all of `size` bytes at the end, or at `offset` when it is not negative; false,
  // with errno set, when the system could not (a full disk, say).
  bool write_all(const void* bytes, std::size_t size, long long offset = -1);

 private:
  std::string path_;
  int fd_ = -1;
};

// The line for a write that failed on `path` with errno `error_number`.
std::string cannot_write(const std::string& path, int error_number);

}  // namespace kavra
