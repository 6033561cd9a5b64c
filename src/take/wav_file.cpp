#include "take/wav_file.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/speaker.h"
#include "take/output_file.h"

// Written by hand rather than through a sound-file library: the format is a fixed 80-byte
// header and the samples as they are, the same bytes on every front-end (the web page's
// build has no such library), and a plain PCM "fmt " that every reader takes, where a
// library's RF64 output uses the extensible format some readers refuse.

namespace kavra {
namespace {

constexpr std::uint32_t kChannels = 1;
constexpr std::uint32_t kBytesPerSample = 2;
constexpr std::uint32_t kRate_hz = Speaker::kSampleRate_hz;

// Byte offsets of the header's parts.
constexpr std::size_t kRiffSizeAt = 4;
constexpr std::size_t kReserveAt = 12;  // "JUNK", later "ds64", and its 28 bytes
constexpr std::size_t kReserveBytes = 28;
constexpr std::size_t kDataSizeAt = 76;
// RIFF's size counts everything after its first 8 bytes.
constexpr std::uint64_t kRiffOverhead_bytes = WavFile::kHeaderBytes - 8;
constexpr std::uint64_t kLargest32 = 0xFFFFFFFF;

using Header = std::array<unsigned char, WavFile::kHeaderBytes>;

void put_tag(Header& header, std::size_t at, const char (&tag)[5]) {
  std::memcpy(header.data() + at, tag, 4);
}

void put_u16(Header& header, std::size_t at, std::uint16_t value) {
  header[at] = static_cast<unsigned char>(value);
  header[at + 1] = static_cast<unsigned char>(value >> 8);
}

void put_u32(Header& header, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void put_u64(Header& header, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The whole header for `data_bytes` of samples: a RIFF WAVE file with a JUNK chunk keeping
// the room, or once the sizes outgrow 32 bits its RF64 form, the room a "ds64" chunk.
Header header_for(std::uint64_t data_bytes) {
  Header header{};
  const std::uint64_t riff_bytes = kRiffOverhead_bytes + data_bytes;
  const bool rf64 = riff_bytes > kLargest32;
  put_tag(header, 0, rf64 ? "RF64" : "RIFF");
  put_u32(header, kRiffSizeAt, rf64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(riff_bytes));
  put_tag(header, 8, "WAVE");
  put_tag(header, kReserveAt, rf64 ? "ds64" : "JUNK");
  put_u32(header, kReserveAt + 4, kReserveBytes);
  if (rf64) {
    put_u64(header, kReserveAt + 8, riff_bytes);
    put_u64(header, kReserveAt + 16, data_bytes);
    put_u64(header, kReserveAt + 24, data_bytes / (kChannels * kBytesPerSample));
    // The table of other chunks' sizes that follows is empty (its count is already 0).
  }
  put_tag(header, 48, "fmt ");
  put_u32(header, 52, 16);
  put_u16(header, 56, 1);  // PCM
  put_u16(header, 58, kChannels);
  put_u32(header, 60, kRate_hz);
  put_u32(header, 64, kRate_hz * kChannels * kBytesPerSample);
  put_u16(header, 68, kChannels * kBytesPerSample);
  put_u16(header, 70, 8 * kBytesPerSample);
  put_tag(header, 72, "data");
  put_u32(header, kDataSizeAt, rf64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(data_bytes));
  return header;
}

}  // namespace

std::unique_ptr<WavFile> WavFile::create(std::unique_ptr<OutputFile> file, std::string& error) {
  const Header header = header_for(0);
  // Written now, so a full disk shows before play.
  if (!file->write_all(header.data(), header.size(), 0)) {
    error = cannot_write(file->path(), errno);
    return nullptr;
  }
  return std::unique_ptr<WavFile>(new WavFile(std::move(file)));
}

WavFile::WavFile(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

// Has to stand where Handle is complete, since the unique_ptr deletes it.
WavFile::~WavFile() = default;

bool WavFile::update_header() {
  const std::uint64_t data_bytes = samples_written_ * kBytesPerSample;
  const Header header = header_for(data_bytes);
  const bool rf64 = kRiffOverhead_bytes + data_bytes > kLargest32;
  if (rf64 != rf64_) {
    rf64_ = rf64;
    return file_->write_all(header.data(), header.size(), 0);
  }
  // Only the sizes change from one write to the next.
  if (rf64) {
    return file_->write_all(header.data() + kReserveAt + 8, 24,
                            static_cast<long long>(kReserveAt + 8));
  }
  return file_->write_all(header.data() + kRiffSizeAt, 4, kRiffSizeAt) &&
         file_->write_all(header.data() + kDataSizeAt, 4, kDataSizeAt);
}

bool WavFile::write(const std::int16_t* samples, std::size_t count) {
  if (!error_.empty()) return false;
  if (count == 0) return true;
  // The samples go out little-endian, as the machine holds them.
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t end_at = kHeaderBytes + samples_written_ * kBytesPerSample;
  if (!file_->write_all(samples, count * kBytesPerSample, static_cast<long long>(end_at))) {
    error_ = cannot_write(file_->path(), errno);
    // What the disk took of these samples goes again, so the file stays whole.
    file_->truncate(static_cast<long long>(end_at));
    return false;
  }
  samples_written_ += count;
  if (!update_header()) {
    error_ = cannot_write(file_->path(), errno);
    return false;
  }
  return true;
}

}  // namespace kavra
