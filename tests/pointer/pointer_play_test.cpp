// Playing the organ keyboard that the play screen draws, by pointer: where a point lands on
// the real play screen, and the notes the real program plays for taps and slides.

#include "frontend/pointer/pointer_play.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/pointer/keyboard_hit.h"
#include "platform/midi_note.h"
#include "platform/scan_codes.h"
#include "program/kavra/kavra.h"
#include "program/mouse/mouse.h"
#include "support/test_host.h"

namespace kavra {
namespace {

constexpr std::uint8_t kF3 = scan::kF1 + 2;

// The tones the speaker starts, with their host times.
struct HeardTones : SpeakerListener {
  struct Tone {
    double at_s;
    int note;
  };
  std::vector<Tone> tones;
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override {
    if (divisor) {
      tones.push_back(
          {static_cast<double>(frame) / Speaker::kSampleRate_hz, midi_note_for_divisor(*divisor)});
    }
  }
  // The first tone started in [from_s, to_s), or -1.
  int first_between(double from_s, double to_s) const {
    for (const Tone& tone : tones) {
      if (tone.at_s >= from_s && tone.at_s < to_s) return tone.note;
    }
    return -1;
  }
};

// The real program on virtual time: the welcome screen ends at 0.5 s and play is on from
// 1 s; the test schedules pointer steps, whose key changes reach the machine 5 ms apart, as
// one per poll point does.
struct PointerPlayRun : ::testing::Test {
  testing::TestHost host{600.0};
  Machine machine{host, MachineOptions{}};
  MouseModule mouse;
  HeardTones heard;
  PointerPlay pointers;
  double feed_s = 0;  // when the next key change may reach the machine

  PointerPlayRun() {
    host.at(0.5, [](MachineInput& m) { m.press_key(scan::kA); });
    host.at(0.6, [](MachineInput& m) { m.release_key(scan::kA); });
  }

