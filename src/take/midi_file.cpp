#include "take/midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace kavra {
namespace {

constexpr double kTicksPerSecond =
    MidiFile::kTicksPerQuarter * 1e6 / MidiFile::kMicrosecondsPerQuarter;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kReleaseVelocity = 64;
constexpr long long kTrackLengthOffset = 18;  // after "MThd", its 10 bytes and "MTrk"
constexpr std::uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
// The longest delta time a file can hold (four bytes of seven bits); a longer pause is
// bridged by empty text events, which every player skips.
constexpr std::int64_t kLongestDelta = 0x0FFFFFFF;
constexpr std::uint8_t kEmptyText[] = {0xFF, 0x01, 0x00};

void append_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// A delta time as a variable-length quantity: seven bits a byte, most significant first,
// the high bit set on all bytes but the last.
void append_variable_length(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count-- > 0) {
    out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0x00)));
  }
}

}  // namespace

std::unique_ptr<MidiFile> MidiFile::create(std::unique_ptr<OutputFile> file, std::string& error) {
  const std::string path = file->path();
  std::vector<std::uint8_t> head = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  append_big_endian(head, 0, 2);  // format 0
  append_big_endian(head, 1, 2);  // one track
  append_big_endian(head, kTicksPerQuarter, 2);
  head.insert(head.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
  const std::size_t track_start = head.size();
  // The tempo, at time 0.
  head.insert(head.end(), {0x00, 0xFF, 0x51, 0x03});
  append_big_endian(head, kMicrosecondsPerQuarter, 3);
  std::unique_ptr<MidiFile> midi(new MidiFile(std::move(file)));
  midi->track_end_ = static_cast<long long>(head.size());
  midi->track_length_ = static_cast<std::uint32_t>(head.size() - track_start);
  if (!midi->file_->write_all(head.data(), head.size()) || !midi->flush()) {
    error = cannot_write(path, errno);
    return nullptr;
  }
  return midi;
}

MidiFile::MidiFile(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

void MidiFile::note_on(double seconds, int note) {
  event(seconds, kNoteOn, note, kVelocity);
}

void MidiFile::note_off(double seconds, int note) {
  event(seconds, kNoteOff, note, kReleaseVelocity);
}

void MidiFile::event(double seconds, std::uint8_t status, int note, int velocity) {
  const std::int64_t tick =
      std::max(last_tick_, static_cast<std::int64_t>(std::llround(seconds * kTicksPerSecond)));
  std::int64_t delta = tick - last_tick_;
  while (delta > kLongestDelta) {
    append_variable_length(pending_, static_cast<std::uint32_t>(kLongestDelta));
    pending_.insert(pending_.end(), std::begin(kEmptyText), std::end(kEmptyText));
    delta -= kLongestDelta;
  }
  append_variable_length(pending_, static_cast<std::uint32_t>(delta));
  last_tick_ = tick;
  pending_.push_back(status);
  pending_.push_back(static_cast<std::uint8_t>(std::clamp(note, 0, 127)));
  pending_.push_back(static_cast<std::uint8_t>(velocity));
}

bool MidiFile::flush() {
  if (!error_.empty()) return false;
  // The new events go over the old end of the track, the end after them, then the
  // track's length.
  const std::size_t events = pending_.size();
  pending_.insert(pending_.end(), std::begin(kEndOfTrack), std::end(kEndOfTrack));
  std::vector<std::uint8_t> length;
  append_big_endian(length, track_length_ + static_cast<std::uint32_t>(pending_.size()), 4);
  const bool written = file_->write_all(pending_.data(), pending_.size(), track_end_) &&
                       file_->write_all(length.data(), length.size(), kTrackLengthOffset);
  if (!written) {
    error_ = cannot_write(file_->path(), errno);
    return false;
  }
  track_end_ += static_cast<long long>(events);
  track_length_ += static_cast<std::uint32_t>(events);
  pending_.clear();
  return true;
}

}  // namespace kavra
