#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "take/output_file.h"

namespace kavra {

// A WAV file of the organ's sound: 48000 Hz, mono, 16-bit PCM. The header is brought up to
// date after every write, so the file is whole at every moment, even when the process is
// killed. It keeps room after "WAVE" for RF64's 64-bit lengths: past 4 GiB, when RIFF's
// 32-bit sizes no longer hold, the file becomes RF64 in place.
class WavFile {
 public:
  // The header's size: RIFF, the room kept for the 64-bit lengths, "fmt " and "data".
  static constexpr std::size_t kHeaderBytes = 80;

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
  explicit WavFile(std::unique_ptr<OutputFile> file);
  // Rewrites the lengths for the samples written so far: RIFF's, or RF64's past 4 GiB.
  bool update_header();

  std::unique_ptr<OutputFile> file_;
  std::string error_;
  std::uint64_t samples_written_ = 0;
  bool rf64_ = false;
};

}  // namespace kavra
