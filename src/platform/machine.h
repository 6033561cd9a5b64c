#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/error_report.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine_input.h"
#include "platform/memory.h"
#include "platform/mouse_driver.h"
#include "platform/note_player.h"
#include "platform/registers.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"

namespace kavra {

// Graphics operations of a console in a graphics mode. The text console offers none.
class GraphicsOperations {
 public:
  virtual ~GraphicsOperations() = default;
  // Makes the whole screen the clipping area again.
  virtual void reset_viewport() = 0;
  // Outlines the rectangle between two opposite corners (pixels, origin top left).
  virtual void rectangle(int x1, int y1, int x2, int y2, int colour) = 0;
};

struct MachineOptions {
  bool mouse_installed = true;
  // Time of day at host time 0, in seconds since midnight.
  double start_seconds_since_midnight = 12 * 3600.0;
  // Whether the machine may wait while nothing changes (at the poll point and in a
  // busy-wait on the clock). Off, the program spins as it would on a real PC; the idle
  // benchmark compares the two, and front-ends turn it off for KAVRA_NO_IDLE_WAIT=1.
  bool idle_wait = true;
  // Whether the emulated keyboard repeats held keys itself, as a PC's typematic does. A
  // front-end whose real keyboard repeats (a terminal) turns it off and reports each real
  // repeat through MachineInput::repeat_key.
  bool typematic = true;
  // Whether the idle wait at the poll point goes on past the clock's ticks when the pass
  // that repeated read nothing that tells the time (no clock, port or memory read): the
  // program cannot tell a tick from none there, so only input or a repeat ends the wait.
  // A host that pays for each wake turns it on (the web page); the others keep waking at
  // every tick.
  bool sleep_through_unwatched_ticks = false;
};

// The emulated PC. The program reaches it only through the services in the first part
// of this class; front-ends reach it only through the input API (input()), which also
// offers the screen, read only, and the speaker for the sound card.
//
// Pacing. The program polls without pause; the machine may let real time pass only at
// three pause points, and only where that cannot change what the program sees or does:
//  1. The poll point: the video BIOS mode query (interrupt 10h, function 0Fh) that the
//     program's mouse interface makes once per pass of each of its polling loops (the
//     welcome wait, the play loop, the mouse-switch loop). The host applies new input
//     there. The machine waits there (until the next clock tick, auto-repeat or
//     input) only when nothing changed since the poll point before last (no input, no
//     tick, no service that changed anything) and the last pass repeated the one before it
//     call for call and result for result. The program acts on what a pass saw in the
//     passes after it (a loop left, then the outer loop's time-outs), so a single quiet
//     pass is not enough.
//  2. The busy-wait on the clock: a third clock read in a row with the same reading waits
//     for the next tick (the timing module's delay).
//  3. The note player's wait for room in its queue or for a foreground string to play out.
// Every input reaches the machine through the input API (input()), which counts itself
// as a change, so no front-end can make the pacing miss one. With idle_wait off, points
// 1 and 2 still hand over to the host but with no time to wait: the program then spins
// as on a PC, and sees the same things at the same times (a property test holds the two
// to the same transcript).
//
// The way out. The error report throws EndOfPlay (end_of_play.h) once the host has been
// told of it, and a host's wait throws it when play must end from outside. Nothing in
// the program or the machine catches it: it unwinds the program to the front-end's run
// function, whose objects restore the devices.

class Machine {
 public:
  Machine(Host& host, const MachineOptions& options);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ===== Services for the program =====

  // Console (see TextScreen for the rules).
  void set_colours(std::optional<int> foreground, std::optional<int> background);
  void set_palette(int attribute_colour, int colour_value);
  void clear_screen();
  void move_cursor(std::optional<int> row, std::optional<int> column);
  void print(std::string_view cp437_text, bool line_end = false);
  int read_back(int row, int column, int kind);
  int cursor_row();
  int cursor_column();

  // Keyboard: one key text or empty, never waiting.
  std::string read_key();
  // I/O port input; port 60h is the keyboard controller's data port, others read FFh.
  std::uint8_t port_in(std::uint16_t port);
  // Memory bytes at real-mode segment:offset (interrupt vectors, BIOS data area).
  std::uint8_t peek(std::uint16_t segment, std::uint16_t offset);
  void poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

  // Clock and random numbers.
  float clock();
  float random();
  void seed_random(double seed);

  // Runs one command line. Knows "mode co80" (colour text mode 3); anything else does
  // nothing. Never starts a host shell or program.
  void run_command(std::string_view command);

  // Issues software interrupt `number` with `in`; stores the registers after it in `out`.
  // `in` and `out` may be the same record.
  void software_interrupt(int number, const InterruptRegisters& in, InterruptRegisters& out);

  // Note player: hand a music string over; stop the sound (a tone of duration 0).
  void play(std::string_view music);
  void stop_sound();

