#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "midi/midi_keyboard.h"
#include "platform/machine_input.h"

namespace kavra {

// The key changes a live host plays for the user without a key of the real keyboard: MIDI
// input's, and on the window the drawn keyboard's (PointerPlay). Every live front-end (the
// terminal, the window, the page) feeds them to the machine through one of these.
//
// The changes queue and reach the machine one per poll point, like typed keys. A change
// waits while the program has key text to read: a held key's repeat puts its make code in
// port 60h and its text in the buffer at one poll point; were its release applied at the
// next, before the program's pass reads them, the program would find the break code beside
// the repeat's text and strike the note anew.
//
// Where the host turns the machine's typematic off (the terminal, the page: their own
// keyboards' repeats tell a held key from a tap), a key held here would never repeat and
// the organ would end its note by the 1 s rule; the feed then makes the repeats a PC's
// typematic would: the most recently pressed key repeats Keyboard::kRepeatDelay_s after
// its press, then every Keyboard::kRepeatInterval_s, until it goes up or another key (typed
// or fed) goes down. A repeat that falls due while key text waits is dropped, and the next
// keeps its beat, as the emulated typematic drops a repeat that fell due while the host was
// busy (Keyboard::skip_late_repeats): the text that waits already stands for the held key,
// and a repeat held back to be played late would land at a later poll point, next to a
// change queued meanwhile, where its text beside that change's code strikes the note anew.
class MidiKeyFeed {
 public:
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // Whether the machine's typematic is off, so the feed makes the repeats of its keys.
  enum class Repeats : std::uint8_t { kByMachine, kByFeed };

  explicit MidiKeyFeed(Repeats repeats) : repeats_(repeats) {}

  // Queues key changes, in the order they must reach the machine.
  void queue(const std::vector<KeyChange>& changes);
  // A key of the real keyboard went down or up: a key going down takes the typematic's
  // repeats from the one the feed holds, as the typematic repeats only the last key pressed.
  void typed(std::uint8_t make_code, bool down);
  // Applies the change due at this poll point at host time `now_s`: the oldest queued, or
  // else the repeat now due; nothing while the program has key text to read (a repeat due
  // then is dropped). A release or repeat of a key that is not down (released meanwhile)
  // changes nothing and is passed over. True when a change reached the machine.
  bool apply(MachineInput& machine, double now_s);
  // Whether a change is queued or a repeat due at `now_s`.
  bool due(double now_s) const { return !pending_.empty() || now_s >= next_repeat_s_; }
  // Whether a change is queued.
  bool empty() const { return pending_.empty(); }
  std::size_t size() const { return pending_.size(); }
  // Whether a change waits for the program to read its key text.
  static bool waits(const MachineInput& machine) { return machine.key_waiting(); }
  // When the next repeat is due (kNever for none): a deadline for the host's wait.
  double deadline_s() const { return next_repeat_s_; }
  // Forgets what is queued and the repeat (the host releases the machine's keys).
  void release_all();

 private:
  void pressed(std::uint8_t make_code, double now_s);
  void released(std::uint8_t make_code);
  void stop_repeating();
  // The key to repeat now, or 0; the next repeat keeps the beat, or starts from now when
  // the host was away longer than a repeat (repeats are not made up for).
  std::uint8_t take_due(double now_s);

  Repeats repeats_;
  std::deque<KeyChange> pending_;
  std::uint8_t repeating_ = 0;
  double next_repeat_s_ = kNever;
};

}  // namespace kavra
