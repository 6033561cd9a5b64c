#include "platform/machine.h"

#include <algorithm>
#include <cctype>

#include "platform/bit_copy.h"

namespace kavra {
namespace {

// Where the ROM stubs sit that the interrupt vectors point at. The first byte of each is
// the handler's first instruction: an IRET (CFh) for "nothing here", anything else for a
// handler that does something.
constexpr std::uint16_t kRomSegment = 0xF000;
constexpr std::uint16_t kIretStub = 0xFF53;
constexpr std::uint16_t kVideoBiosStub = 0xF065;
constexpr std::uint16_t kMouseDriverStub = 0xE000;
constexpr std::uint8_t kIret = 0xCF;
constexpr std::uint8_t kPushf = 0x9C;  // a plausible first instruction of a real handler

constexpr int kVideoInterrupt = 0x10;
constexpr int kMouseInterrupt = 0x33;

bool is_mode_co80(std::string_view command) {
  std::string words;
  for (char c : command) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words == "mode co80";
}

}  // namespace

Machine::Machine(Host& host, const MachineOptions& options)
    : host_(host),
      errors_([this](std::string_view message) { host_.report_error(message); }),
      screen_(errors_),
      keyboard_(memory_),
      clock_(options.start_seconds_since_midnight),
      player_(speaker_, errors_),
      mouse_(screen_),
      input_(host, keyboard_, mouse_, screen_, clock_, speaker_),
      mouse_installed_(options.mouse_installed),
      idle_wait_(options.idle_wait),
      sleep_through_unwatched_ticks_(options.sleep_through_unwatched_ticks) {
  memory_.write(kRomSegment, kIretStub, kIret);
  memory_.write(kRomSegment, kVideoBiosStub, kPushf);
  for (int number = 0; number < 256; ++number) memory_.set_vector(number, kRomSegment, kIretStub);
  memory_.set_vector(kVideoInterrupt, kRomSegment, kVideoBiosStub);
  if (mouse_installed_) {
    memory_.write(kRomSegment, kMouseDriverStub, kPushf);
    memory_.set_vector(kMouseInterrupt, kRomSegment, kMouseDriverStub);
  } else {
    // No driver loaded: DOS leaves the vector null.
    memory_.set_vector(kMouseInterrupt, 0, 0);
  }
  keyboard_.set_auto_repeat(options.typematic);
  random_.seed(clock_.seconds_since_midnight(0));
}

// ----- Console -----

void Machine::set_colours(std::optional<int> foreground, std::optional<int> background) {
  note_service(Service::kSetColours, foreground.value_or(-1), background.value_or(-1));
  const int old_foreground = screen_.foreground();
  const int old_background = screen_.background();
  screen_.set_colours(foreground, background);
  if (screen_.foreground() != old_foreground || screen_.background() != old_background) changed();
}

void Machine::set_palette(int attribute_colour, int colour_value) {
  note_service(Service::kSetPalette, attribute_colour, colour_value);
  screen_.set_palette(attribute_colour, colour_value);
  changed();
}

void Machine::clear_screen() {
  note_service(Service::kClearScreen);
  screen_.clear();
  changed();
}

void Machine::move_cursor(std::optional<int> row, std::optional<int> column) {
  note_service(Service::kMoveCursor, row.value_or(-1), column.value_or(-1));
  screen_.move_cursor(row, column);
  changed();
}

void Machine::print(std::string_view cp437_text, bool line_end) {
  note_service(Service::kPrint, cp437_text.size(), line_end);
  screen_.print(cp437_text, line_end);
  changed();
}

int Machine::read_back(int row, int column, int kind) {
  note_service(Service::kReadBack, row, column, kind);
  return saw(screen_.read_back(row, column, kind));
}

int Machine::cursor_row() {
  note_service(Service::kCursorRow);
  return saw(screen_.cursor_row());
}

int Machine::cursor_column() {
  note_service(Service::kCursorColumn);
  return saw(screen_.cursor_column());
}

// ----- Keyboard, ports, memory -----

std::string Machine::read_key() {
  note_service(Service::kReadKey);
  std::string key = keyboard_.read_key();
  if (!key.empty()) changed();
  return key;
}

std::uint8_t Machine::port_in(std::uint16_t port) {
  note_service(Service::kPortIn, port);
  if (port == 0x60) return saw(keyboard_.port_60h());
  if (port == 0x61) return 0;  // speaker gate and timer 2 bits: the speaker keeps no copy
  return 0xFF;
}

std::uint8_t Machine::peek(std::uint16_t segment, std::uint16_t offset) {
  note_service(Service::kPeek, segment, offset);
  return saw(memory_.read(segment, offset));
}

void Machine::poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  note_service(Service::kPoke, segment, offset, value);
  if (memory_.read(segment, offset) == value) return;
  memory_.write(segment, offset, value);
  changed();
}

// ----- Clock and random numbers -----

float Machine::clock() {
  const bool busy_waiting = (last_services_ & 0b11u) == 0b11u;
  note_service(Service::kClock);
  double now = host_.now_s();
  float reading = clock_.seconds_since_midnight(now);
  if (busy_waiting && reading == last_clock_reading_) {
    // Pause point 2, the busy-wait on the clock: the program is only watching the clock,
    // which cannot change before the next tick.
    host_.wait(input_, idle_wait_ ? input_.next_change_s(now) : now);
    now = host_.now_s();
    if (keyboard_.advance_to(now)) changed();
    reading = clock_.seconds_since_midnight(now);
  }
  last_clock_reading_ = reading;
  saw(static_cast<std::uint64_t>(bit_copy<std::uint32_t>(reading)));
  return reading;
}

