// The page's pointers against the real program on virtual time: which of them play the drawn
// keyboard and which are the mouse's, and what reaches the machine for each.

#include "frontend/web/page_pointers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/pointer/keyboard_hit.h"
#include "platform/scan_codes.h"
#include "program/kavra/kavra.h"
#include "program/mouse/mouse.h"
#include "support/test_host.h"

namespace kavra::web {
namespace {

constexpr std::uint8_t kF3 = scan::kF1 + 2;
constexpr std::uint8_t kX = scan::kZ + 1;
using Step = PagePointers::Step;
using Kind = PagePointers::Kind;

// The feed's key changes reach the machine one per poll point, and its repeats when due, as
// in WebHost::wait.
class FeedingHost : public testing::TestHost {
 public:
  explicit FeedingHost(MidiKeyFeed& feed) : TestHost(60.0), feed_(feed) {}
  void wait(MachineInput& input, double deadline_s) override {
    if (feed_.apply(input, now_s())) return;
    TestHost::wait(input, std::min(deadline_s, feed_.deadline_s()));
  }

 private:
  MidiKeyFeed& feed_;
};

// A pointer's step at a cell point (column, row with fractions), or the page losing the focus.
struct PointerStep {
  double at_s;
  Step step;
  int pointer;
  Kind kind;
  double column;
  double row;
  bool release_all = false;
};

// The page on the 1280x804 canvas (the picture at twice its size, two rows of black above
// it), its machine's typematic off; play from 0.5 s unless the case plays from the welcome
// screen. Every input that reaches the machine from 1 s on is logged as a take's script
// writes it, in short.
struct PageRun {
  MidiKeyFeed feed{MidiKeyFeed::Repeats::kByFeed};
  FeedingHost host{feed};
  Machine machine{host, MachineOptions{.typematic = false}};
  MouseModule mouse;
  PagePointers pointers{feed};
  const PictureLayout layout = PictureLayout::fit(1280, 804, 640, 400);
  std::vector<std::string> inputs;

  explicit PageRun(bool from_welcome) {
    if (!from_welcome) {
      host.at(0.5, [](MachineInput& m) { m.press_key(scan::kA); });
      host.at(0.6, [](MachineInput& m) { m.release_key(scan::kA); });
    }
    machine.input().set_listener([this](const MachineInputEvent& e) {
      if (e.at_s < 1.0) return;
      inputs.push_back(describe(e));
    });
  }

  static std::string describe(const MachineInputEvent& e) {
    using K = MachineInputEvent::Kind;
    const std::string key = e.make_code == scan::kZ            ? "z"
                            : e.make_code == kX                ? "x"
                            : e.make_code == scan::kRightShift ? "rshift"
                                                               : std::to_string(e.make_code);
    switch (e.kind) {
      case K::kPress:
        return "press " + key;
      case K::kRelease:
        return "release " + key;
      case K::kRepeat:
        return "repeat " + key;
      case K::kMouseMove:
        return "mouse " + std::to_string(e.x_units) + " " + std::to_string(e.y_units);
      case K::kMouseButton:
        return e.down ? "down" : "up";
    }
    return "?";
  }

