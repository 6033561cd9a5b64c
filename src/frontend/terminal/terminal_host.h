#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/frame_pacer.h"
#include "frontend/midi_key_feed.h"
#include "frontend/play_ending.h"
#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/key_router.h"
#include "frontend/terminal/machine_key.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/tty.h"
#include "midi/midi_session.h"
#include "platform/host.h"
#include "platform/machine_input.h"
#include "platform/mouse_driver.h"

namespace kavra::terminal {

// The real-time host of the terminal front-end. At each poll point it shows the screen if
// it changed (at most FramePacer::kFramesPerSecond a second, and again at each turn of the blink
// phase while something blinks, see vga_look.h; at once when the program pauses on it), reads the
// terminal's input and hands it to the machine; with nothing to do it sleeps in poll() until the
// machine's deadline or input, so an idle organ costs next to nothing. Key changes reach the
// machine one per poll point, as they would from a PC keyboard that the program polls far faster
// than fingers move: the program sees each make and break code on the port before the next one
// replaces it. A held key repeats with the terminal's own repeats (the machine's typematic is off):
// in the inferred tier a key is taken as held only until its repeat is overdue, which is later than
// the typematic's first repeat, so the typematic would repeat a tapped key. A key held by MIDI
// has no terminal repeats: it repeats as the typematic would (MidiKeyFeed), each repeat a
// deadline of the wait. Changes that arrive together (a burst typed while the process was
// stopped, or through a laggy connection) are also held apart until the sound has taken the
// speaker's state between them, so each note the program starts is heard, sent and written,
// as it is when its replay hands them over at the times the take wrote; a flood of more
// than kMostHeardApart changes, or what is still queued once play is ending, goes at once.
class TerminalHost : public Host {
 public:
  // While the program is busy, input is looked for at most this often.
  static constexpr double kInputCheckInterval_s = 0.001;
  // A key or button change waits until the sound has taken the speaker's state since the
  // program took the change before, at most this long (see wait).
  static constexpr double kLongestHeardWait_s = 0.2;
  // More changes than this queued are a flood: they go at once.
  static constexpr std::size_t kMostHeardApart = 64;

  struct Settings {
    bool mouse = true;
    KeyTier tier = KeyTier::kInferred;
    ReleaseInference::Timing timing;
    // --midi: its input plays keys at the poll point; its stream ends on the error report.
    MidiSession* midi = nullptr;
    CtrlKeys ctrl_keys = CtrlKeys::us();
  };

  TerminalHost(Tty& tty, InputDecoder& decoder, Renderer& renderer, const RunClock& clock,
               const Settings& settings);

  // Seconds on the steady clock since the run began.
  double now_s() override { return clock_.now_s(); }
  // Shows the screen, applies input, and sleeps until the deadline or input (see above).
  // Ends play (EndOfPlay) as PlayEnding says (SIGTERM, SIGHUP, a second interrupt while
  // ending), and when the terminal has gone away.
  void wait(MachineInput& machine, double deadline_s) override;
  // Nothing to write down: the run function restores the terminal, then tells.
  void report_error(std::string_view) override {}

  // Takes MIDI input from `midi` (which must outlive the host), or none.
  void set_midi(MidiSession* midi) { settings_.midi = midi; }
  // The key-release tier, once the terminal has been asked.
  void set_tier(KeyTier tier) { router_.set_tier(tier); }
  // Input that arrived before play began.
  void take_events(std::vector<InputEvent>& events, double now_s);
  // Learns the terminal's size (at start and after a resize).
  void update_size();
  // Shows the screen as it is now, whatever the frame pacing: the last screen is seen
  // before the terminal is restored.
  void present_now(MachineInput& machine);

 private:
  struct MouseMove {
    int x_units = 0;
    int y_units = 0;
  };
  struct MouseButtonChange {
    MouseDriver::Button button = MouseDriver::Button::kLeft;
    bool down = false;
  };
  using PendingInput = std::variant<MachineKey, MouseMove, MouseButtonChange>;

  void handle_signals(MachineInput& machine, double now_s);
  void read_input(double now_s);
  void read_midi();
  void advance_timers(double now_s);
  void type_end_keys(MachineInput& machine, double now_s);
  bool apply_input(MachineInput& machine, double now_s);
  // Whether a key or button change may be applied now (see wait).
  bool change_may_go(MachineInput& machine, double now_s);
  static void apply_key(MachineInput& machine, const MachineKey& key);
  // Shows the screen if it changed; the frame pacing may hold it back unless `pausing`
  // (a frame that stands while the program waits is always seen).
  void present_if_due(MachineInput& machine, double now_s, bool pausing);
  double next_wake_s(double now_s) const;

  void on_key(const KeyEvent& event, double now_s);
  void on_mouse(const MouseEvent& event);
  void queue_keys(const std::vector<MachineKey>& keys);
  // Queues the release of every key and mouse button held.
  void release_everything();
  void set_button(MouseDriver::Button button, bool down);
  void begin_ending(double now_s);
  void suspend(MachineInput& machine);

  Tty& tty_;
  InputDecoder& decoder_;
  Renderer& renderer_;
  const RunClock& clock_;
  Settings settings_;
  KeyRouter router_;

  std::deque<PendingInput> pending_;
  // A key or button change was applied in the last wait; from the next, the next change
  // waits for the sound to pass `heard_after_frame_` (or for `heard_wait_until_s_`).
  bool change_applied_ = false;
  std::optional<std::uint64_t> heard_after_frame_;
  double heard_wait_until_s_ = 0;
  std::vector<InputEvent> events_;
  std::vector<MachineKey> keys_;
  std::vector<KeyChange> midi_keys_;
  // MIDI's key changes and their repeats; they go before the terminal's queue.
  MidiKeyFeed feed_{MidiKeyFeed::Repeats::kByFeed};
  double last_input_check_s_ = -1;
  bool left_down_ = false;
  bool right_down_ = false;

  PlayEnding ending_;

  std::uint64_t presented_version_ = ~std::uint64_t{0};
  bool redraw_ = true;
  bool image_blinks_ = false;
  bool presented_blink_visible_ = true;
  FramePacer frames_;
};

}  // namespace kavra::terminal
