#pragma once

// A JACK client ("listener-PID") with one audio input that records every sample it is given,
// for the tests that hear KAVRA's JACK output.

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace kavra::testing {

class SoundProbe {
 public:
  SoundProbe();
  ~SoundProbe();
  SoundProbe(const SoundProbe&) = delete;
  SoundProbe& operator=(const SoundProbe&) = delete;

  bool open() const { return client_ != nullptr; }
  int sample_rate_hz() const { return static_cast<int>(jack_get_sample_rate(client_)); }
  // Waits until `port` exists and connects it to the probe's input; false after `timeout_s`.
  bool listen_to(const std::string& port, double timeout_s);
  // Every sample recorded so far.
  std::vector<float> samples() const;
  // Whether the recording holds at least `length_s` of consecutive loud cycles.
  bool heard_sound(double length_s) const;

 private:
  static int process(jack_nframes_t frames, void* self);

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  // Made whole at the start and never moved: the process callback writes past `recorded_`
  // and then moves it on, so a reader copies what came before without holding it up. A
  // callback held up even briefly at a short period runs late, and the dummy driver's
  // graph can stall for good after a client that ran late.
  std::vector<float> samples_;
  std::atomic<std::size_t> recorded_{0};
};

// The frequency of the loud tone in `samples` at `rate_hz`, from the median period between
// its rising crossings; 0 without two of them.
double tone_frequency_hz(const std::vector<float>& samples, int rate_hz);

}  // namespace kavra::testing
