#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "take/output_file.h"

namespace kavra {

// A WAV file of the organ's sound: 48000 Hz, mono, 16-bit PCM, written through libsndfile.
// The header is brought up to date after every write, so the file is whole at every
// moment, even when the process is killed. Past 4 GiB it becomes an RF64 file, the WAV
// form with 64-bit lengths.
class WavFile {
 public:
  // Writes the header to `file`, newly opened; nullptr and `error` set to one line when
  // that fails (a full disk, ...).
  static std::unique_ptr<WavFile> create(std::unique_ptr<OutputFile> file, std::string& error);
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // Appends samples; false once a write has failed (error() says why), and from then on.
  bool write(const std::int16_t* samples, std::size_t count);
  const std::string& error() const { return error_; }
  std::uint64_t samples_written() const { return samples_written_; }

 private:
  struct Handle;
  WavFile(std::unique_ptr<Handle> handle, std::string path);

  std::unique_ptr<Handle> handle_;
  std::string path_;
  std::string error_;
  std::uint64_t samples_written_ = 0;
};

}  // namespace kavra
