#pragma once

#include <functional>
#include <string_view>

#include "platform/error_report.h"
#include "platform/speaker.h"

namespace kavra {

// The music-string player: parses the language subset (MB MF ML Tn Ln On, notes A-G with
// "#", blanks skipped, letters in either case), keeps the music state between strings and
// queues entries on the speaker. A letter outside the language, a value out of
// range or a sharp of B or E goes to the error report.
class NotePlayer {
 public:
  // The music state a string can change, kept between strings.
  struct MusicState {
    bool foreground = true;
    bool legato = false;  // articulation: normal (7/8 sounds) until ML makes it legato
    int tempo = 120;
    int length = 4;
    int octave = 4;
  };

  // Lets a little time pass while the player waits (for room in the queue, or for the
  // foreground mode's end condition). Supplied by the machine.
  using Wait = std::function<void()>;

  NotePlayer(Speaker& speaker, const ErrorReport& errors);

  // Hands a music string to the player. In background mode returns once it is queued; in
  // foreground mode once fewer than 2 tones wait and fewer than 2 counts of the sounding
  // entry remain.
  void play(std::string_view music, const Wait& wait);
  // Silences the speaker at once and empties the queue, in either mode.
  void stop_sound();

  bool foreground() const { return state_.foreground; }
  int tempo() const { return state_.tempo; }
  int default_length() const { return state_.length; }
  int octave() const { return state_.octave; }

  // The timer divisor of a note: letter index C=0..B=11 with sharps, octave 0-6.
  static std::uint16_t divisor_for(int semitone, int octave);
  // Player counts of a note of `length` (1 = whole) at `tempo`, legato.
  static std::uint32_t counts_for(int tempo, int length);

 private:
  Speaker& speaker_;
  const ErrorReport& errors_;
  MusicState state_;
};

}  // namespace kavra
