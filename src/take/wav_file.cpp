#include "take/wav_file.h"

#include <sndfile.h>

#include <cerrno>

#include "platform/tone_generator.h"
#include "take/output_file.h"

namespace kavra {

struct WavFile::Handle {
  SNDFILE* file = nullptr;
  ~Handle() {
    if (file != nullptr) sf_close(file);
  }
};

std::unique_ptr<WavFile> WavFile::create(std::unique_ptr<OutputFile> file, std::string& error) {
  const std::string path = file->path();
  SF_INFO format{};
  format.samplerate = ToneGenerator::kSampleRate_hz;
  format.channels = 1;
  // RF64, written as a plain RIFF WAV for as long as the file stays under 4 GiB: its header
  // keeps room for the 64-bit lengths, which take that room once a take outgrows RIFF's
  // 32-bit ones (after 12.4 hours), so every length stays right.
  format.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
  // libsndfile writes the header as it opens, so a full disk shows here, before play.
  errno = 0;
  auto handle = std::make_unique<Handle>();
  handle->file = sf_open_fd(file->release(), SFM_WRITE, &format, SF_TRUE);
  if (handle->file == nullptr) {
    error = errno != 0 ? cannot_write(path, errno)
                       : "cannot write " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  sf_command(handle->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  sf_command(handle->file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  // The header written as the file opened is the RF64 one: now the plain one, so even a
  // take that never got a sample is a WAV file every player reads.
  sf_command(handle->file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  return std::unique_ptr<WavFile>(new WavFile(std::move(handle), path));
}

WavFile::WavFile(std::unique_ptr<Handle> handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)) {}

WavFile::~WavFile() = default;

bool WavFile::write(const std::int16_t* samples, std::size_t count) {
  if (!error_.empty()) return false;
  if (count == 0) return true;
  errno = 0;
  const auto wanted = static_cast<sf_count_t>(count);
  const sf_count_t written = sf_write_short(handle_->file, samples, wanted);
  if (written > 0) samples_written_ += static_cast<std::uint64_t>(written);
  if (written != wanted) {
    error_ = errno != 0 ? cannot_write(path_, errno)
                        : "cannot write " + path_ + ": " + sf_strerror(handle_->file);
    return false;
  }
  return true;
}

}  // namespace kavra
