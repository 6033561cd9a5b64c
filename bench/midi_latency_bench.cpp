// MIDI in to MIDI out through a real JACK server: the real binary in tmux with --midi
// --midi-api jack --no-sound on a private server (the dummy driver); a sender client puts
// a note-on into KAVRA:in and a probe client times the note-on that comes out of KAVRA:out.
// Two clients, so the graph runs sender, KAVRA, probe in every cycle without a feedback
// loop. Both times are the starts of the JACK cycles that carried the messages (their frame
// times): a reply in the very next cycle reads as one period. A second row times the same
// notes by when the two clients' callbacks ran, which adds the scheduler's delays to them.
//
//   midi_latency_bench PERIOD_FRAMES NOTES KAVRA_BINARY [realtime]
//
// realtime: the server runs as JACK's users run it (jackd -R); by default it runs as the
// tests run it (jackd -r), its own threads on the ordinary scheduler.
//
// Prints markdown table rows: figure, measured, goal.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/jack_midi.h"

namespace {

using kavra::testing::JackServer;
using kavra::testing::MidiProbe;
using kavra::testing::pause;
using kavra::testing::run_command;

double percentile_ms(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const bool realtime_server = argc == 5 && std::string(argv[4]) == "realtime";
  if (argc != 4 && !realtime_server) {
    std::fprintf(stderr, "usage: midi_latency_bench PERIOD_FRAMES NOTES KAVRA_BINARY [realtime]\n");
    return 2;
  }
  const int period_frames = std::atoi(argv[1]);
  const int notes = std::atoi(argv[2]);
  const std::string binary = argv[3];
  const double period_ms = 1000.0 * period_frames / 48000.0;
  char figure[160];
  std::snprintf(figure, sizeof figure,
                "MIDI in to MIDI out note-on through JACK%s, %d frames (%.2f ms)",
                realtime_server ? " (jackd -R)" : "", period_frames, period_ms);

  JackServer server(period_frames, realtime_server);
  if (!server.running()) {
    std::fprintf(stderr, "midi_latency_bench: %s\n", server.problem().c_str());
    std::printf("| %s | skipped: no JACK server | |\n", figure);
    return 0;
  }
  MidiProbe probe;
  MidiProbe sender("sender");
  const std::string socket = "kavra-midi-bench-" + std::to_string(::getpid());
  run_command("tmux -L " + socket + " -f /dev/null new-session -d -x 80 -y 25 \"'" + binary +
              "' --midi --midi-api jack --no-sound --midi-connect " + probe.port("in") +
              " --midi-connect " + sender.port("out") + "\"");
  if (!probe.open() || !sender.open() || !probe.wait_until_connected(10, true, false) ||
      !sender.wait_until_connected(10, false, true)) {
    std::fprintf(stderr, "midi_latency_bench: kavra did not connect to the probe\n");
    run_command("tmux -L " + socket + " kill-server");
    return 1;
  }
  pause(0.5);
  sender.send(0x90, 48, 100);  // leaves the welcome screen
  pause(0.5);
  sender.send(0x80, 48, 0);
  pause(0.1);

  std::vector<double> latencies_ms;
  std::vector<double> callback_latencies_ms;
  std::vector<std::string> missed_because;
  const long xruns_before = probe.xruns();
  const double frame_ms = 1000.0 / probe.sample_rate_hz();
  for (int i = 0; i < notes; ++i) {
    const unsigned char note = i % 2 == 0 ? 60 : 62;
    const std::size_t before = probe.received_count();
    const std::size_t sent_at = sender.send(0x90, note, 100);
    char expected[16];
    std::snprintf(expected, sizeof expected, "90 %02X 60", note);
    bool found = false;
    for (int wait = 0; wait < 400 && !found; ++wait) {
      const auto received = probe.received_since(before);
      for (std::size_t j = 0; j < received.size(); ++j) {
        if (received[j].bytes != expected) continue;
        const auto sent = sender.sent();
        if (sent.size() <= sent_at) break;
        // By the cycles' own starts: the clients' callbacks run later than that by however
        // long the scheduler took, which is the measurement's noise, not KAVRA's.
        latencies_ms.push_back(
            frame_ms * static_cast<double>(static_cast<jack_nframes_t>(received[j].cycle_frame -
                                                                       sent[sent_at].cycle_frame)));
        callback_latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(received[j].at - sent[sent_at].at).count());
        found = true;
        break;
      }
      if (!found) pause(0.0005);
    }
    if (!found) {
      // What came out instead tells where the note was lost: a later note-off of it means
      // KAVRA played it and its note-on did not reach the probe.
      pause(0.05);
      std::string why = "note " + std::to_string(note) + ", out:";
      const auto received = probe.received_since(before);
      for (std::size_t j = 0; j < received.size(); ++j) why += " [" + received[j].bytes + "]";
      missed_because.push_back(why);
    }
    sender.send(0x80, note, 0);
    pause(0.02);
  }
  const long xruns = probe.xruns() - xruns_before;
  run_command("tmux -L " + socket + " send-keys F3");
  pause(1);
  run_command("tmux -L " + socket + " kill-server");

  if (latencies_ms.empty()) {
    std::printf("| %s | no note came back | |\n", figure);
    return 1;
  }
  std::string count = std::to_string(latencies_ms.size()) + " notes";
  if (!missed_because.empty()) count += ", " + std::to_string(missed_because.size()) + " missed";
  count += ", " + std::to_string(xruns) + " xruns";
  std::printf("| %s: median / 99th percentile (%s) | %.2f / %.2f ms | p99 < %.2f ms |\n", figure,
              count.c_str(), percentile_ms(latencies_ms, 0.5), percentile_ms(latencies_ms, 0.99),
              period_ms + 1.0);
  std::printf(
      "| %s, timed by when the clients' callbacks ran instead: median / 99th percentile | "
      "%.2f / %.2f ms | |\n",
      figure, percentile_ms(callback_latencies_ms, 0.5),
      percentile_ms(callback_latencies_ms, 0.99));
  for (const std::string& why : missed_because) std::fprintf(stderr, "missed: %s\n", why.c_str());
  return 0;
}
