// Key-to-sound latency of the terminal front-end, measured in-process on the real code path:
// key bytes written into a pseudo-terminal, read and decoded by the terminal host, played
// by the program on the emulated PC, rendered by the speaker in the sound card's
// callback (SDL's disk driver, so no sound card is needed).
//
//   key_latency_bench FRAMES [pull|push] [NOTES] [DRIVER]
//
// pull: the design in use, SoundCard's callback renders the stream as the device asks.
// push: the alternative, where the program side renders into a short queue that the
//       callback only copies from; a new note throws the queued samples away and renders
//       at once, the best such a design can do.
//
// DRIVER is SDL's audio driver: disk (the default, no sound card needed) or a sound server's
// (pulseaudio, pipewire) reached through the environment, e.g. a private server's socket;
// or jack, KAVRA's own JACK client on the server JACK_DEFAULT_SERVER names, whose period
// is the server's (FRAMES is then only the label of the rows).
//
// For every note the latency is the time from writing the key's bytes to the callback that
// hands the note's first sample to the device, plus one device buffer of playing; through a
// sound server, plus the latency the server reports for the stream instead. Also
// measured: what the program adds (bytes written to the note queued), and, in pull mode,
// the frames per second the terminal is sent during a burst of 1000 keys, and in pull mode the
// drop-outs: callbacks that came after the device had run dry, per minute.
// Prints markdown table rows: figure, measured, goal.

#include <SDL.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/sound_card.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/tty.h"
#include "latency_timing.h"
#include "platform/machine.h"
#include "program/kavra/kavra.h"

namespace {

using kavra::Speaker;
using namespace kavra::bench;  // the shared timing pieces of both latency benchmarks

// The alternative design: a queue of samples that the program side keeps one device buffer
// ahead of the device, rendering from the speaker; the callback only copies from it.
// Each tone's first sample is marked in the queue, and the callback notes when it takes it.
class PushedStream : public kavra::SpeakerListener {
 public:
  PushedStream(Speaker& speaker, int buffer_frames, TimeLog& onsets)
      : speaker_(speaker),
        buffer_frames_(buffer_frames),
        onsets_(onsets),
        ring_(kRingFrames),
        onset_(kRingFrames) {}

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = Speaker::kSampleRate_hz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(buffer_frames_);
    wanted.callback = [](void* self, Uint8* stream, int bytes) {
      static_cast<PushedStream*>(self)->pull(reinterpret_cast<std::int16_t*>(stream),
                                             static_cast<std::size_t>(bytes) / 2);
    };
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;
    speaker_.set_listener(this);
    top_up_thread_ = std::thread([this] { top_up_loop(); });
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void close() {
    running_ = false;
    if (top_up_thread_.joinable()) top_up_thread_.join();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    speaker_.set_listener(nullptr);
  }

  long underruns() const { return underruns_; }

  // Called while the top-up thread renders.
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override {
    if (divisor) tone_frames_.push_back(frame);
  }

 private:
  static constexpr std::size_t kRingFrames = 16384;

  void top_up_loop() {
    std::vector<std::int16_t> block(static_cast<std::size_t>(buffer_frames_));
    while (running_) {
      {
        std::lock_guard lock(mutex_);
        // A note queued on a silent generator: drop the queued silence, render it now.
        const bool holding = speaker_.entries_held() > 0;
        if (holding && !was_holding_) write_ = read_;
        was_holding_ = holding;
        while (write_ - read_ < static_cast<std::uint64_t>(buffer_frames_)) {
          const std::uint64_t first_frame = speaker_.frames_rendered();
          tone_frames_.clear();
          speaker_.render(block.data(), block.size());
          for (std::size_t i = 0; i < block.size(); ++i) {
            ring_[(write_ + i) % kRingFrames] = block[i];
            onset_[(write_ + i) % kRingFrames] = false;
          }
          for (std::uint64_t frame : tone_frames_) {
            if (frame >= first_frame && frame < first_frame + block.size()) {
              onset_[(write_ + (frame - first_frame)) % kRingFrames] = true;
            }
          }
          write_ += block.size();
        }
      }
      // The program thread would come by at its poll points; this comes by far more often.
      sleep_seconds(0.00005);
    }
  }

