/*
 * Drives ShownPicture with times passed in as numbers, so no test waits on a clock. A host asks
 * due() whether to show a frame, and after showing it reports the time through shown(), against
 * which later frames are paced. The tests change the screen between those calls and check whether
 * the look changed, whether the frame rate holds the change back, and when blinking next needs a
 * new picture.
 */
#include "frontend/picture/shown_picture.h"

#include <gtest/gtest.h>

#include "frontend/vga_look.h"
#include "window/font_builders.h"

namespace kavra::window {
namespace {

// When the window and the web page draw the screen again and show it, with no display.
class ShownPictureDue : public ::testing::Test {
 protected:
  ShownPictureDue()
      : errors_([](std::string_view) { FAIL() << "unexpected error report"; }),
        screen_(errors_),
        glyphs_(make_glyphs()),
        picture_(glyphs_) {}

  static Cp437Glyphs make_glyphs() {
    std::vector<std::uint8_t> a(16, 0xFF);
    std::string error;
    auto font = PsfFont::parse(testing::build_psf1(16, {{a, {U'A'}, {}}, {{}, {U' '}, {}}}), error);
    return Cp437Glyphs::from_fonts({*font});
  }

  void print_a(int foreground) {
    screen_.set_colours(foreground, 1);
    screen_.move_cursor(3, 3);
    screen_.print("A", false);
  }

  // Shows the picture at `now_s` as a host does when it is due.
  void show_at(double now_s) {
    const ShownPicture::Due due = picture_.due(screen_, now_s, false);
    // A failed assertion here leaves only this helper, so the calling test carries on with the
    // frame not marked as shown.
    ASSERT_TRUE(due.show) << now_s;
    picture_.shown(now_s);
  }

  // Members are built in this order, and the later ones need the earlier: the screen takes errors_
  // and the picture takes glyphs_.
  ErrorReport errors_;
  TextScreen screen_;
  Cp437Glyphs glyphs_;
  ShownPicture picture_;
};

TEST_F(ShownPictureDue, TheFirstFrameIsShownThenOnlyAChangedLook) {
  const ShownPicture::Due first = picture_.due(screen_, 0.1, false);
  EXPECT_TRUE(first.show);
  EXPECT_TRUE(first.changed);
  picture_.shown(0.1);
  const ShownPicture::Due same = picture_.due(screen_, 1.0, false);
  EXPECT_FALSE(same.show);
  EXPECT_EQ(same.frame_s, ShownPicture::kNever);
  print_a(12);
  const ShownPicture::Due changed = picture_.due(screen_, 1.2, false);
  EXPECT_TRUE(changed.show);
  EXPECT_TRUE(changed.changed);
  picture_.shown(1.2);
  // A new version of the screen that looks the same is no frame: the letter blinks, in its
  // shown phase.
  const std::uint64_t version = screen_.version();
  // 28 is 12 + 16, the same colour blinking. The assertions below make sure the version did move
  // and the letter is in its shown phase, so only the equal look can explain why no frame is due.
  print_a(28);
  ASSERT_NE(screen_.version(), version);
  ASSERT_TRUE(blinking_characters_shown(1.3));
  EXPECT_FALSE(picture_.due(screen_, 1.3, false).show);
}

TEST_F(ShownPictureDue, TheFrameRateHoldsAChangeBackUnlessTheProgramPausesOnIt) {
  show_at(1.0);
  print_a(12);
  // Only 1 ms has passed since the last frame, so the change must wait until a full frame interval
  // after 1.0.
  const ShownPicture::Due held = picture_.due(screen_, 1.001, false);
  EXPECT_FALSE(held.show);
  EXPECT_DOUBLE_EQ(held.frame_s, 1.0 + 1 / FramePacer::kFramesPerSecond);
  EXPECT_TRUE(picture_.due(screen_, held.frame_s, false).show);
  picture_.shown(held.frame_s);
  print_a(10);
  // Again 1 ms after a frame, but the last argument is now true, so the change is shown without
  // waiting.
  EXPECT_TRUE(picture_.due(screen_, held.frame_s + 0.001, true).show);
}

TEST_F(ShownPictureDue, ARedrawShowsTheUnchangedPictureAgain) {
  show_at(0.1);
  picture_.redraw();
  const ShownPicture::Due again = picture_.due(screen_, 0.2, false);
  EXPECT_TRUE(again.show);
  // The frame is due because of redraw() alone, and showing it once uses the request up.
  EXPECT_FALSE(again.changed);
  picture_.shown(0.2);
  EXPECT_FALSE(picture_.due(screen_, 0.3, false).show);
}

TEST_F(ShownPictureDue, OnlyABlinkingCellDrawsAgainWhenThePhaseTurns) {
  print_a(12);
  show_at(0.01);
  EXPECT_EQ(picture_.next_blink_turn_s(0.01), ShownPicture::kNever);
  // Characters are hidden in the second half of each period, so 0.75 lies inside that half and the
  // next turn comes at exactly one period.
  const double hidden_s = kBlinkPeriod_s * 0.75;
  EXPECT_FALSE(picture_.due(screen_, hidden_s, false).show);
  print_a(28);  // 12, blinking: hidden in this phase
  show_at(hidden_s);
  const double turn_s = picture_.next_blink_turn_s(hidden_s);
  EXPECT_DOUBLE_EQ(turn_s, kBlinkPeriod_s);
  EXPECT_FALSE(picture_.due(screen_, turn_s - 0.01, false).show);
  const ShownPicture::Due turned = picture_.due(screen_, turn_s + 0.001, false);
  EXPECT_TRUE(turned.show);
  EXPECT_TRUE(turned.changed);
}

}  // namespace
}  // namespace kavra::window
