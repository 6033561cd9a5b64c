// Where the time of a MIDI in to MIDI out note-on goes, measured in-process on the real code
// path of `kavra --midi --midi-api jack --no-sound`: the terminal host on a pseudo-terminal,
// the program on the emulated PC, the MIDI session on a private JACK server (the dummy
// driver) whose clock runs the speaker. A sender client puts note-ons into KAVRA:in and a
// probe client takes what comes out of KAVRA:out, as in midi_latency_bench. For every note
// four moments are taken on the steady clock, each from the moment the sender handed the
// note-on to JACK (its callback in the cycle that carried it in; KAVRA's callback runs right
// after it in the same cycle):
//
//   seen    the press reached the machine (the program thread woke and took it),
//   played  the program queued the note (its PLAY),
//   queued  the note-on went into the MIDI-out ring (on KAVRA's JACK thread),
//   out     the cycle that carried the note-on out to the probe.
//
// A reply is on time when it leaves in the cycle after the one that brought it in. The late
// ones are sorted by the step that made them late.
//
//   midi_latency_breakdown_bench PERIOD_FRAMES NOTES
//
// Prints markdown table rows: figure, measured, goal.

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/tty.h"
#include "latency_timing.h"
#include "midi/midi_session.h"
#include "platform/machine.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"
#include "support/jack_midi.h"

namespace {

using kavra::bench::percentile;
using kavra::bench::sleep_seconds;
using kavra::testing::JackServer;
using kavra::testing::MidiProbe;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The first time each kind of moment happens after arm(), from any thread.
class Moment {
 public:
  void arm() {
    const std::lock_guard lock(mutex_);
    at_.reset();
  }
  void mark() {
    const auto now = Clock::now();
    const std::lock_guard lock(mutex_);
    if (!at_) at_ = now;
  }
  std::optional<Clock::time_point> at() const {
    const std::lock_guard lock(mutex_);
    return at_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> at_;
};

// Marks the moment a tone starts; it sits behind the MIDI session's listener on the same
// fan-out, so it runs right after the note-on went into the out ring.
class ToneStartMoment : public kavra::SpeakerListener {
 public:
  explicit ToneStartMoment(Moment& moment) : moment_(moment) {}
  void speaker_changed(std::uint64_t, std::optional<std::uint16_t> divisor) override {
    if (divisor) moment_.mark();
  }

 private:
  Moment& moment_;
};

// Reads and throws away what the program writes to its terminal, as a terminal would.
class TerminalDrain {
 public:
  explicit TerminalDrain(int fd) : fd_(fd), thread_([this] { drain(); }) {}
  ~TerminalDrain() {
    running_ = false;
    thread_.join();
  }
  TerminalDrain(const TerminalDrain&) = delete;
  TerminalDrain& operator=(const TerminalDrain&) = delete;

 private:
  void drain() {
    char buffer[65536];
    while (running_) {
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, 20) > 0) [[maybe_unused]]
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    }
  }

