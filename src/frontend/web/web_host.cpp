/*
 * Runs the program's waits on a page: each wait brings the speaker up to the clock, hands the
 * thread to the browser when due, applies queued input and shows the screen, then sleeps until
 * whatever comes next. The sound clock, the key feed and the picture keep their state from one
 * wait to the next, and each offers a time at which the wait must wake. Input is drained only
 * until one change needs a pass of the program; the rest stays queued for later waits.
 */
#include "frontend/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "frontend/web/web_midi.h"
#include "platform/hardware_rates.h"

namespace kavra::web {
namespace {

// Infinity drops out of the std::min calls in wait(), so a source with nothing pending never
// shortens a sleep.
constexpr double kNever = std::numeric_limits<double>::infinity();
// While the program polls without waiting, the browser gets a turn this often.
constexpr double kTurnInterval_s = 0.004;
// A wait shorter than this is still a turn of the browser's, never a busy wait.
constexpr double kShortestSleep_s = 0.0005;

// emscripten's EM_JS macros name the functions they define in their own way.
// NOLINTBEGIN(readability-identifier-naming)
// The page's side (page.js): its input queue, clock, canvas and sound.
EM_JS(int, page_next_input, (int* values), {
  const input = Module.kavraPage.nextInput();
  if (!input) return 0;
  for (let i = 0; i < 5; ++i) HEAP32[(values >> 2) + i] = input[i + 1] | 0;
  return input[0];
});
// The program is suspended here while the browser handles events, so the page's queue, the canvas
// size and the clock may all differ afterwards; callers read them again.
EM_ASYNC_JS(void, page_sleep, (double ms), { await Module.kavraPage.sleep(ms); });
EM_JS(double, page_context_time, (), { return Module.kavraPage.contextTime(); });
EM_JS(void, page_send_speaker_changes, (), { Module.kavraPage.sendSpeakerChanges(); });
EM_JS(void, page_canvas_size, (int* size), {
  const canvasSize = Module.kavraPage.canvasSize();
  HEAP32[size >> 2] = canvasSize[0];
  HEAP32[(size >> 2) + 1] = canvasSize[1];
});
// The subarray is a view of the program's memory, not a copy. The shift turns a byte address into
// an index of 32-bit pixels: address 4096 is element 1024.
EM_JS(void, page_show,
      (const std::uint32_t* pixels, int count, int changed, int left, int top, int width,
       int height, int scale),
      {
        Module.kavraPage.show(HEAPU32.subarray(pixels >> 2, (pixels >> 2) + count), changed, left,
                              top, width, height, scale);
      });
// The numbers page.js shares with the organ, so that it writes none of its own: the input
// kinds by PageInput::Kind's numbers, the speaker's sample rate and the picture's size.
EM_JS(void, page_numbers,
      (int key_down, int key_up, int pointer, int button, int release_all, int redraw, int midi,
       int pointer_down, int pointer_up, int sample_rate_hz, int picture_width, int picture_height),
      {
        Module.kavraPage.numbers({
          kinds : {
            keyDown : key_down,
            keyUp : key_up,
            pointer : pointer,
            button : button,
            releaseAll : release_all,
            redraw : redraw,
            midi : midi,
            pointerDown : pointer_down,
            pointerUp : pointer_up
          },
          sampleRate_hz : sample_rate_hz,
          picture : {width : picture_width, height : picture_height},
        });
      });

// NOLINTEND(readability-identifier-naming)

}  // namespace

WebHost::WebHost(const Cp437Glyphs& glyphs) : picture_(glyphs), start_ms_(emscripten_get_now()) {}

void WebHost::tell_page_numbers() {
  using Kind = PageInput::Kind;
  const auto number = [](Kind kind) { return static_cast<int>(kind); };
  page_numbers(number(Kind::kKeyDown), number(Kind::kKeyUp), number(Kind::kPointer),
               number(Kind::kButton), number(Kind::kReleaseAll), number(Kind::kRedraw),
               number(Kind::kMidi), number(Kind::kPointerDown), number(Kind::kPointerUp),
               Speaker::kSampleRate_hz, ScreenRenderer::kWidth, ScreenRenderer::kHeight);
}

double WebHost::now_s() {
  return (emscripten_get_now() - start_ms_) / 1000.0;
}

// With the clock at frame 48480 and 48000 rendered, 480 frames are run. The comparison guards the
// unsigned subtraction, which would wrap to a huge count if the clock were behind the speaker. A
// negative context time means the context is not running.
void WebHost::advance_sound(Speaker& speaker) {
  const double context_time_s = page_context_time();
  const std::uint64_t frame = sound_clock_.frame_at(
      now_s(), context_time_s >= 0 ? std::optional<double>(context_time_s) : std::nullopt);
  const std::uint64_t done = speaker.frames_rendered();
  // Even with no frames to run, the generator tells of a change queued since.
  speaker.advance(frame > done ? static_cast<std::size_t>(frame - done) : 0);
  // The changes told so far go to the worklet at once, together.
  page_send_speaker_changes();
}

double WebHost::next_sound_change_s(const Speaker& speaker, double now_s) const {
  if (speaker.entries_held() == 0) return kNever;
  const double counts_s = static_cast<double>(speaker.counts_remaining()) *
                          Speaker::kTimerPeriodsPerCount / static_cast<double>(kTimerHz);
  // At least a millisecond ahead, so that a count about to run out does not ask for a wake at the
  // present moment over and over.
  return now_s + std::max(counts_s, 0.001);
}

void WebHost::wait(MachineInput& machine, double deadline_s) {
  advance_sound(machine.speaker());
  double now = now_s();
  const bool pausing = deadline_s > now;
  // Only a polling program needs this turn, since a pausing one sleeps in the loop below. After a
  // yield at 1.000 s, a poll at 1.003 s goes straight on and one at 1.005 s yields.
  if (!pausing && now - last_yield_s_ >= kTurnInterval_s) yield_for(0);
  const bool input = apply_input(machine);
  double frame_due_s = present_if_due(machine, now_s(), pausing);
  if (input) return;  // the program sees new input at once
  for (;;) {
    now = now_s();
    // A wait whose deadline had already passed on entry leaves here on the first round, without
    // sleeping.
    if (now >= deadline_s) return;
    // The earliest event wins: with the deadline 20 ms off, a held frame due in 7 ms and a sound
    // change in 12 ms, the sleep is 7 ms, and the loop then goes round again.
    double wake_s =
        std::min({deadline_s, frame_due_s, next_sound_change_s(machine.speaker(), now)});
    wake_s = std::min(wake_s, picture_.next_blink_turn_s(now));
    wake_s = std::min(wake_s, feed_.deadline_s());
    yield_for(std::max(wake_s - now, kShortestSleep_s));
    advance_sound(machine.speaker());
    const bool got = apply_input(machine);
    frame_due_s = present_if_due(machine, now_s(), pausing);
    // Checked after presenting, so a frame that is due is not put off by input.
    if (got) return;
  }
}

void WebHost::yield_for(double seconds) {
  page_sleep(seconds * 1000.0);
  // Taken after the sleep, so time spent in the browser does not count towards the next turn.
  last_yield_s_ = now_s();
}

bool WebHost::apply_input(MachineInput& machine) {
  bool any = false;
  int values[5] = {};
  // The key changes of MIDI and the pointers reach the machine one a wait, before newer input.
  if (feed_.apply(machine, now_s())) return true;
  for (;;) {
    const int kind = page_next_input(values);
    if (kind == 0) return any;
    // The page's five values fill a, b, x, y and pointer by position; their order must match both
    // the queue's and the struct's.
    const PageInput input{
        static_cast<PageInput::Kind>(kind), values[0], values[1], values[2], values[3], values[4]};
    if (apply(machine, input, any)) return true;
  }
}

// The result and `any` differ: true stops the draining, while `any` records that something reached
// the machine. A pointer move may set `any` and return false, so later input is still taken but
// the wait ends early.
bool WebHost::apply(MachineInput& machine, const PageInput& input, bool& any) {
  const auto make_code = static_cast<std::uint8_t>(input.a);
  switch (input.kind) {
    case PageInput::Kind::kKeyDown:
      any = true;
      // An auto-repeat counts as a repeat only while the machine holds the key. After a release on
      // lost focus, the next one becomes a fresh press, which the feed is told of too.
      if (input.b != 0 && machine.key_down(make_code)) {
        machine.repeat_key(make_code);
      } else {
        machine.press_key(make_code);
        feed_.typed(make_code, true);
      }
      return true;
    case PageInput::Kind::kKeyUp:
      // A key released while the page had no focus was released already.
      if (!machine.key_down(make_code)) return false;
      any = true;
      machine.release_key(make_code);
      feed_.typed(make_code, false);
      return true;
    case PageInput::Kind::kPointer:
    case PageInput::Kind::kPointerDown:
    case PageInput::Kind::kPointerUp: {
      any = true;
      const auto step = input.kind == PageInput::Kind::kPointerDown ? PagePointers::Step::kDown
                        : input.kind == PageInput::Kind::kPointerUp ? PagePointers::Step::kUp
                                                                    : PagePointers::Step::kMove;
      const auto kind = input.b != 0 ? PagePointers::Kind::kHovering : PagePointers::Kind::kTouch;
      return pointers_.apply(machine, layout(), step, input.pointer, kind, input.x, input.y,
                             now_s());
    }
    case PageInput::Kind::kButton: {
      // The mouse moves first, so the button changes at the place where it was pressed.
      pointers_.move_mouse(machine, layout(), input.x, input.y);
      any = true;
      const auto button = input.a == 2 ? MouseDriver::Button::kRight : MouseDriver::Button::kLeft;
      machine.set_mouse_button(button, input.b != 0);
      return true;
    }
    case PageInput::Kind::kReleaseAll:
      any = true;
      release_all(machine);
      return true;
    case PageInput::Kind::kMidi: {
      if (midi_ == nullptr) return false;
      const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(input.a),
                                     static_cast<std::uint8_t>(input.b),
                                     static_cast<std::uint8_t>(input.x)};
      // Cleared first because take() appends; old changes would be queued twice.
      midi_keys_.clear();
      midi_->take(midi_message_from_bytes(bytes, 3), midi_keys_);
      feed_.queue(midi_keys_);
      // Key changes not applied now stay in the feed, which apply_input() tries first in later
      // waits and whose deadline wakes wait().
      const bool applied = feed_.apply(machine, now_s());
      any = any || applied;
      return applied;
    }
    case PageInput::Kind::kRedraw:
      // Nothing reaches the machine, so draining goes on; the present_if_due() that follows in
      // wait() does the drawing.
      picture_.redraw();
      return false;
    case PageInput::Kind::kNone:
      return false;
  }
  return false;
}

