#include "frontend/window/window_host.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "audio/sound_chatter.h"
#include "frontend/ending_signals.h"
#include "frontend/pointer/pointer_play.h"
#include "frontend/window/display_opengl.h"
#include "frontend/window/key_mapping.h"
#include "frontend/window/window_title.h"
#include "platform/end_of_play.h"
#include "platform/machine_input.h"
#include "platform/scan_codes.h"

namespace kavra::window {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// While the program polls without waiting, look for new events this often.
constexpr double kPumpInterval_s = 0.0005;
constexpr int kLargestInitialScale = 2;
// Room left for window decorations when choosing the first window size.
constexpr int kDecorations_px = 64;

int initial_scale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const int scale = std::min((usable.w - kDecorations_px) / ScreenRenderer::kWidth,
                             (usable.h - kDecorations_px) / ScreenRenderer::kHeight);
  return std::clamp(scale, 1, kLargestInitialScale);
}

bool invisible_video_driver(const char* name) {
  return name != nullptr &&
         (SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0);
}

}  // namespace

bool start_video_on_a_display(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); run kavra in a terminal or use --script FILE";
    return false;
  }
  // With no display answering, SDL falls back on a driver that shows nothing.
  const char* asked_for = SDL_getenv("SDL_VIDEODRIVER");
  if (invisible_video_driver(SDL_GetCurrentVideoDriver()) &&
      (asked_for == nullptr || !invisible_video_driver(asked_for))) {
    const char* display = SDL_getenv("DISPLAY");
    error = std::string("no display answered for a window (DISPLAY=") +
            (display != nullptr ? display : "") + "); run kavra in a terminal or use --script FILE";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

std::unique_ptr<WindowHost> WindowHost::open(const Cp437Glyphs& glyphs, std::string& error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // whole pixels, no smoothing
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Signals are the host's to take (EndingSignals), not a window close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    // What the video libraries say while SDL looks for a display (libwayland's complaint of
    // XDG_RUNTIME_DIR) goes to the libraries' file.
    SoundChatterCatcher catcher;
    const bool started = start_video_on_a_display(error);
    const std::string note = keep_library_lines("opening the window", catcher.caught());
    if (!started) {
      error = with_library_note(error, note);
      return nullptr;
    }
  }
  const int scale = initial_scale();
  const auto create_window = [scale](Uint32 flags) {
    return SDL_CreateWindow("KAVRA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            ScreenRenderer::kWidth * scale, ScreenRenderer::kHeight * scale,
                            SDL_WINDOW_RESIZABLE | flags);
  };
  // Made for OpenGL where the display's OpenGL draws on a GPU: SDL's OpenGL renderers
  // otherwise destroy the window they are given and make it anew, so it would appear, vanish
  // and appear again. Where the only OpenGL is software, SDL's own software renderer draws,
  // on a window never made for OpenGL, and the software OpenGL is never loaded.
  SDL_Window* window = window_wants_opengl() ? create_window(SDL_WINDOW_OPENGL) : nullptr;
  const bool opengl = window != nullptr;
  // SDL would otherwise put the software renderer's surface on a texture of an OpenGL
  // renderer, which makes the window anew too.
  if (!opengl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (window == nullptr) window = create_window(0);
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  if (window != nullptr && opengl) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  }
  if (window != nullptr && renderer == nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer != nullptr) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                ScreenRenderer::kWidth, ScreenRenderer::kHeight);
  }
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  if (texture == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); run kavra in a terminal or use --script FILE";
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, ScreenRenderer::kWidth, ScreenRenderer::kHeight);
  // The emulated text pointer is the only pointer over the picture.
  SDL_ShowCursor(SDL_DISABLE);
  // Keys are taken as physical keys; no input method may swallow them.
  SDL_StopTextInput();
  return std::unique_ptr<WindowHost>(new WindowHost(window, renderer, texture, glyphs));
}