  // Graphics operations; in a text mode they end the program with the error report.
  void graphics_reset_viewport();
  void graphics_rectangle(int x1, int y1, int x2, int y2, int colour);

  const ErrorReport& errors() const { return errors_; }

  // ===== Front-end side =====

  // The input API: the one way in for a front-end's input, with the screen to show and
  // the speaker for the sound card. Hosts get it in every wait.
  MachineInput& input() { return input_; }
  const TextScreen& screen() const { return screen_; }
  Speaker& speaker() { return speaker_; }

  // Told of every music string handed to the note player, before it is played (the
  // headless transcript uses it).
  using MusicListener = std::function<void(std::string_view music)>;
  void set_music_listener(MusicListener listener) { music_listener_ = std::move(listener); }

  // ===== For tests: the subsystems, to look at =====

  const Keyboard& keyboard() const { return keyboard_; }
  const Memory& memory() const { return memory_; }
  const MouseDriver& mouse_driver() const { return mouse_; }
  const Clock& time_of_day() const { return clock_; }
  bool mouse_installed() const { return mouse_installed_; }

  // The BIOS video mode (3 after "mode co80"); tests may set others.
  int video_mode() const { return video_mode_; }
  void set_video_mode(int mode) { video_mode_ = mode; }
  void set_graphics(GraphicsOperations* graphics) { graphics_ = graphics; }

  // Replaces the machine's own handling of software interrupt `number` (tests use it to
  // stand in for a driver or to count calls). An empty handler restores the default.
  using InterruptHandler = std::function<void(InterruptRegisters&)>;
  void set_interrupt_handler(int number, InterruptHandler handler);
  // The machine's own handling of software interrupt `number`, for a handler that passes
  // calls on.
  void builtin_interrupt(int number, InterruptRegisters& registers);

  // Counts changes of anything the program can see or has changed, inputs included; the
  // pacing compares it between poll points.
  std::uint64_t activity() const { return activity_ + input_.inputs_taken(); }

 private:
  enum class Service : std::uint8_t {
    kSetColours,
    kSetPalette,
    kClearScreen,
    kMoveCursor,
    kPrint,
    kReadBack,
    kCursorRow,
    kCursorColumn,
    kReadKey,
    kPortIn,
    kPeek,
    kPoke,
    kClock,
    kRandom,
    kSeedRandom,
    kRunCommand,
    kSoftwareInterrupt,
    kPlay,
    kStopSound,
    kGraphics,
  };
  static constexpr std::uint64_t kTraceStart = 0xcbf29ce484222325u;  // FNV-1a offset basis

  void poll_point();
  // Adds values to the trace of the pass under way.
  template <class... Values>
  void trace(Values... values) {
    ((pass_trace_ = (pass_trace_ ^ static_cast<std::uint64_t>(values)) * 0x100000001b3u), ...);
  }
  // Records a service call and its arguments in the pass's trace.
  template <class... Values>
  void note_service(Service service, Values... values) {
    last_services_ = (last_services_ << 1) | (service == Service::kClock ? 1u : 0u);
    if (service == Service::kClock || service == Service::kPortIn || service == Service::kPeek) {
      pass_watched_time_ = true;
    }
    trace(static_cast<std::uint64_t>(service), values...);
  }
  // Records what a service returned in the pass's trace; returns the first value.
  template <class Value, class... More>
  Value saw(Value value, More... more) {
    trace(value, more...);
    return value;
  }
  void changed() { ++activity_; }
  void video_bios(InterruptRegisters& registers);
  // The graphics operations of the current mode; a text mode ends the program.
  GraphicsOperations& current_graphics();
  void wait_a_little();

  Host& host_;
  ErrorReport errors_;
  Memory memory_;
  TextScreen screen_;
  Keyboard keyboard_;
  Clock clock_;
  RandomNumbers random_;
  Speaker speaker_;
  NotePlayer player_;
  MouseDriver mouse_;
  MachineInput input_;
  GraphicsOperations* graphics_ = nullptr;
  std::array<InterruptHandler, 256> interrupt_handlers_{};
  MusicListener music_listener_;
  bool mouse_installed_;
  bool idle_wait_;
  bool sleep_through_unwatched_ticks_;
  int video_mode_ = 3;

  std::uint64_t activity_ = 0;
  // Activity at the last two poll points, the latest first.
  std::uint64_t activity_at_polls_[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
  // The services of the pass under way and of the pass before, with their arguments and
  // results, hashed.
  std::uint64_t pass_trace_ = kTraceStart;
  std::uint64_t previous_pass_trace_ = ~kTraceStart;
  bool pass_watched_time_ = false;  // the pass under way read the clock, a port or memory
  std::int64_t tick_at_poll_ = -1;
  std::uint32_t last_services_ = 0;  // bit per recent service call: 1 = clock read
  float last_clock_reading_ = -1.0f;
};

}  // namespace kavra
