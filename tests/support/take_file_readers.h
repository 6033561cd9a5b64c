#pragma once

// Readers of a take's WAV and MIDI files for tests, written from the formats' own
// definitions and not from the writers, so that a writer's fault shows as a reader's
// complaint: every field is checked, and anything a player would refuse is an error.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kavra::testing {

inline std::string read_binary_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ----- WAV -----

// Where the samples of a WAV file lie, read from its header: a RIFF WAVE file, or its RF64
// form with 64-bit lengths in a "ds64" chunk first; the chunks in any order, with "fmt "
// either plain PCM or WAVE_FORMAT_EXTENSIBLE with the PCM subformat; unknown chunks
// (JUNK, PAD ...) skipped as every reader skips them.
struct WavLayout {
  std::string error;  // empty when the file is a 48 kHz mono 16-bit PCM WAV (or RF64)
  bool rf64 = false;
  std::uint64_t data_offset = 0;
  std::uint64_t data_bytes = 0;
};

// The layout of a WAV file of `file_bytes` bytes whose first bytes are `head`; the data
// chunk must be the last and reach the file's end, as a writer that updates its header
// after every write leaves it.
inline WavLayout parse_wav_header(const std::string& head, std::uint64_t file_bytes) {
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(head[at]) |
                                      static_cast<unsigned char>(head[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  };
  auto u64 = [&](std::size_t at) {
    return static_cast<std::uint64_t>(u32(at)) | static_cast<std::uint64_t>(u32(at + 4)) << 32;
  };
  auto fail = [](const char* why) { return WavLayout{why}; };
  if (head.size() < 12) return fail("shorter than a WAV header");
  WavLayout layout;
  layout.rf64 = head.compare(0, 4, "RF64") == 0;
  if ((!layout.rf64 && head.compare(0, 4, "RIFF") != 0) || head.compare(8, 4, "WAVE") != 0)
    return fail("not RIFF WAVE");
  std::uint64_t riff_bytes = u32(4);
  std::uint64_t data_bytes = 0;
  std::uint64_t sample_count = 0;
  std::optional<std::uint64_t> fact_samples;
  bool have_format = false;
  std::size_t at = 12;
  if (layout.rf64) {
    if (riff_bytes != 0xFFFFFFFF) return fail("an RF64 size that is not 0xFFFFFFFF");
    if (head.size() < 48 || head.compare(12, 4, "ds64") != 0 || u32(16) < 28)
      return fail("no ds64 chunk first in an RF64 file");
    riff_bytes = u64(20);
    data_bytes = u64(28);
    sample_count = u64(36);
    at = 20 + u32(16);
  }
  if (riff_bytes != file_bytes - 8) return fail("the RIFF size is not the file's");
  while (true) {
    if (at + 8 > head.size()) return fail("no data chunk");
    const std::string id = head.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    const std::size_t body = at + 8;
    if (id == "data") {
      if (!have_format) return fail("the data chunk comes before fmt");
      if (!layout.rf64) data_bytes = size;
      if (layout.rf64 && size != 0xFFFFFFFF)
        return fail("an RF64 data size that is not 0xFFFFFFFF");
      if (data_bytes != file_bytes - body) return fail("the data size is not the rest of the file");
      if (layout.rf64 && sample_count != data_bytes / 2)
        return fail("ds64's sample count is wrong");
      if (fact_samples && *fact_samples != data_bytes / 2)
        return fail("fact's sample count is wrong");
      layout.data_offset = body;
      layout.data_bytes = data_bytes;
      return layout;
    }
    if (body + size > head.size()) return fail("a chunk runs past the header read");
    if (id == "fmt ") {
      if (size != 16 && size != 18 && size != 40) return fail("a fmt chunk of an odd size");
      const std::uint16_t tag = u16(body);
      if (tag == 0xFFFE) {
        // WAVE_FORMAT_EXTENSIBLE: the real format is the subformat's GUID, here PCM's.
        static constexpr unsigned char kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                       0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                       0x00, 0x38, 0x9B, 0x71};
        if (size != 40 || u16(body + 16) != 22) return fail("an extensible fmt of the wrong size");
        if (u16(body + 18) != 16) return fail("not 16 valid bits");
        if (head.compare(body + 24, 16, reinterpret_cast<const char*>(kPcmGuid), 16) != 0)
          return fail("not PCM");
      } else if (tag != 1) {
        return fail("not PCM");
      }
      if (u16(body + 2) != 1) return fail("not mono");
      if (u32(body + 4) != 48000) return fail("not 48000 Hz");
      if (u32(body + 8) != 96000 || u16(body + 12) != 2)
        return fail("byte rate or block align wrong");
      if (u16(body + 14) != 16) return fail("not 16-bit");
      have_format = true;
    } else if (id == "fact") {
      if (size < 4) return fail("a fact chunk too short");
      if (!layout.rf64 || u32(body) != 0xFFFFFFFF) fact_samples = u32(body);
    } else if (id == "ds64") {
      return fail("a ds64 chunk that is not the first of an RF64 file");
    }
    at = body + size + (size & 1);
  }
}