WindowHost::WindowHost(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture,
                       const Cp437Glyphs& glyphs)
    : window_(window),
      display_loss_(window),
      full_screen_(window),
      renderer_(renderer),
      texture_(texture),
      picture_(glyphs),
      start_(std::chrono::steady_clock::now()) {
  // Black until the program draws.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

WindowHost::~WindowHost() {
  close();
}

double WindowHost::now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void WindowHost::show_mute_reason(std::string_view mute_reason) {
  set_window_title(window_, title_with_mute_reason(mute_reason, false));
}

void WindowHost::set_midi(MidiSession* midi, std::uint32_t event_type) {
  midi_ = midi;
  midi_event_type_ = event_type;
}

void WindowHost::close() {
  if (closed_) return;
  closed_ = true;
  // A display that went away has nothing left to take down.
  if (display_loss_.lost()) return;
  SDL_ShowCursor(SDL_ENABLE);
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  // The process ends right after this. SDL's video subsystem is left to that end:
  // quitting it would unload the X libraries and strand what they hold, which leak
  // checkers then report.
}

void WindowHost::end_if_display_lost() const {
  if (!display_loss_.lost()) return;
  throw EndOfPlay(EndOfPlay::Cause::kDisplayLost, 1, "the display went away");
}

void WindowHost::handle_signals(MachineInput& machine, double now_s) {
  const EndingSignals::Noted noted = EndingSignals::take();
  if (ending_.take_signals(noted.interrupted, noted.ending, now_s)) {
    machine.release_all_keys();
    drop_midi_keys();
  }
}

void WindowHost::take_midi() {
  if (midi_ == nullptr) return;
  midi_keys_.clear();
  midi_->take_key_changes(midi_keys_);
  if (!ending_.ending()) feed_.queue(midi_keys_);
}

void WindowHost::drop_midi_keys() {
  feed_.release_all();
  std::vector<KeyChange> forgotten;  // the caller releases the machine's keys
  pointer_play_.release_all(forgotten);
  if (midi_ == nullptr) return;
  midi_keys_.clear();
  midi_->release_all_keys(midi_keys_);
}

bool WindowHost::type_end_keys(MachineInput& machine, double now_s) {
  const auto key = ending_.end_key(now_s, feed_.empty() && !machine.key_waiting());
  if (!key) return false;
  if (key->down) {
    machine.press_key(key->make_code);
  } else {
    machine.release_key(key->make_code);
  }
  return true;
}

void WindowHost::wait(MachineInput& machine, double deadline_s) {
  end_if_display_lost();
  double now = now_s();
  handle_signals(machine, now);
  // The end key and the MIDI key changes still queued reach the machine one per poll point.
  if (type_end_keys(machine, now) || feed_.apply(machine, now)) return;
  // Typing goes on while the program ends; never sleep past the next key.
  deadline_s = std::min(deadline_s, ending_.wake_s(now));
  // A screen the program pauses on is shown at once, whatever the frame rate.
  const bool pausing = deadline_s > now;
  // While the program polls, the events are looked at every kPumpInterval_s; a wait for
  // them (below) takes the ones already there first.
  bool input = false;
  if (!pausing && now - last_pump_s_ >= kPumpInterval_s) {
    input = pump(machine);
    last_pump_s_ = now;
    end_if_display_lost();
  }
  double frame_due_s = present_if_due(machine, now_s(), pausing);
  if (input) return;  // the program sees new input at once
  for (;;) {
    now = now_s();
    if (now >= deadline_s) return;
    double wake_s = std::min(deadline_s, frame_due_s);
    wake_s = std::min(wake_s, picture_.next_blink_turn_s(now));
    // Round up, so a wait never ends just short of its time and spins.
    const int timeout_ms =
        static_cast<int>(std::clamp(std::ceil((wake_s - now) * 1000.0), 0.0, 1000.0));
    SDL_Event event;
    const bool woken = SDL_WaitEventTimeout(&event, timeout_ms) != 0;
    end_if_display_lost();
    if (woken) {
      const Input first = handle(machine, event);
      input = first != Input::kNone;
      if (first != Input::kDiscrete) input = pump(machine) || input;
      last_pump_s_ = now_s();
      frame_due_s = present_if_due(machine, now_s(), pausing);
      if (input) return;
    } else {
      // A wait that saw no event is as good as a pump: the program polls again at once,
      // and looking again for events that did not come would only cost it.
      last_pump_s_ = now_s();
      frame_due_s = present_if_due(machine, now_s(), pausing);
    }
  }
}

bool WindowHost::pump(MachineInput& machine) {
  bool input = false;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    const Input got = handle(machine, event);
    input = input || got != Input::kNone;
    if (got == Input::kDiscrete) break;
  }
  return input;
}

WindowHost::Input WindowHost::handle(MachineInput& machine, const SDL_Event& event) {
  if (midi_ != nullptr && event.type == midi_event_type_) {
    take_midi();
    return feed_.apply(machine, now_s()) ? Input::kDiscrete : Input::kNone;
  }
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window ends play at once; the run function closes everything.
      throw EndOfPlay(EndOfPlay::Cause::kWindowClosed, 0);
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          machine.release_all_keys();
          drop_midi_keys();
          return Input::kDiscrete;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          picture_.redraw();
          return Input::kNone;
        default:
          return Input::kNone;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return handle_key(machine, event.key, event.type == SDL_KEYDOWN) ? Input::kDiscrete
                                                                       : Input::kNone;
    case SDL_MOUSEMOTION:
      move_mouse(machine, event.motion.x, event.motion.y);
      if (pointer_play_.holds(kMousePointer)) {
        return play_pointer(machine, event.motion.x, event.motion.y, PointerPlay::Step::kMove);
      }
      return Input::kMotion;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      move_mouse(machine, event.button.x, event.button.y);
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (event.button.button == SDL_BUTTON_LEFT) {
        // A press on the drawn organ keyboard plays its key; anywhere else it is the mouse's.
        if (down || pointer_play_.holds(kMousePointer)) {
          const Input played =
              play_pointer(machine, event.button.x, event.button.y,
                           down ? PointerPlay::Step::kDown : PointerPlay::Step::kUp);
          if (played != Input::kMotion) return played;
        }
        machine.set_mouse_button(MouseDriver::Button::kLeft, down);
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        machine.set_mouse_button(MouseDriver::Button::kRight, down);
      } else {
        return Input::kMotion;
      }
      return Input::kDiscrete;
    }
    default:
      return Input::kNone;
  }
}