  void pull(std::int16_t* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (write_ - read_ < frames) ++underruns_;
    for (std::size_t i = 0; i < frames; ++i) {
      if (read_ < write_) {
        const std::size_t at = read_++ % kRingFrames;
        out[i] = ring_[at];
        if (onset_[at]) onsets_.note();
      } else {
        out[i] = 0;
      }
    }
  }

  Speaker& speaker_;
  int buffer_frames_;
  TimeLog& onsets_;
  SDL_AudioDeviceID device_ = 0;
  std::thread top_up_thread_;
  std::atomic<bool> running_{true};
  bool was_holding_ = false;
  std::mutex mutex_;
  std::vector<std::int16_t> ring_;
  std::vector<bool> onset_;
  std::vector<std::uint64_t> tone_frames_;
  std::uint64_t read_ = 0;
  std::uint64_t write_ = 0;
  long underruns_ = 0;
};

// Everything the organ writes to the terminal, drained on its own thread and counted.
class TerminalOutput {
 public:
  explicit TerminalOutput(int master_fd) : fd_(master_fd) {
    thread_ = std::thread([this] { drain(); });
  }
  ~TerminalOutput() {
    running_ = false;
    thread_.join();
  }
  long frames() const { return frames_; }
  long bytes() const { return bytes_; }

 private:
  void drain() {
    static constexpr std::string_view kFrameStart = "\x1b[?2026h";
    std::string tail;
    char buffer[65536];
    while (running_) {
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, 20) <= 0) continue;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) continue;
      bytes_ += got;
      tail.append(buffer, static_cast<std::size_t>(got));
      std::size_t at = 0;
      while ((at = tail.find(kFrameStart, at)) != std::string::npos) {
        ++frames_;
        at += kFrameStart.size();
      }
      tail.erase(0, tail.size() > kFrameStart.size() ? tail.size() - kFrameStart.size() : 0);
    }
  }

  int fd_;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<long> frames_{0};
  std::atomic<long> bytes_{0};
};

// Kitty keyboard protocol press and release of a key by its Unicode code point.
std::string press(int code_point) {
  return "\x1b[" + std::to_string(code_point) + "u";
}
std::string release(int code_point) {
  return "\x1b[" + std::to_string(code_point) + ";1:3u";
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

struct Results {
  std::vector<double> latency_ms;  // bytes written to the first sample's callback, + buffer
  std::vector<double> program_ms;  // bytes written to the note handed to the note player
  int missed = 0;
  double burst_s = 0;
  long burst_frames = 0;
  long underruns = 0;
  double callback_period_s = 0;
  double phase_s = 0;
  long late_callbacks = 0;
  std::optional<kavra::ServerLatency> server_latency;
};

}  // namespace

