#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "frontend/midi_key_feed.h"
#include "frontend/picture/cp437_glyphs.h"
#include "frontend/picture/picture_layout.h"
#include "frontend/picture/screen_renderer.h"
#include "frontend/picture/shown_picture.h"
#include "frontend/web/page_pointers.h"
#include "frontend/web/sound_clock.h"
#include "platform/host.h"
#include "platform/machine_input.h"
#include "platform/speaker.h"

namespace kavra::web {

class WebMidi;

// What the page has queued for the machine since the last look (see page.js).
struct PageInput {
  enum class Kind : std::uint8_t {
    kNone = 0,
    kKeyDown = 1,     // a: make code; b: 1 when it is the browser's auto-repeat
    kKeyUp = 2,       // a: make code
    kPointer = 3,     // a pointer moved; pointer, b, x, y as for kPointerDown
    kButton = 4,      // the mouse's right button: a: 2; b: 1 down; x, y: canvas pixels
    kReleaseAll = 5,  // the page lost the focus: every held key goes up
    kRedraw = 6,      // the canvas changed size or was cleared
    kMidi = 7,        // a: status; b, x: data bytes (the chosen Web MIDI input's message)
    // A pointer went down (a touch, a pen's tip, the mouse's left button): pointer: the
    // browser's pointer id; b: 1 when it hovers (a mouse, a pen); x, y: canvas pixels.
    kPointerDown = 8,
    kPointerUp = 9,  // it was lifted or cancelled; pointer, b, x, y as for kPointerDown
  };
  Kind kind = Kind::kNone;
  int a = 0;
  int b = 0;
  int x = 0;
  int y = 0;
  int pointer = 0;
};

// The web page's host, on the browser's main thread: real time from the page's clock,
// input from the page's key, pointer and focus events, the screen drawn on its canvas as
// the window draws it, and the speaker run on the audio context's clock.
//
// The program polls in a loop that never returns to the browser, so the build is
// asyncified: wait() hands the thread back to the browser until its deadline or the next
// input event (the page wakes it), and while the program polls without waiting it hands
// it back every few milliseconds, so events, frames and sound go on. Input reaches the
// machine only here, through MachineInput, one key or button change per wait, so the
// program sees each change in a pass of its own, as on every front-end.
//
// Keys are physical keys by KeyboardEvent.code; the browser's auto-repeats are the
// keyboard's repeats (the emulated typematic is off). Pointers play the drawn keyboard or
// are the mouse's (PagePointers); the keys they and Web MIDI play reach the machine through
// one MIDI key feed, which makes their repeats. Losing the focus releases every key.
class WebHost : public Host {
 public:
  // `glyphs` must outlive the host.
  explicit WebHost(const Cp437Glyphs& glyphs);

  // Tells the page the numbers it shares with the organ: the input kinds it queues (as
  // PageInput::Kind numbers them), the speaker's sample rate and the picture's size.
  static void tell_page_numbers();

  double now_s() override;
  void wait(MachineInput& machine, double deadline_s) override;
  void report_error(std::string_view) override {}

  // Shows the screen as it is now, whatever the frame rate.
  void present_now(MachineInput& machine);
  // Runs the speaker up to the present on its clock, telling its listener, and sends the
  // page's worklet the changes told since the last time, in one message.
  void advance_sound(Speaker& speaker);
  // Tells the speaker's listener of the changes queued since it last ran, at the frame it
  // has reached; the worklet gets them with the next advance_sound's.
  static void tell_sound_changes(Speaker& speaker) { speaker.advance(0); }
  // The frame of the audio context's clock at which frame `frame` of the speaker is to be
  // heard: where it falls on that clock, one render quantum on. The context's clock as the
  // page reads it is where the audio thread has rendered to, and that thread renders
  // several quanta at a time, so a change stamped for the frame read is already past when
  // it arrives; one quantum ahead it is played at its frame, the changes before and after it
  // at theirs.
  std::int64_t context_frame(std::uint64_t frame) const {
    return sound_clock_.context_frame(frame) + kChangeLead_frames;
  }
  static constexpr std::int64_t kChangeLead_frames = 128;
  // Calls `listener` with the screen each time a frame of it is drawn.
  void set_frame_listener(std::function<void(const TextScreen& shown)> listener) {
    frame_listener_ = std::move(listener);
  }
  // Web MIDI's input, played as keys; not owned, may be null.
  void set_midi(WebMidi* midi) { midi_ = midi; }

 private:
  // Applies the input queued, up to and including the first key or button change; true
  // when any reached the machine.
  bool apply_input(MachineInput& machine);
  // Applies one input; true when the program must get a pass to see it.
  bool apply(MachineInput& machine, const PageInput& input, bool& any);
  // Releases every key and button (the page lost the focus).
  void release_all(MachineInput& machine);
  PictureLayout layout() const;
  // Shows the screen if its look changed and the frame rate allows (or, when `pausing`,
  // at once); the time a frame held back is due, or +infinity.
  double present_if_due(MachineInput& machine, double now_s, bool pausing);
  // When the speaker next changes by itself (its entry's count runs out), at the latest.
  double next_sound_change_s(const Speaker& speaker, double now_s) const;
  // Hands the thread to the browser for up to `seconds` (0: just a turn), or until input.
  void yield_for(double seconds);

  ShownPicture picture_;
  double start_ms_;
  SoundClock sound_clock_;
  double last_yield_s_ = 0;
  std::function<void(const TextScreen&)> frame_listener_;
  WebMidi* midi_ = nullptr;
  // Key changes waiting for their poll point: Web MIDI's and the drawn keyboard's.
  MidiKeyFeed feed_{MidiKeyFeed::Repeats::kByFeed};
  std::vector<KeyChange> midi_keys_;
  PagePointers pointers_{feed_};
};

}  // namespace kavra::web
