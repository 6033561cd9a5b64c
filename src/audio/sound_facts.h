#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavra {

// The latency a sound server reports for KAVRA's own stream, in two parts.
struct ServerLatency {
  double buffer_ms = 0;     // what the stream holds before the server takes it (JACK: the period)
  double device_ms = 0;     // what the server adds behind it (sink latency; JACK: port latency)
  std::string buffer_name;  // what the parts are called on this server, for the report
  std::string device_name;
  double total_ms() const { return buffer_ms + device_ms; }
};

// What sound the organ got: the one place the front-ends read it from, for the sound
// check, the line at the end of a run and a window title.
struct SoundFacts {
  std::string driver;        // the audio driver in use ("pulseaudio", "jack", "disk", ...)
  std::string device;        // the device's name as the server gives it
  int sample_rate_hz = 0;    // obtained
  int buffer_frames = 0;     // obtained, frames per callback
  int requested_frames = 0;  // asked for (KAVRA_AUDIO_FRAMES or the default)
  std::optional<ServerLatency> latency;  // as the server reports it, when it does
  int times_lost = 0;                    // the device went away during play
  int times_back = 0;                    // and was opened again
  long late_callbacks = 0;               // callbacks that came after the device had run dry
  std::string mute_reason;               // why there is no sound now; empty while playing
  std::vector<std::string> latency_requests_set;   // "NAME=VALUE" that KAVRA set
  std::vector<std::string> latency_requests_kept;  // "NAME=VALUE" the user had set

  bool sounding() const { return mute_reason.empty() && !driver.empty(); }
  // Whether the buffer is KAVRA's to ask for: JACK's period is the server's own, and no
  // latency request reaches it.
  bool buffer_asked_for() const { return driver != "jack"; }
  // Sound that was missing, or poor: lost for a while, a larger buffer than asked, or
  // late callbacks.
  bool worth_telling() const;
};

// The sound check's lines, one each: driver, device, sample rate, buffer, latency, and
// (where the buffer is asked for) the latency requests made and left alone.
std::vector<std::string> sound_check_lines(const SoundFacts& facts);

// One line for standard error at the end of a run, without the program's name: why sound
// was missing or poor, and what was got.
std::string sound_summary(const SoundFacts& facts);

}  // namespace kavra
