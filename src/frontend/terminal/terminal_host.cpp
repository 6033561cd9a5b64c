#include "frontend/terminal/terminal_host.h"

#include <signal.h>

#include <algorithm>

#include "frontend/terminal/us_keys.h"
#include "frontend/vga_look.h"
#include "platform/end_of_play.h"
#include "platform/machine_input.h"
#include "platform/scan_codes.h"

namespace kavra::terminal {
namespace {

// Whether a key ends play: F3, or Ctrl+C (the only keys taken while the screen does not fit).
bool ends_play(const KeyEvent& event) {
  if (event.action != KeyAction::kPress) return false;
  if (event.make_code == PlayEnding::kEndKey) return true;
  return event.modifiers.ctrl && !event.modifiers.alt &&
         event.make_code == make_code_for_character('c');
}

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

TerminalHost::TerminalHost(Tty& tty, InputDecoder& decoder, Renderer& renderer,
                           const RunClock& clock, const Settings& settings)
    : tty_(tty),
      decoder_(decoder),
      renderer_(renderer),
      clock_(clock),
      settings_(settings),
      router_(settings.tier, settings.timing, settings.ctrl_keys) {}

void TerminalHost::wait(MachineInput& machine, double deadline_s) {
  if (change_applied_) {
    // The program has taken the change since the last wait: the next waits until the
    // sound has rendered past where the speaker stands now.
    change_applied_ = false;
    heard_after_frame_ = machine.speaker().frames_rendered();
    heard_wait_until_s_ = now_s() + kLongestHeardWait_s;
  }
  for (;;) {
    const double now = now_s();
    handle_signals(machine, now);
    present_if_due(machine, now, deadline_s > now);
    if (deadline_s > now || now - last_input_check_s_ >= kInputCheckInterval_s) read_input(now);
    advance_timers(now);
    type_end_keys(machine, now);
    if (apply_input(machine, now) || now >= deadline_s) return;
    tty_.wait_for_input(std::min(deadline_s, next_wake_s(now)) - now,
                        settings_.midi != nullptr ? settings_.midi->input_ready_fd() : -1);
  }
}

void TerminalHost::take_events(std::vector<InputEvent>& events, double now_s) {
  for (const InputEvent& event : events) {
    std::visit(Overloaded{
                   [&](const KeyEvent& key) { on_key(key, now_s); },
                   [&](const MouseEvent& mouse) { on_mouse(mouse); },
                   [&](const FocusEvent& focus) {
                     // Keys and buttons released in another window would stay down here.
                     if (!focus.focused) release_everything();
                   },
                   [](const KittyFlagsReply&) {},
                   [](const DeviceAttributesReply&) {},
               },
               event);
  }
}

void TerminalHost::update_size() {
  const Tty::Size size = tty_.size();
  renderer_.resize(size.rows, size.columns);
  redraw_ = true;
  // Nothing stays held behind the request to enlarge the terminal.
  if (!renderer_.fits()) release_everything();
}

void TerminalHost::handle_signals(MachineInput& machine, double now_s) {
  const Tty::Signals signals = tty_.take_signals();
  if (signals.resized) update_size();
  if (signals.continued) {
    // Continued after someone else stopped us: the shell may have had the terminal.
    tty_.reassert();
    renderer_.invalidate();
    update_size();
  }
  if (ending_.take_signals(signals.interrupted, signals.ending, now_s)) release_everything();
  if (signals.stop) suspend(machine);
}

void TerminalHost::read_input(double now_s) {
  last_input_check_s_ = now_s;
  events_.clear();
  decoder_.feed(tty_.read_available(), now_s, events_);
  take_events(events_, now_s);
  if (tty_.gone()) {
    throw EndOfPlay(EndOfPlay::Cause::kTerminalLost, 1, "the terminal went away");
  }
  read_midi();
}

// MIDI input becomes key changes for the feed, which hands them to the machine one per poll
// point like typed keys.
void TerminalHost::read_midi() {
  if (settings_.midi == nullptr) return;
  midi_keys_.clear();
  settings_.midi->take_key_changes(midi_keys_);
  if (!ending_.ending()) feed_.queue(midi_keys_);
}

void TerminalHost::advance_timers(double now_s) {
  events_.clear();
  decoder_.advance_to(now_s, events_);
  take_events(events_, now_s);
  keys_.clear();
  router_.advance_to(now_s, keys_);
  queue_keys(keys_);
}

void TerminalHost::type_end_keys(MachineInput& machine, double now_s) {
  const auto key =
      ending_.end_key(now_s, pending_.empty() && feed_.empty() && !machine.key_waiting());
  if (!key) return;
  pending_.push_back(MachineKey{key->down ? MachineKey::Kind::kPress : MachineKey::Kind::kRelease,
                                key->make_code});
}

bool TerminalHost::change_may_go(MachineInput& machine, double now_s) {
  // Leaving, or behind a flood (a paste, say), what is queued goes at once, as typed: a
  // flood could otherwise hold the organ up for minutes, F3 behind it.
  if (!heard_after_frame_ || ending_.ending() || pending_.size() + feed_.size() > kMostHeardApart) {
    return true;
  }
  if (machine.speaker().frames_rendered() <= *heard_after_frame_ && now_s < heard_wait_until_s_) {
    return false;
  }
  heard_after_frame_.reset();
  return true;
}

bool TerminalHost::apply_input(MachineInput& machine, double now_s) {
  // MIDI's changes wait while the program has key text to read (a repeat due then is
  // dropped); the terminal's queue goes on meanwhile.
  if (feed_.due(now_s) && (MidiKeyFeed::waits(machine) || change_may_go(machine, now_s)) &&
      feed_.apply(machine, now_s)) {
    change_applied_ = true;
    return true;
  }
  bool applied = false;
  while (!pending_.empty()) {
    const PendingInput input = pending_.front();
    if (const auto* move = std::get_if<MouseMove>(&input)) {
      // Motion alone changes no code the program samples: it may run together.
      pending_.pop_front();
      machine.move_mouse(move->x_units, move->y_units);
      applied = true;
      continue;
    }
    if (!change_may_go(machine, now_s)) return applied;
    pending_.pop_front();
    change_applied_ = true;
    if (const auto* change = std::get_if<MouseButtonChange>(&input)) {
      machine.set_mouse_button(change->button, change->down);
    } else {
      apply_key(machine, std::get<MachineKey>(input));
    }
    return true;
  }
  return applied;
}

void TerminalHost::apply_key(MachineInput& machine, const MachineKey& key) {
  switch (key.kind) {
    case MachineKey::Kind::kPress:
      machine.press_key(key.make_code);
      return;
    case MachineKey::Kind::kRelease:
      machine.release_key(key.make_code);
      return;
    case MachineKey::Kind::kRepeat:
      // The terminal's repeats stand in for the typematic, which is off: only they can
      // tell a held key from a tap.
      machine.repeat_key(key.make_code);
      return;
  }
}

void TerminalHost::present_now(MachineInput& machine) {
  present_if_due(machine, now_s(), true);
}

void TerminalHost::present_if_due(MachineInput& machine, double now_s, bool pausing) {
  const bool changed = redraw_ || machine.screen().version() != presented_version_;
  const bool blink_turned =
      image_blinks_ && blinking_characters_shown(now_s) != presented_blink_visible_;
  if (!changed && !blink_turned) return;
  if (!frames_.may_show(now_s, pausing)) return;
  const ScreenImage image = ScreenImage::of(machine.screen());
  const bool visible = blinking_characters_shown(now_s);
  const std::string bytes = renderer_.frame(image, visible);
  if (!bytes.empty()) tty_.write_all(bytes);
  image_blinks_ = image.blinks();
  presented_version_ = machine.screen().version();
  presented_blink_visible_ = visible;
  redraw_ = false;
  frames_.shown(now_s);
}

double TerminalHost::next_wake_s(double now_s) const {
  double wake = std::min(decoder_.deadline_s(), router_.deadline_s());
  wake = std::min(wake, frames_.owed_frame_s());
  wake = std::min(wake, feed_.deadline_s());
  if (image_blinks_) wake = std::min(wake, next_blink_turn_s(now_s));
  // A change held back for the sound looks again each millisecond.
  if (heard_after_frame_ && (!pending_.empty() || !feed_.empty())) {
    wake = std::min(wake, now_s + 0.001);
  }
  return std::min(wake, ending_.wake_s(now_s));
}

void TerminalHost::on_key(const KeyEvent& event, double now_s) {
  if (ending_.ending()) return;
  // While the screen does not fit, the user cannot see what a key would do: only the keys
  // that end play get through (the request says so).
  if (!renderer_.fits()) {
    if (ends_play(event)) begin_ending(now_s);
    return;
  }
  keys_.clear();
  const KeyRequest request = router_.route(event, now_s, keys_);
  queue_keys(keys_);
  if (request == KeyRequest::kEnd) begin_ending(now_s);
  if (request == KeyRequest::kSuspend) ::raise(SIGTSTP);
}

void TerminalHost::on_mouse(const MouseEvent& event) {
  if (!settings_.mouse || ending_.ending()) return;
  const int column = event.column - renderer_.left_column() + 1;
  const int row = event.row - renderer_.top_row() + 1;
  const bool inside = renderer_.fits() && row >= 1 && row <= ScreenImage::kRows && column >= 1 &&
                      column <= ScreenImage::kColumns;
  // Beside the screen the pointer stays at the nearest edge cell, as a PC mouse stops at
  // the screen's edge, so it never stays behind over what it hides.
  const MouseMove move{
      MouseDriver::kUnitsPerCell * (std::clamp(column, 1, ScreenImage::kColumns) - 1),
      MouseDriver::kUnitsPerCell * (std::clamp(row, 1, ScreenImage::kRows) - 1)};
  switch (event.action) {
    case MouseAction::kMotion:
      if (renderer_.fits()) pending_.push_back(move);
      return;
    case MouseAction::kPress:
      if (!renderer_.fits()) return;
      pending_.push_back(move);
      if (!inside) return;  // clicks beside the screen are ignored
      if (event.button == MouseButton::kLeft) set_button(MouseDriver::Button::kLeft, true);
      if (event.button == MouseButton::kRight) set_button(MouseDriver::Button::kRight, true);
      return;
    case MouseAction::kRelease:
      // A release counts wherever it happens, so no button stays held.
      if (renderer_.fits()) pending_.push_back(move);
      if (event.button == MouseButton::kLeft || event.button == MouseButton::kNone) {
        set_button(MouseDriver::Button::kLeft, false);
      }
      if (event.button == MouseButton::kRight || event.button == MouseButton::kNone) {
        set_button(MouseDriver::Button::kRight, false);
      }
      return;
  }
}

void TerminalHost::set_button(MouseDriver::Button button, bool down) {
  bool& state = button == MouseDriver::Button::kLeft ? left_down_ : right_down_;
  if (state == down) return;
  state = down;
  pending_.push_back(MouseButtonChange{button, down});
}

void TerminalHost::release_everything() {
  feed_.release_all();
  keys_.clear();
  router_.release_all(keys_);
  queue_keys(keys_);
  if (settings_.midi != nullptr) {
    midi_keys_.clear();
    settings_.midi->release_all_keys(midi_keys_);
    for (const KeyChange& change : midi_keys_) {
      pending_.push_back(MachineKey{MachineKey::Kind::kRelease, change.make_code});
    }
  }
  set_button(MouseDriver::Button::kLeft, false);
  set_button(MouseDriver::Button::kRight, false);
}

void TerminalHost::queue_keys(const std::vector<MachineKey>& keys) {
  for (const MachineKey& key : keys) {
    // A typed key going down takes the typematic's repeats from a key MIDI holds.
    if (key.kind != MachineKey::Kind::kRepeat) {
      feed_.typed(key.make_code, key.kind == MachineKey::Kind::kPress);
    }
    pending_.push_back(key);
  }
}

void TerminalHost::begin_ending(double now_s) {
  if (ending_.begin(now_s)) release_everything();
}

void TerminalHost::suspend(MachineInput& machine) {
  // Nothing stays held while we are away: the keys may well be released meanwhile.
  keys_.clear();
  router_.release_all(keys_);
  pending_.clear();
  machine.release_all_keys();
  feed_.release_all();
  if (settings_.midi != nullptr) {
    midi_keys_.clear();
    settings_.midi->release_all_keys(midi_keys_);
  }
  if (left_down_) machine.set_mouse_button(MouseDriver::Button::kLeft, false);
  if (right_down_) machine.set_mouse_button(MouseDriver::Button::kRight, false);
  left_down_ = right_down_ = false;
  tty_.suspend();
  renderer_.invalidate();
  update_size();
}

}  // namespace kavra::terminal
