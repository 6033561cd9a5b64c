#include "jack/sound_probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "support/child_process.h"
#include "support/jack_midi.h"

namespace kavra::testing {

namespace {

constexpr std::size_t kMostSamples = 48000 * 60;
constexpr float kLoud = 0.05f;  // the organ's square wave is far louder; silence is 0

}  // namespace

SoundProbe::SoundProbe() {
  jack_status_t status{};
  client_ = jack_client_open(jack_test_client_name("listener").c_str(), JackNoStartServer, &status);
  if (client_ == nullptr) return;
  samples_.resize(kMostSamples);
  in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client_, &SoundProbe::process, this);
  if (in_ == nullptr || jack_activate(client_) != 0) {
    jack_client_close(client_);
    client_ = nullptr;
  }
}

SoundProbe::~SoundProbe() {
  if (client_ == nullptr) return;
  jack_deactivate(client_);
  jack_client_close(client_);
}

bool SoundProbe::listen_to(const std::string& port, double timeout_s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < end) {
    if (jack_port_by_name(client_, port.c_str()) != nullptr &&
        jack_connect(client_, port.c_str(), jack_port_name(in_)) == 0) {
      return true;
    }
    pause(0.02);
  }
  return false;
}

std::vector<float> SoundProbe::samples() const {
  const std::size_t recorded = recorded_.load(std::memory_order_acquire);
  return {samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(recorded)};
}

bool SoundProbe::heard_sound(double length_s) const {
  const std::size_t recorded = recorded_.load(std::memory_order_acquire);
  const auto needed = static_cast<std::size_t>(length_s * sample_rate_hz());
  // Loud means some sample within every 10 ms block is loud: a square wave's half cycle
  // is far shorter than that.
  const auto block = static_cast<std::size_t>(sample_rate_hz() / 100);
  std::size_t loud_run = 0;
  for (std::size_t at = 0; at + block <= recorded; at += block) {
    const bool loud = std::any_of(samples_.begin() + static_cast<std::ptrdiff_t>(at),
                                  samples_.begin() + static_cast<std::ptrdiff_t>(at + block),
                                  [](float sample) { return std::fabs(sample) > kLoud; });
    loud_run = loud ? loud_run + block : 0;
    if (loud_run >= needed) return true;
  }
  return false;
}

// The one writer: it never waits on a reader.
int SoundProbe::process(jack_nframes_t frames, void* self) {
  auto& probe = *static_cast<SoundProbe*>(self);
  const auto* in = static_cast<const float*>(jack_port_get_buffer(probe.in_, frames));
  const std::size_t recorded = probe.recorded_.load(std::memory_order_relaxed);
  const std::size_t taken = std::min<std::size_t>(frames, kMostSamples - recorded);
  std::copy(in, in + taken, probe.samples_.begin() + static_cast<std::ptrdiff_t>(recorded));
  probe.recorded_.store(recorded + taken, std::memory_order_release);
  return 0;
}

double tone_frequency_hz(const std::vector<float>& samples, int rate_hz) {
  // A crossing counts once the signal has been below -kLoud and comes above +kLoud, so the
  // faint ripple a resampler leaves in the silence around a tone counts for nothing. The
  // median period between crossings is taken, so a cycle the listener missed on a loaded
  // machine spoils only the period it fell into.
  std::vector<std::size_t> periods;
  std::optional<std::size_t> last;
  bool low = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] < -kLoud) {
      low = true;
    } else if (low && samples[i] > kLoud) {
      low = false;
      if (last) periods.push_back(i - *last);
      last = i;
    }
  }
  if (periods.empty()) return 0;
  std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2),
                   periods.end());
  return static_cast<double>(rate_hz) / static_cast<double>(periods[periods.size() / 2]);
}

}  // namespace kavra::testing