bool WindowHost::handle_key(MachineInput& machine, const SDL_KeyboardEvent& key, bool down) {
  if (down && key.repeat != 0) return false;  // the emulated keyboard repeats held keys itself
  const SDL_Scancode scancode = key.keysym.scancode;
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  if (down && (scancode == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT) != 0))) {
    toggle_fullscreen();
    return false;
  }
  const auto make_code = make_code_for_scancode(scancode);
  if (!make_code) return false;
  if (down) {
    machine.press_key(*make_code);
  } else {
    machine.release_key(*make_code);
  }
  return true;
}

void WindowHost::toggle_fullscreen() {
  full_screen_.toggle();
  picture_.redraw();
}

std::pair<int, int> WindowHost::drawable_at(int window_x, int window_y) const {
  // Mouse positions come in window coordinates, the picture in drawable pixels; they
  // differ on displays that scale windows up.
  int window_width = 0, window_height = 0, drawable_width = 0, drawable_height = 0;
  SDL_GetWindowSize(window_, &window_width, &window_height);
  SDL_GetRendererOutputSize(renderer_, &drawable_width, &drawable_height);
  return {window_width > 0 ? window_x * drawable_width / window_width : window_x,
          window_height > 0 ? window_y * drawable_height / window_height : window_y};
}

WindowHost::Input WindowHost::play_pointer(MachineInput& machine, int window_x, int window_y,
                                           PointerPlay::Step step) {
  const auto [x, y] = drawable_at(window_x, window_y);
  const auto [column, row] = cell_point_at(layout(), x, y);
  std::vector<KeyChange> changes;
  const bool keyboards =
      pointer_play_.step(step, kMousePointer, machine.screen(), column, row, changes);
  if (!keyboards) return Input::kMotion;
  if (!ending_.ending()) feed_.queue(changes);
  return feed_.apply(machine, now_s()) ? Input::kDiscrete : Input::kNone;
}

void WindowHost::move_mouse(MachineInput& machine, int window_x, int window_y) {
  const auto [x, y] = drawable_at(window_x, window_y);
  const PictureLayout where = layout();
  const DriverUnits units = driver_units_at(where, x, y);
  if (mouse_units_ != units) {
    machine.move_mouse(units.x, units.y);
    mouse_units_ = units;
  }
  // Over the black border around the picture the desktop's pointer shows instead.
  const bool over_border = !where.contains(x, y);
  if (over_border != system_cursor_shown_) {
    SDL_ShowCursor(over_border ? SDL_ENABLE : SDL_DISABLE);
    system_cursor_shown_ = over_border;
  }
}

PictureLayout WindowHost::layout() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return PictureLayout::fit(width, height, ScreenRenderer::kWidth, ScreenRenderer::kHeight);
}

void WindowHost::present_now(MachineInput& machine) {
  if (!closed_ && !display_loss_.lost()) present_if_due(machine, now_s(), true);
}

double WindowHost::present_if_due(MachineInput& machine, double now_s, bool pausing) {
  const ShownPicture::Due due = picture_.due(machine.screen(), now_s, pausing);
  if (!due.show) return due.frame_s;
  if (due.changed) {
    SDL_UpdateTexture(texture_, nullptr, picture_.pixels().data(),
                      ScreenRenderer::kWidth * static_cast<int>(sizeof(std::uint32_t)));
  }
  present_picture();
  picture_.shown(now_s);
  if (frame_listener_) frame_listener_(machine.screen());
  return kNever;
}

void WindowHost::present_picture() {
  const PictureLayout where = layout();
  const SDL_Rect target{where.left, where.top, where.width, where.height};
  // The picture goes crisp (nearest pixel) into a texture at the whole scale, and that
  // texture smoothed (linear) into the final rectangle: the smoothing only ever blends the
  // edges of the whole-scaled blocks. Without render targets the picture goes straight in.
  if (scaled_ == nullptr || scaled_scale_ != where.scale) {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                ScreenRenderer::kWidth * where.scale,
                                ScreenRenderer::kHeight * where.scale);
    if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    scaled_scale_ = where.scale;
  }
  SDL_Texture* shown = texture_;
  if (scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    shown = scaled_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

}  // namespace kavra::window