float Machine::random() {
  note_service(Service::kRandom);
  changed();
  return random_.next();
}

void Machine::seed_random(double seed) {
  note_service(Service::kSeedRandom);
  random_.seed(seed);
  changed();
}

// ----- Command line -----

void Machine::run_command(std::string_view command) {
  note_service(Service::kRunCommand);
  if (is_mode_co80(command)) {
    screen_.reset_mode();
    video_mode_ = 3;
  }
  changed();
}

// ----- Software interrupts -----

void Machine::set_interrupt_handler(int number, InterruptHandler handler) {
  interrupt_handlers_[static_cast<std::size_t>(number & 0xFF)] = std::move(handler);
}

void Machine::software_interrupt(int number, const InterruptRegisters& in,
                                 InterruptRegisters& out) {
  note_service(Service::kSoftwareInterrupt, number, in.ax, in.bx, in.cx, in.dx);
  if (number < 0 || number > 255) errors_.illegal_function_call();
  InterruptRegisters registers = in;
  if (const auto& handler = interrupt_handlers_[static_cast<std::size_t>(number)]) {
    handler(registers);
  } else {
    builtin_interrupt(number, registers);
  }
  saw(registers.ax, registers.bx, registers.cx, registers.dx);
  out = registers;
}

void Machine::builtin_interrupt(int number, InterruptRegisters& registers) {
  if (number == kVideoInterrupt) {
    video_bios(registers);
  } else if (number == kMouseInterrupt && mouse_installed_ &&
             memory_.vector_segment(kMouseInterrupt) == kRomSegment &&
             memory_.vector_offset(kMouseInterrupt) == kMouseDriverStub) {
    if (mouse_.handle(registers)) changed();
  }
  // Any other vector leads to an IRET: the registers come back as they went in.
}

void Machine::video_bios(InterruptRegisters& registers) {
  if (high_byte(registers.ax) != 0x0F) return;
  poll_point();
  registers.ax = static_cast<std::uint16_t>((TextScreen::kColumns << 8) | (video_mode_ & 0xFF));
  registers.bx = static_cast<std::uint16_t>(registers.bx & 0x00FF);  // active page 0 in BH
}

// ----- Pacing -----

// Pause point 1. The program has acted on what it saw only once a pass has run after the
// one that saw it: a release read at the end of a pass is acted on in the passes after
// (a loop left, the outer loop's time-outs applied). So the machine waits only when
// nothing has changed since the poll point before last and the last pass repeated the
// one before it, service for service and result for result: then the program is going
// round one loop with nothing to act on, and every further pass would be the same until
// an input, a tick or a repeat falls due, which is where the wait ends.
void Machine::poll_point() {
  const double now = host_.now_s();
  const std::int64_t tick = clock_.tick_index(now);
  if (tick != tick_at_poll_) {
    tick_at_poll_ = tick;
    changed();
  }
  const std::uint64_t activity_now = activity();
  const bool repeated = pass_trace_ == previous_pass_trace_;
  const bool settled = activity_now == activity_at_polls_[1];
  activity_at_polls_[1] = activity_at_polls_[0];
  activity_at_polls_[0] = activity_now;
  previous_pass_trace_ = pass_trace_;
  pass_trace_ = kTraceStart;
  const bool ticks_unseen = sleep_through_unwatched_ticks_ && !pass_watched_time_;
  pass_watched_time_ = false;
  const bool idle = idle_wait_ && repeated && settled;
  double until = now;
  if (idle) until = ticks_unseen ? input_.next_repeat_s(now) : input_.next_change_s(now);
  host_.wait(input_, until);
  if (keyboard_.advance_to(host_.now_s())) changed();
}

// Pause point 3: the note player waits for room in its queue, or for a foreground
// string to play out, as the program's PLAY statement would.
void Machine::wait_a_little() {
  const double now = host_.now_s();
  host_.wait(input_, now + 0.001);
}

// ----- Sound -----

void Machine::play(std::string_view music) {
  note_service(Service::kPlay);
  if (music_listener_) music_listener_(music);
  player_.play(music, [this] { wait_a_little(); });
  changed();
}

void Machine::stop_sound() {
  note_service(Service::kStopSound);
  if (speaker_.entries_held() == 0) return;  // nothing sounds: nothing changes
  player_.stop_sound();
  changed();
}

// ----- Graphics -----

GraphicsOperations& Machine::current_graphics() {
  const bool graphics_mode = video_mode_ == 16 || video_mode_ == 18 || video_mode_ == 19;
  if (!graphics_mode || graphics_ == nullptr) errors_.illegal_function_call();
  return *graphics_;
}

void Machine::graphics_reset_viewport() {
  note_service(Service::kGraphics);
  current_graphics().reset_viewport();
  changed();
}

void Machine::graphics_rectangle(int x1, int y1, int x2, int y2, int colour) {
  note_service(Service::kGraphics, x1, y1, x2, y2, colour);
  current_graphics().rectangle(x1, y1, x2, y2, colour);
  changed();
}

}  // namespace kavra
