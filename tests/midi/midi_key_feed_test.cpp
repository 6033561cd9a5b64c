// The MIDI key feed of the live hosts: one change per poll point, nothing while the program
// has key text to read, the typematic's repeats where the machine's is off, and releasing every
// key.

#include "frontend/midi_key_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "support/test_host.h"

namespace kavra {
namespace {

using Repeats = MidiKeyFeed::Repeats;

// The cases build their poll times from the keyboard's own delay and interval, so they follow
// these constants. The fixed times, such as a key typed at 0.2, hold only while they come before
// the first repeat.
constexpr double kDelay_s = Keyboard::kRepeatDelay_s;
constexpr double kInterval_s = Keyboard::kRepeatInterval_s;
constexpr std::uint8_t kA = scan::kA;
constexpr std::uint8_t kQ = scan::kQ;

// One step of a case, at host time `at_s`.
struct Step {
  enum class Op : std::uint8_t {
    kQueue,       // the feed queues `code` going down or up
    kTyped,       // a typed key goes down or up (the machine's key too)
    kRead,        // the program reads the key text that waits
    kPoll,        // a poll point: the feed applies what is due
    kReleaseAll,  // the host releases every key
  };
  // Only kPoll hands this time to the feed; the other steps take effect by their place in the
  // list.
  double at_s;
  Op op;
  // Read for kQueue and kTyped alone; the other steps leave the defaults.
  std::uint8_t code = 0;
  bool down = false;
};

Step queue(double at_s, std::uint8_t code, bool down) {
  return {at_s, Step::Op::kQueue, code, down};
}
Step typed(double at_s, std::uint8_t code, bool down) {
  return {at_s, Step::Op::kTyped, code, down};
}
Step read(double at_s) {
  return {at_s, Step::Op::kRead};
}
Step poll(double at_s) {
  return {at_s, Step::Op::kPoll};
}
Step release_all(double at_s) {
  return {at_s, Step::Op::kReleaseAll};
}

struct Case {
  const char* name;
  // Also decides the machine's typematic in run(), which is on exactly when the feed makes no
  // repeats.
  Repeats repeats;
  std::vector<Step> steps;
  // What each poll point applied, in order: "press 30", "release 30", "repeat 30" or "-".
  std::vector<std::string> applied;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Spells an event the way code() does, since the two strings are compared. to_string() widens the
// byte to an int, so the code comes out in decimal.
std::string name_of(const MachineInputEvent& event) {
  const char* kind = event.kind == MachineInputEvent::Kind::kPress     ? "press "
                     : event.kind == MachineInputEvent::Kind::kRelease ? "release "
                                                                       : "repeat ";
  return kind + std::to_string(event.make_code);
}

// Plays one case on a new machine and feed, and returns one entry for each kPoll step. The other
// steps add none, so a case's expected list is as long as its number of polls.
std::vector<std::string> run(const Case& c) {
  testing::TestHost host;
  MachineOptions options;
  options.typematic = c.repeats == Repeats::kByMachine;
  Machine machine(host, options);
  MachineInput& input = machine.input();
  std::vector<MachineInputEvent> events;
  input.set_listener([&events](const MachineInputEvent& e) { events.push_back(e); });
  MidiKeyFeed feed(c.repeats);
  std::vector<std::string> applied;
  for (const Step& step : c.steps) {
    switch (step.op) {
      case Step::Op::kQueue:
        feed.queue({KeyChange{step.code, step.down}});
        break;
      case Step::Op::kTyped:
        if (step.down) {
          input.press_key(step.code);
        } else {
          input.release_key(step.code);
        }
        // The feed is told separately, after the machine's own key has moved. It learns here that
        // another key has taken over the repeats.
        feed.typed(step.code, step.down);
        break;
      case Step::Op::kRead:
        // Reads until the text comes back empty, because a poll applies nothing while even one key
        // text waits.
        while (!machine.read_key().empty()) {
        }
        break;
      case Step::Op::kPoll: {
        // Typed keys and release_all_keys() go through the same input, so their events must be
        // cleared for the poll to be judged by its own.
        events.clear();
        // The return value must agree with what the listener saw: true if and only if a change
        // reached the input.
        const bool any = feed.apply(input, step.at_s);
        EXPECT_EQ(any, !events.empty()) << "poll at " << step.at_s;
        applied.push_back(events.empty() ? "-" : name_of(events.front()));
        EXPECT_LE(events.size(), 1u) << "poll at " << step.at_s;
        break;
      }
      case Step::Op::kReleaseAll:
        // The feed is not handed the input here, so the machine's keys need their own call below.
        feed.release_all();
        input.release_all_keys();
        break;
    }
  }
  return applied;
}

std::string code(const char* kind, std::uint8_t make_code) {
  return std::string(kind) + " " + std::to_string(make_code);
}

// In the first case poll(0) presses A, whose text then waits, so poll(0.01) gives "-". After the
// read, 0.02 releases A; a release makes no text, so 0.03 can press Q without another read. The
// last poll finds the queue empty.
const Case kCases[] = {
    {"ChangesGoOnePerPollPointEachOnceTheTextIsRead",
     Repeats::kByMachine,
     {queue(0, kA, true), queue(0, kA, false), queue(0, kQ, true), poll(0), poll(0.01), read(0.02),
      poll(0.02), poll(0.03), read(0.03), poll(0.03)},
     {code("press", kA), "-", code("release", kA), code("press", kQ), "-"}},
    {"AHeldKeyRepeatsAfterTheDelayThenAtTheInterval",
     Repeats::kByFeed,
     {queue(0, kA, true), poll(0), read(0), poll(kDelay_s - 0.01), poll(kDelay_s), read(kDelay_s),
      poll(kDelay_s + kInterval_s - 0.01), poll(kDelay_s + kInterval_s)},
     {code("press", kA), "-", code("repeat", kA), "-", code("repeat", kA)}},
    {"ARepeatDueWhileTextWaitsIsDroppedAndTheNextKeepsItsBeat",
     Repeats::kByFeed,
     {queue(0, kA, true), poll(0), read(0), poll(kDelay_s), poll(kDelay_s + kInterval_s + 0.001),
      read(kDelay_s + kInterval_s + 0.002), poll(kDelay_s + kInterval_s + 0.003),
      poll(kDelay_s + 2 * kInterval_s)},
     {code("press", kA), code("repeat", kA), "-", "-", code("repeat", kA)}},
    {"RepeatsMissedWhileTheHostWasAwayAreNotMadeUpFor",
     Repeats::kByFeed,
     {queue(0, kA, true), poll(0), read(0), poll(1.0), read(1.0), poll(1.0 + 0.5 * kInterval_s),
      poll(1.0 + kInterval_s)},
     {code("press", kA), code("repeat", kA), "-", code("repeat", kA)}},
    {"WithTheMachinesTypematicOnTheFeedMakesNoRepeats",
     Repeats::kByMachine,
     {queue(0, kA, true), poll(0), read(0), poll(kDelay_s + 0.01), poll(kDelay_s + kInterval_s)},
     {code("press", kA), "-", "-"}},
    {"ATypedKeyGoingDownTakesTheRepeats",
     Repeats::kByFeed,
     {queue(0, kA, true), poll(0), read(0), typed(0.2, kQ, true), read(0.2), poll(kDelay_s + 0.01)},
     {code("press", kA), "-"}},
    {"ATypedModifierLeavesTheRepeats",
     Repeats::kByFeed,
     {queue(0, kA, true), poll(0), read(0), typed(0.2, scan::kLeftShift, true),
      poll(kDelay_s + 0.01)},
     {code("press", kA), code("repeat", kA)}},
    {"TheRepeatingKeyGoingUpEndsItsRepeats",
     Repeats::kByFeed,
     {queue(0, kA, true), poll(0), read(0), queue(0.3, kA, false), poll(0.3),
      poll(kDelay_s + 0.01)},
     {code("press", kA), code("release", kA), "-"}},
    {"AReleaseOfAKeyReleasedMeanwhileIsPassedOver",
     Repeats::kByFeed,
     {queue(0, kA, true), poll(0), read(0), typed(0.1, kA, false), queue(0.2, kA, false),
      queue(0.2, kQ, true), poll(0.2), read(0.2), poll(kDelay_s + 0.2)},
     {code("press", kA), code("press", kQ), code("repeat", kQ)}},
    {"LettingGoForgetsWhatIsQueuedAndTheRepeat",
     Repeats::kByFeed,
     {queue(0, kA, true), queue(0, kQ, true), poll(0), read(0), release_all(0.1), poll(0.1),
      poll(kDelay_s + 0.01)},
     {code("press", kA), "-", "-"}},
};

class MidiKeyFeedCase : public ::testing::TestWithParam<Case> {};

// Where the host was away until 1.0, beats from 0.5 to about 0.96 have passed, yet poll(1.0) makes
// a single repeat and the poll half an interval later makes none.
TEST_P(MidiKeyFeedCase, AppliesWhatIsDueAtEachPollPoint) {
  EXPECT_EQ(run(GetParam()), GetParam().applied);
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiKeyFeedCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest needs these names to be unique and free of spaces and
                           // punctuation, so a new case must keep to that.
                           return std::string(info.param.name);
                         });

// The deadline a host's wait takes: the next repeat, moved on by a dropped one.
TEST(MidiKeyFeed, TheDeadlineIsTheNextRepeat) {
  testing::TestHost host;
  MachineOptions options;
  options.typematic = false;
  Machine machine(host, options);
  MidiKeyFeed feed(Repeats::kByFeed);
  // Before a key is pressed there is no repeat to wait for.
  EXPECT_EQ(feed.deadline_s(), MidiKeyFeed::kNever);
  feed.queue({KeyChange{kA, true}});
  // The deadlines below count from this press at 1.0, so the test stops here if it fails.
  ASSERT_TRUE(feed.apply(machine.input(), 1.0));
  EXPECT_DOUBLE_EQ(feed.deadline_s(), 1.0 + kDelay_s);
  EXPECT_FALSE(feed.apply(machine.input(), 1.0 + kDelay_s));  // the press's text waits
  // The dropped repeat was due at 1.0 + 0.5 = 1.5; the deadline moves on by one interval of 1 /
  // 10.9, to about 1.592. Left at 1.5, it would already have passed and a host would not wait at
  // all.
  EXPECT_DOUBLE_EQ(feed.deadline_s(), 1.0 + kDelay_s + kInterval_s);
}

}  // namespace
}  // namespace kavra