struct WavContents {
  std::string error;  // empty when the file is a 48 kHz mono 16-bit PCM WAV (see WavLayout)
  std::vector<std::int16_t> samples;
  bool rf64 = false;
};

inline WavContents read_wav(const std::string& path) {
  const std::string bytes = read_binary_file(path);
  const WavLayout layout = parse_wav_header(bytes.substr(0, 4096), bytes.size());
  if (!layout.error.empty()) return {layout.error, {}};
  WavContents wav;
  wav.rf64 = layout.rf64;
  for (std::size_t at = layout.data_offset; at + 1 < bytes.size(); at += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return wav;
}

// ----- Standard MIDI file -----

struct MidiNoteEvent {
  std::int64_t tick = 0;  // absolute
  bool on = false;        // note-on with a velocity, else note-off (or note-on at 0)
  int channel = 0;
  int note = 0;
  int velocity = 0;
};

struct MidiContents {
  std::string error;  // empty when the file is a valid SMF a player would take
  int format = -1;
  int tracks = 0;
  int ticks_per_quarter = 0;
  std::optional<int> tempo_us_per_quarter;  // the tempo meta event at tick 0, if any
  std::vector<MidiNoteEvent> notes;
  double seconds(std::int64_t tick) const {
    return static_cast<double>(tick) * tempo_us_per_quarter.value_or(500'000) /
           (1e6 * ticks_per_quarter);
  }
};

// Reads a file of format 0 or 1 (one track is read, the first); checks chunk lengths,
// variable-length quantities, running status, meta and sysex events, and that the track
// ends with its end-of-track event and nothing after it.
inline MidiContents read_midi_file(const std::string& path) {
  MidiContents midi;
  const std::string bytes = read_binary_file(path);
  std::size_t at = 0;
  auto byte = [&]() -> int {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1;
  };
  auto big = [&](int count) -> std::int64_t {
    std::int64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const int b = byte();
      if (b < 0) return -1;
      value = value << 8 | b;
    }
    return value;
  };
  auto variable = [&]() -> std::int64_t {
    std::int64_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int b = byte();
      if (b < 0) return -1;
      value = value << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) return value;
    }
    return -1;  // longer than four bytes
  };
  auto fail = [&](const std::string& why) {
    midi.error = why + " (at byte " + std::to_string(at) + ")";
    return midi;
  };
  if (bytes.compare(0, 4, "MThd") != 0) return fail("no MThd");
  at = 4;
  if (big(4) != 6) return fail("header length not 6");
  midi.format = static_cast<int>(big(2));
  midi.tracks = static_cast<int>(big(2));
  const std::int64_t division = big(2);
  if (division <= 0 || (division & 0x8000) != 0) return fail("division not in ticks a quarter");
  midi.ticks_per_quarter = static_cast<int>(division);
  if (bytes.compare(at, 4, "MTrk") != 0) return fail("no MTrk");
  at += 4;
  const std::int64_t length = big(4);
  const std::size_t end = at + static_cast<std::size_t>(length);
  if (length < 0 || end > bytes.size()) return fail("track length past the file");
  std::int64_t tick = 0;
  int running = -1;
  bool ended = false;
  while (at < end) {
    if (ended) return fail("events after end-of-track");
    const std::int64_t delta = variable();
    if (delta < 0) return fail("bad delta time");
    tick += delta;
    int status = byte();
    if (status < 0x80) {
      if (running < 0) return fail("data byte without running status");
      --at;
      status = running;
    }
    if (status == 0xFF) {
      const int type = byte();
      const std::int64_t size = variable();
      if (type < 0 || size < 0 || at + static_cast<std::size_t>(size) > end)
        return fail("bad meta event");
      if (type == 0x51) {
        if (size != 3) return fail("tempo not 3 bytes");
        const int tempo = static_cast<int>(big(3));
        if (tick == 0) midi.tempo_us_per_quarter = tempo;
      } else {
        at += static_cast<std::size_t>(size);
      }
      if (type == 0x2F) {
        if (size != 0) return fail("end-of-track with data");
        ended = true;
      }
      running = -1;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      const std::int64_t size = variable();
      if (size < 0) return fail("bad sysex");
      at += static_cast<std::size_t>(size);
      running = -1;
      continue;
    }
    running = status;
    const int kind = status & 0xF0;
    const int data_bytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    const int first = byte();
    const int second = data_bytes == 2 ? byte() : 0;
    if (first < 0 || first > 0x7F || second < 0 || second > 0x7F) return fail("bad data byte");
    if (kind == 0x80 || kind == 0x90) {
      midi.notes.push_back({tick, kind == 0x90 && second > 0, status & 0x0F, first, second});
    }
  }
  if (!ended) return fail("no end-of-track event at the end of the track");
  if (end != bytes.size() && midi.tracks == 1) return fail("bytes after the only track");
  return midi;
}

}  // namespace kavra::testing