  int fd_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

struct NoteTimes {
  double seen_ms = 0;  // each from the sender's callback that carried the note-on in
  double played_ms = 0;
  double queued_ms = 0;
  long cycles = 0;  // cycles from the one that carried it in to the one that took it out
};

struct Results {
  std::vector<NoteTimes> notes;
  int missed = 0;
  std::vector<std::string> missed_because;
};

void print_rows(const Results& results, double period_ms, int period_frames, long xruns) {
  char figure[96];
  std::snprintf(figure, sizeof figure,
                "MIDI in to out through JACK, in-process, %d frames (%.2f ms)", period_frames,
                period_ms);
  std::vector<double> played, queued;
  std::map<long, int> by_cycles;
  int late_seen = 0, late_played = 0, late_queued = 0;
  for (const NoteTimes& note : results.notes) {
    played.push_back(note.played_ms);
    queued.push_back(note.queued_ms);
    ++by_cycles[note.cycles];
    if (note.cycles <= 1) continue;
    // KAVRA's callback of the next cycle runs at its start, give or take the scheduler: a
    // note played after that waits for the cycle after.
    if (note.seen_ms > period_ms) {
      ++late_seen;
    } else if (note.played_ms > period_ms) {
      ++late_played;
    } else {
      ++late_queued;
    }
  }
  std::printf(
      "| %s: note-on in to the program playing it, median / p99 | %.3f / %.3f ms | p99 < "
      "%.2f ms |\n",
      figure, percentile(played, 0.5), percentile(played, 0.99), period_ms);
  std::printf(
      "| %s: note-on in to its note-on in the out ring, median / p99 | %.3f / %.3f ms | |\n",
      figure, percentile(queued, 0.5), percentile(queued, 0.99));
  std::string spread;
  for (const auto& [cycles, count] : by_cycles) {
    if (!spread.empty()) spread += ", ";
    spread += std::to_string(count) + " in " + std::to_string(cycles);
  }
  std::printf(
      "| %s: replies by cycles after the one that brought the note (%zu notes, %d missed, "
      "%ld xruns) | %s | all in 1 |\n",
      figure, results.notes.size(), results.missed, xruns, spread.c_str());
  std::printf(
      "| %s: late replies because the press was seen late / the note played late / "
      "else | %d / %d / %d | |\n",
      figure, late_seen, late_played, late_queued);
  for (const std::string& why : results.missed_because)
    std::fprintf(stderr, "missed: %s\n", why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: midi_latency_breakdown_bench PERIOD_FRAMES NOTES\n");
    return 2;
  }
  const int period_frames = std::atoi(argv[1]);
  const int notes = std::atoi(argv[2]);
  JackServer server(period_frames);
  if (!server.running()) {
    std::fprintf(stderr, "midi_latency_breakdown_bench: %s\n", server.problem().c_str());
    std::printf(
        "| MIDI in to out through JACK, in-process, %d frames | skipped: no JACK server | |\n",
        period_frames);
    return 0;
  }
  MidiProbe probe;
  MidiProbe sender("sender");
  if (!probe.open() || !sender.open()) {
    std::fprintf(stderr, "midi_latency_breakdown_bench: the JACK clients did not open\n");
    return 1;
  }
  const double period_ms = 1000.0 * probe.period_frames() / probe.sample_rate_hz();

  kavra::MidiOptions midi_options;
  midi_options.enabled = true;
  midi_options.api = "jack";
  midi_options.connect = {probe.port("in"), sender.port("out")};
  std::string error;
  std::unique_ptr<kavra::MidiSession> midi = kavra::MidiSession::open(midi_options, error);
  if (!midi) {
    std::fprintf(stderr, "midi_latency_breakdown_bench: %s\n", error.c_str());
    return 1;
  }

  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  kavra::terminal::RunClock clock;
  kavra::terminal::Tty tty(slave, slave);
  kavra::terminal::InputDecoder decoder;
  kavra::terminal::Renderer renderer(kavra::terminal::ColourMode::k256);
  kavra::terminal::TerminalHost::Settings settings;
  settings.mouse = false;
  settings.midi = midi.get();
  kavra::terminal::TerminalHost host(tty, decoder, renderer, clock, settings);
  kavra::MachineOptions options;
  options.mouse_installed = false;
  options.typematic = false;
  kavra::Machine machine(host, options);

  Moment seen, played, queued;
  machine.input().set_listener([&](const kavra::MachineInputEvent& event) {
    if (event.kind == kavra::MachineInputEvent::Kind::kPress) seen.mark();
  });
  machine.set_music_listener([&](std::string_view) { played.mark(); });
  ToneStartMoment tone_start(queued);
  kavra::SpeakerFanOut listeners;
  listeners.add(&midi->speaker_listener());
  listeners.add(&tone_start);
  const kavra::SpeakerListening listening(machine.speaker(), listeners);
  midi->drive_sample_clock(&machine.speaker());

  TerminalDrain drain(master);
  if (!tty.enter(false, error)) {
    std::fprintf(stderr, "midi_latency_breakdown_bench: %s\n", error.c_str());
    return 1;
  }
  host.update_size();

  Results results;
  const long xruns_before = probe.xruns();
  std::thread player([&] {
    sleep_seconds(0.5);
    sender.send(0x90, 48, 100);  // leaves the welcome screen
    sleep_seconds(0.5);
    sender.send(0x80, 48, 0);
    sleep_seconds(0.1);
    for (int i = 0; i < notes; ++i) {
      const unsigned char note = i % 2 == 0 ? 60 : 62;
      char expected[16];
      std::snprintf(expected, sizeof expected, "90 %02X 60", note);
      const std::size_t received_before = probe.received_count();
      seen.arm();
      played.arm();
      queued.arm();
      const std::size_t sent_at = sender.send(0x90, note, 100);
      std::optional<kavra::testing::ProbedMessage> reply;
      for (int wait = 0; wait < 400 && !reply; ++wait) {
        const auto received = probe.received_since(received_before);
        for (std::size_t j = 0; j < received.size() && !reply; ++j) {
          if (received[j].bytes == expected) reply = received[j];
        }
        if (!reply) sleep_seconds(0.0005);
      }
      const auto sent = sender.sent();
      if (!reply || sent.size() <= sent_at) {
        ++results.missed;
        // What did come out, and which steps happened: where the note was lost.
        std::string why = "note " + std::to_string(note) + ":";
        why += seen.at() ? " seen" : " not seen";
        why += played.at() ? ", played" : ", not played";
        why += queued.at() ? ", queued" : ", not queued";
        why += "; out:";
        const auto received = probe.received_since(received_before);
        for (std::size_t j = 0; j < received.size(); ++j) {
          why += " [" + received[j].bytes + "]";
        }
        results.missed_because.push_back(why);
      } else {
        const auto in_start = sent[sent_at].at;
        NoteTimes times;
        times.seen_ms = seen.at() ? ms_between(in_start, *seen.at()) : -1;
        times.played_ms = played.at() ? ms_between(in_start, *played.at()) : -1;
        times.queued_ms = queued.at() ? ms_between(in_start, *queued.at()) : -1;
        times.cycles = static_cast<long>(reply->cycle_frame - sent[sent_at].cycle_frame) /
                       static_cast<long>(probe.period_frames());
        results.notes.push_back(times);
      }
      sender.send(0x80, note, 0);
      sleep_seconds(0.02);
    }
    sleep_seconds(0.2);
    const char f3[] = "\x1b[13~";
    [[maybe_unused]] const ssize_t wrote = ::write(master, f3, sizeof f3 - 1);
  });

  kavra::KavraMain(machine);
  player.join();
  tty.leave();
  midi->drive_sample_clock(nullptr);
  midi->finish();
  print_rows(results, period_ms, period_frames, probe.xruns() - xruns_before);
  return 0;
}
