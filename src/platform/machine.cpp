#include "platform/machine.h"

#include <algorithm>
#include <cctype>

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
      errors_([this](std::string_view message) { host_.fatal_error(message); }),
      screen_(errors_),
      keyboard_(memory_),
      clock_(options.start_seconds_since_midnight),
      player_(tones_, errors_),
      mouse_(screen_),
      input_(host, keyboard_, mouse_, screen_, clock_, tones_),
      mouse_installed_(options.mouse_installed),
      idle_wait_(options.idle_wait) {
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
  note_service(Service::kOther);
  const int old_foreground = screen_.foreground();
  const int old_background = screen_.background();
  screen_.set_colours(foreground, background);
  if (screen_.foreground() != old_foreground || screen_.background() != old_background) changed();
}

void Machine::set_palette(int attribute_colour, int colour_value) {
  note_service(Service::kOther);
  screen_.set_palette(attribute_colour, colour_value);
  changed();
}

void Machine::clear_screen() {
  note_service(Service::kOther);
  screen_.clear();
  changed();
}

void Machine::move_cursor(std::optional<int> row, std::optional<int> column) {
  note_service(Service::kOther);
  screen_.move_cursor(row, column);
  changed();
}

void Machine::print(std::string_view cp437_text, bool line_end) {
  note_service(Service::kOther);
  screen_.print(cp437_text, line_end);
  changed();
}

int Machine::read_back(int row, int column, int kind) {
  note_service(Service::kOther);
  return screen_.read_back(row, column, kind);
}

int Machine::cursor_row() {
  note_service(Service::kOther);
  return screen_.cursor_row();
}

int Machine::cursor_column() {
  note_service(Service::kOther);
  return screen_.cursor_column();
}

// ----- Keyboard, ports, memory -----

std::string Machine::read_key() {
  note_service(Service::kOther);
  std::string key = keyboard_.read_key();
  if (!key.empty()) changed();
  return key;
}

std::uint8_t Machine::port_in(std::uint16_t port) {
  note_service(Service::kOther);
  if (port == 0x60) return keyboard_.port_60h();
  if (port == 0x61) return 0;  // speaker gate and timer 2 bits: the tone generator keeps no copy
  return 0xFF;
}

std::uint8_t Machine::peek(std::uint16_t segment, std::uint16_t offset) {
  note_service(Service::kOther);
  return memory_.read(segment, offset);
}

void Machine::poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  note_service(Service::kOther);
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
  if (idle_wait_ && busy_waiting && reading == last_clock_reading_) {
    // The program is only watching the clock, which cannot change before the next tick.
    host_.wait(input_, clock_.next_tick_s(now));
    now = host_.now_s();
    if (keyboard_.advance_to(now)) changed();
    reading = clock_.seconds_since_midnight(now);
  }
  last_clock_reading_ = reading;
  return reading;
}

float Machine::random() {
  note_service(Service::kOther);
  changed();
  return random_.next();
}

void Machine::seed_random(double seed) {
  note_service(Service::kOther);
  random_.seed(seed);
  changed();
}

// ----- Command line -----

void Machine::run_command(std::string_view command) {
  note_service(Service::kOther);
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
  note_service(Service::kOther);
  if (number < 0 || number > 255) errors_.illegal_function_call();
  InterruptRegisters registers = in;
  if (const auto& handler = interrupt_handlers_[static_cast<std::size_t>(number)]) {
    handler(registers);
  } else {
    builtin_interrupt(number, registers);
  }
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

void Machine::poll_point() {
  const double now = host_.now_s();
  const std::int64_t tick = clock_.tick_index(now);
  if (tick != tick_at_poll_) {
    tick_at_poll_ = tick;
    changed();
  }
  const std::uint64_t before = activity();
  const bool idle = idle_wait_ && before == activity_at_poll_;
  const double deadline = idle ? input_.next_change_s(now) : now;
  host_.wait(input_, deadline);
  if (keyboard_.advance_to(host_.now_s())) changed();
  activity_at_poll_ = before;
}

void Machine::wait_a_little() {
  const double now = host_.now_s();
  host_.wait(input_, now + 0.001);
}

// ----- Sound -----

void Machine::play(std::string_view music) {
  note_service(Service::kOther);
  if (music_listener_) music_listener_(music);
  player_.play(music, [this] { wait_a_little(); });
  changed();
}

void Machine::stop_sound() {
  note_service(Service::kOther);
  if (tones_.entries_held() == 0) return;  // nothing sounds: nothing changes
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
  note_service(Service::kOther);
  current_graphics().reset_viewport();
  changed();
}

void Machine::graphics_rectangle(int x1, int y1, int x2, int y2, int colour) {
  note_service(Service::kOther);
  current_graphics().rectangle(x1, y1, x2, y2, colour);
  changed();
}

}  // namespace kavra