void WebHost::release_all(MachineInput& machine) {
  machine.release_all_keys();
  feed_.release_all();
  pointers_.release_all();
  if (midi_ != nullptr) midi_->release_all();
  for (const auto button : {MouseDriver::Button::kLeft, MouseDriver::Button::kRight}) {
    // Only a button that is down goes up, so the program sees no release without a press.
    if (machine.mouse_button_down(button)) machine.set_mouse_button(button, false);
  }
}

PictureLayout WebHost::layout() const {
  int size[2] = {ScreenRenderer::kWidth, ScreenRenderer::kHeight};
  page_canvas_size(size);
  // The canvas is measured afresh on each call, since it can change between waits. A canvas of 0
  // by 0 is fitted as 1 by 1, so the fit never gets an empty size.
  return PictureLayout::fit(std::max(size[0], 1), std::max(size[1], 1), ScreenRenderer::kWidth,
                            ScreenRenderer::kHeight);
}

void WebHost::present_now(MachineInput& machine) {
  present_if_due(machine, now_s(), true);
}

double WebHost::present_if_due(MachineInput& machine, double now_s, bool pausing) {
  const ShownPicture::Due due = picture_.due(machine.screen(), now_s, pausing);
  // The time a held frame is due goes back to wait() as a reason to wake; once a frame is shown,
  // kNever says none is waiting.
  if (!due.show) return due.frame_s;
  const PictureLayout where = layout();
  page_show(picture_.pixels().data(), static_cast<int>(picture_.pixels().size()),
            due.changed ? 1 : 0, where.left, where.top, where.width, where.height, where.scale);
  picture_.shown(now_s);
  if (frame_listener_) frame_listener_(machine.screen());
  return kNever;
}

}  // namespace kavra::web