  enum class Step { kDown, kMove, kUp };
  // At `at_s`, pointer `finger` goes down, moves or lifts at cell point (column, row).
  void step(double at_s, Step what, int finger, double column = 0, double row = 0) {
    host.at(at_s, [this, what, finger, column, row](MachineInput& m) {
      std::vector<KeyChange> changes;
      if (what == Step::kDown) pointers.down(finger, m.screen(), column, row, changes);
      if (what == Step::kMove) pointers.move(finger, m.screen(), column, row, changes);
      if (what == Step::kUp) pointers.up(finger, changes);
      feed_s = std::max(feed_s, host.now_s());
      for (const KeyChange change : changes) {
        feed_s += 0.005;
        host.at(feed_s, [change](MachineInput& input) {
          if (change.down) {
            input.press_key(change.make_code);
          } else {
            input.release_key(change.make_code);
          }
        });
      }
    });
  }
  void run_until(double end_s) {
    host.at(end_s, [](MachineInput& m) { m.press_key(kF3); });
    const SpeakerListening listening(machine.speaker(), heard);
    PlayScreen(machine, mouse);
  }
};

// A key of the drawn keyboard, found from the screen's own cells: a black key is a blank
// cell on the upper rows between white keys, a white key a full block on every row.
struct DrawnKey {
  double column;  // the middle of what a finger hits
  double row;
  bool black;
  int screen_column;  // the cell the key display marks
};

std::vector<DrawnKey> keys_drawn_on(const TextScreen& screen) {
  std::vector<DrawnKey> keys;
  for (int column = 6; column <= 76; ++column) {
    if (screen.stored(15, column).character == 0xDB &&
        screen.stored(17, column).character == 0xDB) {
      keys.push_back({column + 0.75, 17.5, false, column});
    } else if (screen.stored(15, column).character == ' ' && column < 76) {
      keys.push_back({column + 0.5, 15.5, true, column});
    }
  }
  return keys;
}

TEST_F(PointerPlayRun, ATapOnEachOfTheSixtyOneKeysPlaysItsNoteAndMarksIt) {
  std::vector<DrawnKey> keys;
  std::vector<bool> marked;
  host.at(1.0, [&](MachineInput& m) { keys = keys_drawn_on(m.screen()); });
  for (int i = 0; i < 61; ++i) {
    const double at_s = 1.1 + i;
    host.at(at_s, [&, i, at_s](MachineInput&) {
      ASSERT_EQ(keys.size(), 61u);
      const DrawnKey& key = keys[static_cast<std::size_t>(i)];
      step(at_s, Step::kDown, 1, key.column, key.row);
      step(at_s + 0.3, Step::kUp, 1);
      host.at(at_s + 0.2, [&, key](MachineInput& m) {
        const Cell cell = m.screen().stored(15, key.screen_column);
        marked.push_back(key.black ? cell.background() == 6 : cell.foreground() == 7);
      });
    });
  }
  run_until(63.0);
  ASSERT_EQ(keys.size(), 61u);
  for (int i = 0; i < 61; ++i) {
    // From the lowest C up, the keys left to right are the semitones in turn.
    EXPECT_EQ(heard.first_between(1.1 + i, 1.1 + i + 0.3), 36 + i) << "key " << i;
  }
  EXPECT_EQ(marked, std::vector<bool>(61, true));
}

TEST_F(PointerPlayRun, ASlideAcrossAnOctaveStrikesEachKeyInTurnAndASecondFingerItsOwn) {
  // One finger slides along the lower rows from the lowest C to the next C.
  step(1.0, Step::kDown, 1, 6.5, 17.5);
  for (int white = 1; white <= 7; ++white)
    step(1.0 + 0.2 * white, Step::kMove, 1, 6.5 + 2 * white, 17.5);
  step(2.7, Step::kUp, 1);
  // Then one finger holds G while a second strikes the B above it and lifts.
  step(4.0, Step::kDown, 1, 14.5, 18.2);
  step(4.5, Step::kDown, 2, 18.5, 17.2);
  step(4.8, Step::kUp, 2);
  step(5.5, Step::kUp, 1);
  run_until(7.0);
  std::vector<int> slid;
  for (const auto& tone : heard.tones) {
    if (tone.at_s < 3.0) slid.push_back(tone.note);
  }
  EXPECT_EQ(slid, (std::vector<int>{36, 38, 40, 41, 43, 45, 47, 48}));
  EXPECT_EQ(heard.first_between(4.0, 4.4), 43);
  EXPECT_EQ(heard.first_between(4.5, 4.8), 47) << "the second finger's key, as a second typed key";
}

// Where points land, on the real play screen.
TEST(OrganNoteAt, PointsOnKeysLinesGapsAndEdges) {
  testing::TestHost host{10.0};
  Machine machine{host, MachineOptions{}};
  MouseModule mouse;
  struct Case {
    double column, row;
    std::optional<int> note;
    const char* where;
  };
  const Case cases[] = {
      {6.5, 17.5, 36, "the lowest C's lower part"},
      {7.5, 15.5, 37, "C sharp, on the upper rows"},
      {7.2, 17.5, 36, "the line right of C, its left half"},
      {7.8, 18.9, 38, "the line right of C, its right half: D"},
      {11.3, 15.1, 40, "the gap after E on the upper rows, left half"},
      {11.7, 16.9, 41, "the gap after E on the upper rows, right half: F"},
      {5.1, 15.5, 36, "the blank edge left of the lowest C"},
      {77.9, 15.5, 96, "the blank cell right of the top C, where no black key is drawn"},
      {77.9, 18.5, 96, "the top C's line"},
      {73.5, 16.5, 94, "the highest black key, A sharp"},
      {6.5, 14.99, std::nullopt, "the frame above"},
      {6.5, 19.0, std::nullopt, "the frame below"},
      {4.99, 17.5, std::nullopt, "the frame left"},
      {78.0, 17.5, std::nullopt, "the frame right"},
  };
  std::vector<std::string> wrong;
  bool welcome_has_none = false;
  host.at(0.2, [&](MachineInput& m) {
    welcome_has_none = !shows_organ_keyboard(m.screen()) && !organ_note_at(m.screen(), 6.5, 17.5);
    m.press_key(scan::kA);
  });
  host.at(0.3, [](MachineInput& m) { m.release_key(scan::kA); });
  host.at(1.0, [&](MachineInput& m) {
    for (const Case& c : cases) {
      if (organ_note_at(m.screen(), c.column, c.row) != c.note) wrong.push_back(c.where);
    }
    m.press_key(kF3);
  });
  PlayScreen(machine, mouse);
  EXPECT_TRUE(welcome_has_none) << "the welcome screen shows no keyboard to play";
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

}  // namespace
}  // namespace kavra