int main(int argc, char** argv) {
  const int buffer_frames = argc > 1 ? std::atoi(argv[1]) : 256;
  const bool push = argc > 2 && std::string_view(argv[2]) == "push";
  const int notes = argc > 3 ? std::atoi(argv[3]) : 1000;
  const std::string driver = argc > 4 ? argv[4] : "disk";

  setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  if (driver == "disk") setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);

  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }

  const auto start = SteadyClock::now();
  TimeLog written(start);
  TimeLog played(start);
  TimeLog heard(start);

  kavra::terminal::RunClock clock;
  kavra::terminal::Tty tty(slave, slave);
  kavra::terminal::InputDecoder decoder;
  kavra::terminal::Renderer renderer(kavra::terminal::ColourMode::k256);
  kavra::terminal::TerminalHost::Settings settings;
  settings.mouse = false;
  kavra::terminal::TerminalHost host(tty, decoder, renderer, clock, settings);
  kavra::MachineOptions options;
  options.mouse_installed = false;
  options.typematic = false;
  kavra::Machine machine(host, options);

  ToneStarts tone_starts(heard);
  std::unique_ptr<kavra::SoundCard> pulled;
  std::unique_ptr<PushedStream> pushed;
  int device_frames = buffer_frames;
  if (push) {
    pushed = std::make_unique<PushedStream>(machine.speaker(), buffer_frames, heard);
    if (!pushed->open()) {
      std::fprintf(stderr, "key_latency_bench: no audio device: %s\n", SDL_GetError());
      return 1;
    }
  } else {
    machine.speaker().set_listener(&tone_starts);
    kavra::SoundCardSettings audio;
    audio.buffer_frames = buffer_frames;
    pulled = std::make_unique<kavra::SoundCard>(machine.speaker(), audio);
    if (!pulled->playing()) {
      std::fprintf(stderr, "key_latency_bench: %s\n", pulled->mute_reason().c_str());
      return 1;
    }
    device_frames = pulled->buffer_frames();
  }
  machine.set_music_listener([&](std::string_view) { played.note(); });

  TerminalOutput output(master);
  std::string error;
  if (!tty.enter(false, error)) {
    std::fprintf(stderr, "key_latency_bench: %s\n", error.c_str());
    return 1;
  }
  host.set_tier(kavra::terminal::KeyTier::kReported);
  host.update_size();

  Results results;
  std::thread player([&] {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> pause_s(0.012, 0.020);
    sleep_seconds(0.3);
    write_all(master, press(' ') + release(' '));  // past the welcome screen
    sleep_seconds(1.0);
    const std::string keys = "zxcvbnmasdfghjqwertyu";
    if (pulled && driver != "disk") {
      results.server_latency = pulled->facts_with_server_latency().latency;
    }
    const double added_s = results.server_latency
                               ? results.server_latency->total_ms() / 1000
                               : static_cast<double>(device_frames) / Speaker::kSampleRate_hz;
    const long late_at_start = pulled ? pulled->facts().late_callbacks : 0;
    const auto phase_start = SteadyClock::now();
    const std::uint64_t frames_at_start = machine.speaker().frames_rendered();
    for (int i = 0; i < notes; ++i) {
      const int key = keys[static_cast<std::size_t>(i) % keys.size()];
      const std::size_t before_played = played.count();
      const std::size_t before_heard = heard.count();
      written.note();
      write_all(master, press(key));
      const bool ok = wait_for_count(heard, before_heard + 1, 0.2);
      if (ok && played.count() > before_played) {
        const double sent = written.at(written.count() - 1);
        results.latency_ms.push_back(1000 * (heard.at(before_heard) - sent + added_s));
        results.program_ms.push_back(1000 * (played.at(before_played) - sent));
      } else {
        ++results.missed;
      }
      write_all(master, release(key));
      sleep_seconds(0.002);
      write_all(master, press(' ') + release(' '));  // silence before the next note
      sleep_seconds(pause_s(random));  // lands the next press at a random point of the buffer
    }

    // How often the device really calls back: the stream's pace against the wall clock.
    results.phase_s = seconds_since(phase_start);
    if (pulled) results.late_callbacks = pulled->facts().late_callbacks - late_at_start;
    const auto phase_frames = machine.speaker().frames_rendered() - frames_at_start;
    if (phase_frames > 0) {
      results.callback_period_s =
          seconds_since(phase_start) * device_frames / static_cast<double>(phase_frames);
    }

    if (!push && driver == "disk") {
      // A burst of 1000 keys at once: how often the terminal gets a new picture meanwhile.
      std::string burst;
      for (int i = 0; i < 1000; ++i) {
        const int key = keys[static_cast<std::size_t>(i) % keys.size()];
        burst += press(key) + release(key);
      }
      sleep_seconds(0.2);
      const std::size_t before = played.count();
      const long frames_before = output.frames();
      const auto burst_start = SteadyClock::now();
      write_all(master, burst);
      wait_for_count(played, before + 1000, 30);
      results.burst_s = seconds_since(burst_start);
      results.burst_frames = output.frames() - frames_before;
    }
    sleep_seconds(0.2);
    write_all(master, "\x1b[13~\x1b[13;1:3~");  // F3 ends play
  });

  kavra::KavraMain(machine);
  player.join();
  tty.leave();
  if (pushed) {
    results.underruns = pushed->underruns();
    pushed->close();
  }
  pulled.reset();
  machine.speaker().set_listener(nullptr);

  const double buffer_ms = 1000.0 * device_frames / Speaker::kSampleRate_hz;
  // Through a server: at most a buffer of waiting, one of playing and what the server adds.
  std::string design = push ? "pushed queue" : "pulled callback";
  std::string goal;
  char text[128];
  if (driver == "disk") {
    const double goal_ms = device_frames >= 256 ? 11 : device_frames >= 128 ? 6 : 2 * buffer_ms + 1;
    std::snprintf(text, sizeof text, "< %.*f ms", goal_ms == static_cast<int>(goal_ms) ? 0 : 1,
                  goal_ms);
    goal = text;
  } else {
    // A server that reports nothing for the stream (PipeWire's native streams) is counted
    // one device buffer of playing, its graph's cycle.
    const double server_ms =
        results.server_latency ? results.server_latency->total_ms() : buffer_ms;
    if (results.server_latency) {
      std::snprintf(text, sizeof text, ", %s reported %.2f ms", driver.c_str(), server_ms);
    } else {
      std::snprintf(text, sizeof text, ", %s (no latency reported; one %.2f ms quantum counted)",
                    driver.c_str(), server_ms);
    }
    design += text;
    std::snprintf(text, sizeof text, "< %.2f ms (2 buffers + reported + 1 ms)",
                  2 * buffer_ms + server_ms + 1);
    goal = text;
  }
  std::printf("| key-to-sound latency, %d frames (%.2f ms), %s: median | %.2f ms | |\n",
              device_frames, buffer_ms, design.c_str(), percentile(results.latency_ms, 0.5));
  std::printf(
      "| key-to-sound latency, %d frames, %s: 99th percentile (%zu notes%s) | %.2f ms "
      "| %s |\n",
      device_frames, design.c_str(), results.latency_ms.size(),
      results.missed > 0 ? (", " + std::to_string(results.missed) + " missed").c_str() : "",
      percentile(results.latency_ms, 0.99), goal.c_str());
  if (!push) {
    std::printf(
        "| time the program adds, %d frames: bytes written to note queued, median / "
        "99th percentile | %.3f / %.3f ms | < 1 ms |\n",
        device_frames, percentile(results.program_ms, 0.5), percentile(results.program_ms, 0.99));
  } else {
    std::printf(
        "| drop-outs of the pushed queue, %d frames (callbacks finding it short) | %ld "
        "| 0 |\n",
        device_frames, results.underruns);
  }
  if (!push) {
    const std::string path = driver == "jack" ? "KAVRA's JACK client" : "SDL " + driver + " driver";
    std::printf("| sound card callback period, %d frames (%s) | %.2f ms | %.2f ms |\n",
                device_frames, path.c_str(), 1000 * results.callback_period_s, buffer_ms);
    const double minutes = results.phase_s / 60;
    std::printf(
        "| drop-outs, %d frames, %s: late callbacks per minute (%ld in %.1f min) | "
        "%.1f | 0 |\n",
        device_frames, path.c_str(), results.late_callbacks, minutes,
        minutes > 0 ? static_cast<double>(results.late_callbacks) / minutes : 0.0);
  }
  if (results.burst_s > 0) {
    std::printf(
        "| burst of 1000 keys written at once: all 1000 notes played after / terminal "
        "frames sent meanwhile | %.1f ms / %ld (%.0f fps) | |\n",
        1000 * results.burst_s, results.burst_frames,
        static_cast<double>(results.burst_frames) / results.burst_s);
  }
  return 0;
}