  void schedule(const PointerStep& s) {
    host.at(s.at_s, [this, s](MachineInput& m) {
      if (s.release_all) {
        m.release_all_keys();
        feed.release_all();
        pointers.release_all();
        return;
      }
      // The canvas pixel at the cell point.
      const int x = layout.left + static_cast<int>((s.column - 1) * layout.width / 80);
      const int y = layout.top + static_cast<int>((s.row - 1) * layout.height / 25);
      pointers.apply(m, layout, s.step, s.pointer, s.kind, x, y, host.now_s());
    });
  }
  void run_until(double end_s) {
    host.at(end_s, [](MachineInput& m) { m.press_key(kF3); });
    PlayScreen(machine, mouse);
  }
};

// The driver units a move to the cell point logs: 8 to a cell.
std::string mouse_at(double column, double row) {
  return "mouse " + std::to_string(static_cast<int>((column - 1) * 8)) + " " +
         std::to_string(static_cast<int>((row - 1) * 8));
}

TEST(PagePointers, EachPointerPlaysTheKeyboardOrIsTheMousesAsItWentDown) {
  struct Case {
    const char* what;
    bool from_welcome;
    std::vector<PointerStep> steps;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {
      {"a finger on C sharp plays Shift and C's key, and leaves the emulated pointer be",
       false,
       {{0.9, Step::kMove, 1, Kind::kHovering, 20.5, 3.5},
        {1.1, Step::kDown, 7, Kind::kTouch, 7.5, 15.5},
        {1.4, Step::kUp, 7, Kind::kTouch, 7.5, 15.5}},
       {"press rshift", "press z", "release rshift", "release z"}},
      {"the mouse slides from C to D, the emulated pointer following it",
       false,
       {{1.1, Step::kDown, 1, Kind::kHovering, 6.5, 17.5},
        {1.2, Step::kMove, 1, Kind::kHovering, 8.5, 17.5},
        {1.3, Step::kUp, 1, Kind::kHovering, 8.5, 17.5}},
       {mouse_at(6.5, 17.5), "press z", mouse_at(8.5, 17.5), "release z", "press x", "release x"}},
      {"a finger on the red light clicks it",
       false,
       {{1.1, Step::kDown, 3, Kind::kTouch, 76.5, 13.5},
        {1.2, Step::kUp, 3, Kind::kTouch, 76.5, 13.5}},
       {mouse_at(76.5, 13.5), "down", "up"}},
      {"a second finger off the keyboard while the first holds the button is passed over",
       false,
       {{1.1, Step::kDown, 3, Kind::kTouch, 40.5, 5.5},
        {1.2, Step::kDown, 4, Kind::kTouch, 76.5, 13.5},
        {1.25, Step::kMove, 4, Kind::kTouch, 70.5, 10.5},
        {1.3, Step::kUp, 3, Kind::kTouch, 40.5, 5.5},
        {1.4, Step::kUp, 4, Kind::kTouch, 70.5, 10.5}},
       {mouse_at(40.5, 5.5), "down", "up"}},
      {"a finger sliding off the keyboard lets its key go and stays the keyboard's",
       false,
       {{1.1, Step::kDown, 3, Kind::kTouch, 6.5, 17.5},
        {1.2, Step::kMove, 3, Kind::kTouch, 6.5, 10.5},
        {1.3, Step::kUp, 3, Kind::kTouch, 6.5, 10.5}},
       {"press z", "release z"}},
      {"a second finger strikes its key while the first holds its own",
       false,
       {{1.1, Step::kDown, 3, Kind::kTouch, 6.5, 17.5},
        {1.2, Step::kDown, 4, Kind::kTouch, 8.5, 17.5},
        {1.3, Step::kUp, 4, Kind::kTouch, 8.5, 17.5},
        {1.4, Step::kUp, 3, Kind::kTouch, 6.5, 17.5}},
       {"press z", "press x", "release x", "release z"}},
      // Repeats 0.5 s after the press, then 10.9 a second.
      {"a finger held on a key repeats it as a PC's typematic would, until it lifts",
       false,
       {{1.1, Step::kDown, 3, Kind::kTouch, 6.5, 17.5},
        {1.75, Step::kUp, 3, Kind::kTouch, 6.5, 17.5}},
       {"press z", "repeat z", "repeat z", "release z"}},
      {"losing the focus forgets the fingers: the lift after it is nothing, the next touch "
       "plays",
       false,
       {{1.1, Step::kDown, 3, Kind::kTouch, 6.5, 17.5},
        {1.2, Step::kDown, 3, Kind::kTouch, 0, 0, true},
        {1.3, Step::kUp, 3, Kind::kTouch, 6.5, 17.5},
        {1.4, Step::kDown, 3, Kind::kTouch, 8.5, 17.5},
        {1.5, Step::kUp, 3, Kind::kTouch, 8.5, 17.5}},
       {"press z", "release z", "press x", "release x"}},
      {"on the welcome screen a finger anywhere, on the keyboard's place too, is a click",
       true,
       {{1.1, Step::kDown, 3, Kind::kTouch, 6.5, 17.5},
        {1.2, Step::kUp, 3, Kind::kTouch, 6.5, 17.5}},
       {mouse_at(6.5, 17.5), "down", "up"}},
  };
  for (const Case& c : cases) {
    PageRun run(c.from_welcome);
    for (const PointerStep& step : c.steps) run.schedule(step);
    bool play_screen = false;
    run.host.at(1.7, [&](MachineInput& m) { play_screen = shows_organ_keyboard(m.screen()); });
    run.run_until(2.0);
    // The F3 that ends the run goes last.
    ASSERT_FALSE(run.inputs.empty()) << c.what;
    run.inputs.pop_back();
    EXPECT_EQ(run.inputs, c.inputs) << c.what;
    EXPECT_TRUE(play_screen) << c.what;
  }
}

}  // namespace
}  // namespace kavra::web
