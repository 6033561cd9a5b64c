#pragma once

#include <string>

namespace kavra {

// A file a take is written to, opened for writing only: an existing file is kept unless
// overwriting was asked for (--force), so a take is never lost to a typing slip. A device
// or a pipe that exists is written to as it is.
class OutputFile {
 public:
  // Creates `path` (or empties it when it exists and `overwrite` is set). On failure the
  // file is not open and `error` holds one line such as "take.wav exists (give --force to
  // overwrite it)" or "cannot write take.wav: Permission denied".
  OutputFile(const std::string& path, bool overwrite, std::string& error);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Hands the descriptor over to a library that closes it itself; -1 when not open.
  int release();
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
