#pragma once

#include <optional>
#include <set>

#include "frontend/midi_key_feed.h"
#include "frontend/picture/picture_layout.h"
#include "frontend/pointer/pointer_play.h"
#include "platform/machine_input.h"

namespace kavra::web {

// The page's pointers on the canvas (fingers, pens, the mouse), each by the browser's
// pointer id, at canvas pixels of the picture laid out as the host's PictureLayout says.
//
// A pointer that goes down goes to the drawn organ keyboard first (PointerPlay): its key
// changes join the feed's queue and reach the machine one per poll point, like MIDI's. One
// that goes down anywhere else is the emulated mouse's left button until it lifts, its moves
// the mouse's moves, as a click is (the lights, the exit panel, the welcome screen). While one
// pointer holds that button, another going down off the keyboard is passed over until it
// lifts: the mouse has one left button.
//
// The emulated text pointer follows a mouse or a pen wherever it goes, hovering too, since
// the page hides the browser's own pointer over the picture; a finger moves it only while the
// finger is the mouse's, so a finger on the keyboard leaves it where it is.
class PagePointers {
 public:
  using Step = PointerPlay::Step;
  // Whether the pointer hovers (a mouse, a pen), so that the emulated text pointer shows
  // where it is.
  enum class Kind : std::uint8_t { kHovering, kTouch };

  explicit PagePointers(MidiKeyFeed& feed) : feed_(feed) {}

  // Applies one pointer step at canvas pixel (x, y), host time `now_s`. True when the
  // program must get a pass to see it: the mouse's button changed or a key change reached
  // the machine.
  bool apply(MachineInput& machine, const PictureLayout& layout, Step step, int pointer, Kind kind,
             int x, int y, double now_s);
  // Moves the emulated mouse to canvas pixel (x, y), if that is another place.
  void move_mouse(MachineInput& machine, const PictureLayout& layout, int x, int y);
  // Forgets every pointer and the keys they hold; the host releases the machine's keys and
  // buttons itself (the page lost the focus).
  void release_all();

 private:
  bool press_button(MachineInput& machine, int pointer, bool down);

  MidiKeyFeed& feed_;
  PointerPlay play_;
  // The pointer holding the emulated mouse's left button, and those passed over meanwhile.
  std::optional<int> button_pointer_;
  std::set<int> passed_over_;
  std::optional<DriverUnits> mouse_units_;
};

}  // namespace kavra::web