namespace kavra::testing {

// Whether the sound SDL's disk driver wrote (`disk`, raw 16-bit samples) is the WAV file's
// `samples`: the same samples in the same order from the first sound on, and up to two
// buffers of `buffer_frames` shorter or longer at the end, where the device closed. Before
// the first sound the two hold different silences: the disk the whole buffers SDL writes
// while the device is still paused, the WAV file the take's time before the card's first
// callback. `why` says what differs.
inline bool disk_capture_is_the_wav(const std::string& disk,
                                    const std::vector<std::int16_t>& samples,
                                    std::size_t buffer_frames, std::string& why) {
  std::vector<std::int16_t> captured(disk.size() / 2);
  for (std::size_t i = 0; i < captured.size(); ++i) {
    captured[i] = static_cast<std::int16_t>(static_cast<unsigned char>(disk[2 * i]) |
                                            static_cast<unsigned char>(disk[2 * i + 1]) << 8);
  }
  auto first_sound = [](const std::vector<std::int16_t>& of) {
    return static_cast<std::size_t>(
        std::find_if(of.begin(), of.end(), [](std::int16_t s) { return s != 0; }) - of.begin());
  };
  const std::size_t disk_first = first_sound(captured);
  const std::size_t wav_first = first_sound(samples);
  if (disk_first == captured.size() || wav_first == samples.size()) {
    why = "no sound to line the two up by";
    return false;
  }
  const std::size_t on_disk = captured.size() - disk_first;
  const std::size_t in_wav = samples.size() - wav_first;
  const std::size_t common = std::min(on_disk, in_wav);
  if (std::max(on_disk, in_wav) - common > 2 * buffer_frames) {
    why = "from the first sound on, the disk has " + std::to_string(on_disk) +
          " samples, the WAV " + std::to_string(in_wav);
    return false;
  }
  const auto from = captured.begin() + static_cast<std::ptrdiff_t>(disk_first);
  const auto wav_from = samples.begin() + static_cast<std::ptrdiff_t>(wav_first);
  const auto differs =
      std::mismatch(wav_from, wav_from + static_cast<std::ptrdiff_t>(common), from);
  if (differs.first != wav_from + static_cast<std::ptrdiff_t>(common)) {
    why = "sample " + std::to_string(differs.first - samples.begin()) + " differs";
    return false;
  }
  return true;
}

}  // namespace kavra::testing
