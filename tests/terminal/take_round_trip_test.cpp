// A take recorded in a real terminal (tmux) and played again headless: the replay's notes
// and final screen are the live take's, the WAV file holds exactly what the sound card was
// fed, and the files' refusals leave the terminal as it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "support/take_file_readers.h"
#include "support/transcript_events.h"
#include "tmux_organ.h"

namespace kavra::testing {
namespace {

// One millisecond, as transcripts tell it: both times are rounded to the millisecond, so
// two within a millisecond may print a whole one apart (plus the double's last bit).
constexpr double kMillisecond_s = 0.001 + 1e-9;
// One millisecond between an exact time and one a transcript rounded to the millisecond.
constexpr double kPrintedMillisecond_s = 0.0015 + 1e-9;

// The organ in a tmux server of our own, with `arguments` on its command line and its sound
// written by SDL's disk driver to the folder's "disk.raw"; `first` is a shell command run
// in the folder before it starts.
class RecordingOrgan {
 public:
  explicit RecordingOrgan(const std::string& arguments, const std::string& first = ":") {
    write_file(folder_.file("tmux.conf"), "set -g status off\nset -g remain-on-exit on\n");
    write_file(folder_.file("run.sh"),
               "cd \"$(dirname \"$0\")\"\n"
               "stty -g > before\n" +
                   first +
                   "\n"
                   "sh -c 'echo $$ > pid; exec \"$@\"' sh \"$KAVRA\" " +
                   arguments +
                   "\n"
                   "code=$?\n"
                   "stty -g > after\n"
                   "echo $code > status\n"
                   "exec sleep 600\n");
    const std::string command = "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + file("disk.raw") +
                                " KAVRA_TRANSCRIPT=" + file("live") +
                                " KAVRA=" KAVRA_BINARY " sh " + file("run.sh");
    tmux("new-session -d -s organ -x 100 -y 30 '" + command + "'");
  }
  ~RecordingOrgan() { tmux("kill-server"); }

  std::string file(const std::string& name) const { return folder_.file(name); }
  std::string tmux(const std::string& arguments) const {
    return run_command("env -u TMUX tmux -S " + folder_.file("socket") + " -f " +
                       folder_.file("tmux.conf") + " " + arguments);
  }
  // Wrapped lines joined, so a long line (a temporary path in it) reads whole.
  std::string screen() const { return tmux("capture-pane -p -J -t organ"); }
  void keys(const std::string& keys) const { tmux("send-keys -t organ " + keys); }
  // A click with the left button on the screen's cell (row, column), the screen standing at
  // row 3, column 11 of the 100x30 terminal.
  void click(int row, int column) const {
    const std::string at = std::to_string(column + 10) + ";" + std::to_string(row + 2);
    auto report = [&](const std::string& code, char kind) {
      tmux("send-keys -t organ -l \"$(printf '\\033[<" + code + ";" + at + kind + "')\"");
    };
    report("35", 'M');
    report("0", 'M');
    pause(0.15);
    report("0", 'm');
  }
  bool ended() const { return !read_file(file("status")).empty(); }
  int status() const { return std::atoi(read_file(file("status")).c_str()); }
  bool settings_restored() const {
    return !read_file(file("before")).empty() &&
           read_file(file("before")) == read_file(file("after"));
  }
  pid_t pid() const { return static_cast<pid_t>(std::atoi(read_file(file("pid")).c_str())); }
  std::string live_transcript() const { return read_file(file("live")); }
  // From the welcome screen to play, then "z": whether its note sounded.
  bool plays_a_note() const {
    if (!eventually([&] { return contains(screen(), "Press any key to play."); })) return false;
    keys("a");
    if (!eventually([&] { return contains(screen(), "F3: Exit"); })) return false;
    keys("z");
    return eventually([&] { return contains(live_transcript(), "tone"); });
  }

 private:
  ScratchFolder folder_;
};

using Event = testing::TranscriptEvent;

std::vector<Event> named(const std::vector<Event>& events, const std::vector<std::string>& whats) {
  std::vector<Event> chosen;
  for (const Event& event : events) {
    if (std::find(whats.begin(), whats.end(), event.what) != whats.end()) chosen.push_back(event);
  }
  return chosen;
}

// The last screen dump of a transcript, without its header line.
std::vector<std::string> last_screen_of(const std::string& transcript) {
  std::vector<std::string> lines;
  std::istringstream in(transcript);
  std::string line;
  std::vector<std::string> dump;
  bool in_dump = false;
  while (std::getline(in, line)) {
    if (line.rfind("screen ", 0) == 0) {
      dump.clear();
      in_dump = true;
      continue;
    }
    if (!in_dump) continue;
    dump.push_back(line);
    if (line.rfind("palette", 0) == 0) {
      lines = dump;
      in_dump = false;
    }
  }
  return lines;
}

// Runs the real binary headless on `script_path` with `options`; its transcript.
std::string replay_take(const std::string& script_path, const std::string& options = "") {
  return run_command(
      std::string("'") + KAVRA_BINARY + "' --script '" + script_path + "' " + options, kPatience_s);
}

class TakeRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TakeRoundTrip, ATakeInTheTerminalReplaysWithItsNotesAndFinalScreen) {
  RecordingOrgan organ("--record take.kvs --wav take.wav --midi-file take.mid");
  ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "Press any key to play."); }))
      << organ.screen();
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "F3: Exit"); }));
  // A scale, one key held by the terminal's auto-repeats, a sharp with Shift, the space
  // bar's cut, a click on the green light (sustain off) and two notes without sustain.
  for (const char* key : {"z", "x", "c"}) {
    organ.keys(key);
    pause(0.25);
  }
  // As a keyboard repeats: the first repeat after half a second, then every 50 ms.
  organ.keys("v");
  pause(0.5);
  for (int repeat = 0; repeat < 10; ++repeat) {
    organ.keys("v");
    pause(0.05);
  }
  pause(0.3);
  organ.keys("B");
  pause(0.3);
  organ.keys("Space");
  pause(0.3);
  organ.click(13, 74);
  pause(0.3);
  organ.keys("n");
  pause(0.2);
  organ.keys("m");
  pause(1.5);
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  ASSERT_EQ(organ.status(), 0);
  EXPECT_TRUE(organ.settings_restored());

  const std::string live = organ.live_transcript();
  const std::string take = read_file(organ.file("take.kvs"));
  ASSERT_TRUE(contains(take, "autorepeat off")) << take;
  ASSERT_TRUE(contains(take, "repeat v")) << take;
  ASSERT_TRUE(contains(take, "press lshift")) << take;
  ASSERT_TRUE(contains(take, "down\n")) << take;
  // The replay dumps the screen the program left once the take has run out.
  write_file(organ.file("replay.kvs"), take + "screen\n");
  const std::string replay =
      replay_take(organ.file("replay.kvs"), "--wav '" + organ.file("again.wav") + "'");

  const auto live_events = testing::transcript_events(live);
  const auto replay_events = testing::transcript_events(replay);
  const auto live_plays = named(live_events, {"play"});
  const auto replay_plays = named(replay_events, {"play"});
  ASSERT_GE(live_plays.size(), 7u) << live;
  ASSERT_EQ(replay_plays.size(), live_plays.size()) << live << "\n-- replay:\n" << replay;
  for (std::size_t i = 0; i < live_plays.size(); ++i) {
    EXPECT_EQ(replay_plays[i].rest, live_plays[i].rest) << "note " << i;
    EXPECT_NEAR(replay_plays[i].seconds, live_plays[i].seconds, kMillisecond_s) << "note " << i;
  }
  // The speaker's starts and stops in the same order. The replay makes each at the moment
  // the program did, on virtual time; live, each is stamped when the sound card took the
  // buffer it is heard in, which is never before the program made it (the replay's time,
  // within the printed millisecond of each and the plays' millisecond above). How long
  // after is the card's latency, measured by the benchmarks. Every change here is the
  // program's own (a key, a release, the cut): the organ's notes outlast every hold.
  const auto live_speaker = named(live_events, {"tone", "silent"});
  const auto replay_speaker = named(replay_events, {"tone", "silent"});
  ASSERT_EQ(replay_speaker.size(), live_speaker.size()) << live << "\n-- replay:\n" << replay;
  for (std::size_t i = 0; i < live_speaker.size(); ++i) {
    EXPECT_EQ(replay_speaker[i].what + replay_speaker[i].rest,
              live_speaker[i].what + live_speaker[i].rest);
    EXPECT_GE(live_speaker[i].seconds, replay_speaker[i].seconds - 2 * kMillisecond_s)
        << "speaker change " << i << " was heard live before the program made it";
  }
  const auto live_screen = last_screen_of(live);
  ASSERT_EQ(live_screen.size(), 76u) << live;
  EXPECT_EQ(last_screen_of(replay), live_screen);

  // The live WAV holds exactly what the sound card was fed; SDL's disk driver may not have
  // written the last buffer or two when the device closed.
  const WavContents wav = read_wav(organ.file("take.wav"));
  ASSERT_EQ(wav.error, "");
  std::string why;
  EXPECT_TRUE(disk_capture_is_the_wav(read_file(organ.file("disk.raw")), wav.samples, 256, why))
      << why;

  // The live MIDI file has every note of the live transcript, within a millisecond.
  const MidiContents midi = read_midi_file(organ.file("take.mid"));
  ASSERT_EQ(midi.error, "");
  // A tone ends the one before it, if any, and starts a note; silence ends it.
  std::vector<std::pair<bool, double>> expected;  // {note on, seconds}
  bool sounding = false;
  for (const Event& change : live_speaker) {
    if (sounding) expected.emplace_back(false, change.seconds);
    sounding = change.what == "tone";
    if (sounding) expected.emplace_back(true, change.seconds);
  }
  ASSERT_EQ(midi.notes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(midi.notes[i].on, expected[i].first) << "MIDI event " << i;
    EXPECT_NEAR(midi.seconds(midi.notes[i].tick), expected[i].second, kPrintedMillisecond_s)
        << "MIDI event " << i;
  }

  // The replay's WAV has the live take's notes, each starting with the same samples. (Where
  // they start was compared above through the transcripts: SDL's disk driver takes samples
  // a few percent faster than real time, so the live WAV's own timeline drifts from the
  // clock the take was played on.)
  const WavContents again = read_wav(organ.file("again.wav"));
  ASSERT_EQ(again.error, "");
  auto onsets = [](const std::vector<std::int16_t>& samples) {
    std::vector<std::size_t> starts;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (samples[i] != 0 && quiet >= 480) starts.push_back(i);
      quiet = samples[i] == 0 ? quiet + 1 : 0;
    }
    return starts;
  };
  const auto live_onsets = onsets(wav.samples);
  const auto replay_onsets = onsets(again.samples);
  ASSERT_EQ(replay_onsets.size(), live_onsets.size());
  ASSERT_FALSE(live_onsets.empty());
  for (std::size_t i = 0; i < live_onsets.size(); ++i) {
    constexpr std::size_t kCompared = 2400;  // 50 ms
    ASSERT_LE(live_onsets[i] + kCompared, wav.samples.size());
    ASSERT_LE(replay_onsets[i] + kCompared, again.samples.size());
    EXPECT_TRUE(
        std::equal(wav.samples.begin() + static_cast<std::ptrdiff_t>(live_onsets[i]),
                   wav.samples.begin() + static_cast<std::ptrdiff_t>(live_onsets[i] + kCompared),
                   again.samples.begin() + static_cast<std::ptrdiff_t>(replay_onsets[i])))
        << "onset " << i << " sounds the same";
  }
}

// Keys typed while the organ was stopped (SIGSTOP) reach it together when it continues: the
// take holds them as the machine took them, and its replay plays what the live organ played,
// every note heard as live, and ends on the same screen.
TEST_F(TakeRoundTrip, ATakeStoppedAndContinuedReplaysTheBurstAsPlayed) {
  RecordingOrgan organ("--record take.kvs");
  ASSERT_TRUE(organ.plays_a_note());
  ASSERT_GT(organ.pid(), 0);
  ASSERT_EQ(::kill(organ.pid(), SIGSTOP), 0);
  for (const char* key : {"x", "c", "v", "b", "n", "m", "x", "c", "v", "b"}) organ.keys(key);
  pause(0.5);
  ASSERT_EQ(::kill(organ.pid(), SIGCONT), 0);
  ASSERT_TRUE(eventually([&] {
    return named(testing::transcript_events(organ.live_transcript()), {"play"}).size() >= 11;
  })) << organ.live_transcript();
  pause(0.3);
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  ASSERT_EQ(organ.status(), 0);

  const std::string live = organ.live_transcript();
  const std::string take = read_file(organ.file("take.kvs"));
  write_file(organ.file("replay.kvs"), take + "screen\n");
  const std::string replay = replay_take(organ.file("replay.kvs"));
  const auto live_events = testing::transcript_events(live);
  const auto replay_events = testing::transcript_events(replay);
  const auto live_plays = named(live_events, {"play"});
  const auto replay_plays = named(replay_events, {"play"});
  ASSERT_EQ(replay_plays.size(), live_plays.size()) << live << "\n-- replay:\n" << replay;
  for (std::size_t i = 0; i < live_plays.size(); ++i) {
    EXPECT_EQ(replay_plays[i].rest, live_plays[i].rest) << "note " << i;
    EXPECT_NEAR(replay_plays[i].seconds, live_plays[i].seconds, kMillisecond_s) << "note " << i;
  }
  std::string live_heard;
  std::string replay_heard;
  for (const Event& change : named(live_events, {"tone", "silent"})) {
    live_heard += change.what + " " + change.rest + "\n";
  }
  for (const Event& change : named(replay_events, {"tone", "silent"})) {
    replay_heard += change.what + " " + change.rest + "\n";
  }
  EXPECT_EQ(replay_heard, live_heard) << "the replay's speaker heard what the live one did\n"
                                      << take;
  const auto live_screen = last_screen_of(live);
  ASSERT_EQ(live_screen.size(), 76u) << live;
  EXPECT_EQ(last_screen_of(replay), live_screen);
}

TEST_F(TakeRoundTrip, ATakeCutBySigkillReplaysEveryKeyPressed) {
  RecordingOrgan organ("--record take.kvs");
  ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "Press any key to play."); }));
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "F3: Exit"); }));
  for (const char* key : {"z", "x", "c"}) {
    organ.keys(key);
    pause(0.25);
  }
  ASSERT_TRUE(eventually([&] { return contains(organ.live_transcript(), "o0e\""); }));
  ASSERT_GT(organ.pid(), 0);
  ASSERT_EQ(::kill(organ.pid(), SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));

  const std::string take = read_file(organ.file("take.kvs"));
  const std::size_t last_press = take.rfind("press c\n");
  ASSERT_NE(last_press, std::string::npos) << take;
  EXPECT_EQ(take.compare(last_press + 8, 5, "wait "), 0) << "the held key's time: " << take;
  const auto live_plays = named(testing::transcript_events(organ.live_transcript()), {"play"});
  ASSERT_EQ(live_plays.size(), 3u);
  // The take was cut with no end written, so its replay runs out while the organ plays; up
  // to there it plays every note as it was played live, the last key's too.
  const auto replay_events = testing::transcript_events(replay_take(organ.file("take.kvs")));
  ASSERT_FALSE(replay_events.empty());
  EXPECT_EQ(replay_events.back().what, "end") << "the take ran out while the organ played";
  const auto replay_plays = named(replay_events, {"play"});
  ASSERT_EQ(replay_plays.size(), live_plays.size());
  for (std::size_t i = 0; i < live_plays.size(); ++i) {
    EXPECT_EQ(replay_plays[i].rest, live_plays[i].rest);
    EXPECT_NEAR(replay_plays[i].seconds, live_plays[i].seconds, kMillisecond_s);
  }
}

TEST_F(TakeRoundTrip, ATakeEndedBySigtermLeavesEveryFileWhole) {
  RecordingOrgan organ("--record take.kvs --wav take.wav --midi-file take.mid");
  ASSERT_TRUE(organ.plays_a_note());
  ASSERT_GT(organ.pid(), 0);
  ASSERT_EQ(::kill(organ.pid(), SIGTERM), 0);
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 128 + SIGTERM);
  EXPECT_TRUE(organ.settings_restored());

  const std::string take = read_file(organ.file("take.kvs"));
  const std::size_t last_press = take.rfind("press z\n");
  ASSERT_NE(last_press, std::string::npos) << take;
  EXPECT_EQ(take.compare(last_press + 8, 5, "wait "), 0) << "a last wait to the end: " << take;
  EXPECT_EQ(read_wav(organ.file("take.wav")).error, "");
  const MidiContents midi = read_midi_file(organ.file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_EQ(midi.notes.size(), 2u) << "the note sounding at the end is ended";
  EXPECT_TRUE(midi.notes[0].on);
  EXPECT_FALSE(midi.notes[1].on);
}

// Without a sound card the take is rendered on the clock that then runs the speaker: the
// WAV file holds the note where the MIDI file has it, silence around it, and lasts the run.
TEST_F(TakeRoundTrip, ATakeWithoutASoundCardHoldsWhatWasPlayed) {
  TmuxOrgan organ(25, 80, "SDL_AUDIODRIVER=nosuchdriver", "--wav take.wav --midi-file take.mid");
  ASSERT_TRUE(eventually([&] { return organ.shows_anywhere("Press any key to play."); }));
  organ.keys("a");
  ASSERT_TRUE(eventually([&] { return organ.shows_anywhere("F3: Exit"); }));
  organ.keys("z");
  ASSERT_TRUE(eventually([&] { return contains(organ.transcript(), "tone"); }));
  ASSERT_TRUE(eventually([&] { return contains(organ.transcript(), " silent"); }));
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  EXPECT_EQ(organ.status(), 0);
  EXPECT_TRUE(organ.shows_anywhere("kavra: no sound")) << "the end line says the card was missing";

  const MidiContents midi = read_midi_file(organ.file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_GE(midi.notes.size(), 2u) << "the note played is in the MIDI file";
  ASSERT_TRUE(midi.notes[0].on);
  ASSERT_FALSE(midi.notes[1].on);
  const double on_s = midi.seconds(midi.notes[0].tick);
  const double off_s = midi.seconds(midi.notes[1].tick);
  const WavContents wav = read_wav(organ.file("take.wav"));
  ASSERT_EQ(wav.error, "");
  const double wav_s = static_cast<double>(wav.samples.size()) / 48000;
  ASSERT_GT(wav_s, off_s) << "the WAV file lasts as long as the run";
  auto loudest = [&](double from_s, double to_s) {
    int peak = 0;
    const auto first = static_cast<std::size_t>(std::max(0.0, from_s) * 48000);
    const auto last = std::min(wav.samples.size(), static_cast<std::size_t>(to_s * 48000));
    for (std::size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(int{wav.samples[i]}));
    return peak;
  };
  // The note begins in the WAV file where the MIDI file has it, within the unheard clock's
  // step: both keep the take's clock, however late the clock started.
  const auto first_sound = std::find_if(wav.samples.begin(), wav.samples.end(),
                                        [](std::int16_t sample) { return sample != 0; });
  ASSERT_NE(first_sound, wav.samples.end());
  EXPECT_NEAR(static_cast<double>(first_sound - wav.samples.begin()) / 48000, on_s, 0.003)
      << "silence before the note, and the note where the MIDI file has it";
  // The speaker's ramps take a few milliseconds at each end of the note.
  EXPECT_GT(loudest(on_s + 0.02, off_s - 0.02), 1000) << "the note sounds in the WAV file";
  EXPECT_EQ(loudest(off_s + 0.02, std::min(wav_s, off_s + 0.2)), 0) << "silence after it";
}

// Stopped and continued between two notes, the sound card's clock stands still while the
// take's runs on: the WAV file holds silence for the stop, as the MIDI file and the script
// hold its time.
TEST_F(TakeRoundTrip, AStoppedTakesWavFileKeepsTheStopBetweenItsNotes) {
  RecordingOrgan organ("--wav take.wav --midi-file take.mid");
  ASSERT_TRUE(organ.plays_a_note());
  ASSERT_TRUE(eventually([&] { return contains(organ.live_transcript(), " silent"); }));
  ASSERT_GT(organ.pid(), 0);
  ASSERT_EQ(::kill(organ.pid(), SIGSTOP), 0);
  pause(1.0);  // the stop itself: the time the WAV file must keep
  ASSERT_EQ(::kill(organ.pid(), SIGCONT), 0);
  organ.keys("x");
  ASSERT_TRUE(eventually([&] {
    return named(testing::transcript_events(organ.live_transcript()), {"silent"}).size() >= 2;
  }));
  organ.keys("F3");
  ASSERT_TRUE(eventually([&] { return organ.ended(); }));
  ASSERT_EQ(organ.status(), 0);

  const WavContents wav = read_wav(organ.file("take.wav"));
  ASSERT_EQ(wav.error, "");
  const MidiContents midi = read_midi_file(organ.file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_EQ(midi.notes.size(), 4u);
  // The silence between the two notes, in the WAV file and in the MIDI file, which has each
  // change when the card took its buffer. SDL's disk driver is no steady clock (it can run a
  // few per cent slow), so the two are held to the stop, not to the sample.
  std::vector<double> edges_s;  // where the WAV file's sound starts and ends, in turn
  bool sounding = false;
  for (std::size_t i = 0; i < wav.samples.size(); ++i) {
    const bool quiet_for_10ms = std::all_of(
        wav.samples.begin() + static_cast<std::ptrdiff_t>(i),
        wav.samples.begin() + static_cast<std::ptrdiff_t>(std::min(i + 480, wav.samples.size())),
        [](std::int16_t sample) { return sample == 0; });
    if (sounding == quiet_for_10ms) {
      edges_s.push_back(static_cast<double>(i) / 48000);
      sounding = !sounding;
    }
  }
  ASSERT_EQ(edges_s.size(), 4u) << "two notes in the WAV file";
  const double midi_pause_s = midi.seconds(midi.notes[2].tick) - midi.seconds(midi.notes[1].tick);
  ASSERT_GT(midi_pause_s, 1.0) << "the stop lies between the notes";
  EXPECT_NEAR(edges_s[2] - edges_s[1], midi_pause_s, 0.1) << "the WAV file keeps the stop";
}

TEST_F(TakeRoundTrip, AFileThatCannotBeWrittenIsAClearErrorBeforePlayAndTheTerminalIsKept) {
  struct Case {
    std::string arguments;
    std::string says;
    std::string left_out = "";  // a file the refused run must not leave behind
  };
  const Case cases[] = {
      {"--record no/such/folder.kvs",
       "kavra: cannot write no/such/folder.kvs: No such file or directory"},
      {"--record /dev/full", "kavra: cannot write /dev/full: No space left on device"},
      {"--wav /dev/full", "kavra: cannot write /dev/full: No space left on device"},
      {"--midi-file /", "kavra: cannot write /: Is a directory"},
      {"--record old.kvs", "kavra: old.kvs exists (give --force to overwrite it)"},
      {"--record new.kvs --wav no/such/folder.wav",
       "kavra: cannot write no/such/folder.wav: No such file or directory", "new.kvs"},
      {"--record new.kvs --midi-file /dev/full",
       "kavra: cannot write /dev/full: No space left on device", "new.kvs"},
      {"--record same --wav ./same",
       "kavra: --record same and --wav ./same are one file: give each a file of its own", "same"},
      // The files the terminal run writes besides: the screen and the test's transcript.
      {"--record /dev/stdout",
       "kavra: --record /dev/stdout is the terminal kavra plays in: give it a file of its own"},
      {"--record new.kvs --midi-file live",
       "kavra: --midi-file live is the file KAVRA_TRANSCRIPT names: give it a file of its own",
       "new.kvs"},
      {"--record new.kvs --wav /dev/tty",
       "kavra: cannot write /dev/tty: --wav needs a file it can seek in, not a terminal",
       "new.kvs"},
  };
  for (const Case& c : cases) {
    RecordingOrgan organ(c.arguments);
    write_file(organ.file("old.kvs"), "an earlier take\n");
    ASSERT_TRUE(eventually([&] { return organ.ended(); })) << c.arguments;
    EXPECT_EQ(organ.status(), 2) << c.arguments;
    EXPECT_TRUE(organ.settings_restored()) << c.arguments;
    EXPECT_TRUE(contains(organ.screen(), c.says)) << c.arguments << ":\n" << organ.screen();
    EXPECT_FALSE(contains(organ.screen(), "Welcome")) << "play never started";
    EXPECT_EQ(read_file(organ.file("old.kvs")), "an earlier take\n");
    if (!c.left_out.empty()) {
      EXPECT_FALSE(std::filesystem::exists(organ.file(c.left_out))) << c.arguments;
    }
  }
}

// A take written into a pipe nobody reads yet: the organ says on the shell's screen that it
// waits for a reader. Ctrl+C ends the wait as a signal ends play, by the signal, with the
// terminal as it was; a reader that comes starts play, and reads the take as it is played.
TEST_F(TakeRoundTrip, ARecordIntoAPipeWithoutAReaderSaysItWaitsAndCtrlCEndsIt) {
  const std::string waits = "kavra: --record pipe waits for a reader (Ctrl+C ends it)";
  {
    // The shell that starts it outlives Ctrl+C, to tell how it ended.
    RecordingOrgan organ("--record pipe --wav take.wav", "mkfifo pipe; trap : INT");
    ASSERT_TRUE(eventually([&] { return contains(organ.screen(), waits); })) << organ.screen();
    EXPECT_FALSE(organ.ended());
    organ.keys("C-c");
    ASSERT_TRUE(eventually([&] { return organ.ended(); })) << organ.screen();
    EXPECT_EQ(organ.status(), 128 + SIGINT);
    EXPECT_TRUE(organ.settings_restored());
    EXPECT_FALSE(contains(organ.screen(), "Welcome")) << "play never started";
    EXPECT_FALSE(std::filesystem::exists(organ.file("take.wav"))) << "no file is left behind";
  }
  {
    RecordingOrgan organ("--record pipe", "mkfifo pipe");
    ASSERT_TRUE(eventually([&] { return contains(organ.screen(), waits); })) << organ.screen();
    ChildProcess::Options reader;
    reader.arguments = {"cat", organ.file("pipe")};
    reader.stdout_path = organ.file("read");
    const ChildProcess cat(reader);
    ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "Press any key to play."); }));
    organ.keys("a");
    ASSERT_TRUE(eventually([&] { return contains(organ.screen(), "F3: Exit"); }));
    organ.keys("F3");
    ASSERT_TRUE(eventually([&] { return organ.ended(); }));
    EXPECT_EQ(organ.status(), 0);
    ASSERT_TRUE(eventually([&] { return contains(read_file(organ.file("read")), "press a"); }));
    EXPECT_EQ(read_file(organ.file("read")).rfind("# A take recorded by kavra", 0), 0u);
  }
}

// The test's transcript (KAVRA_TRANSCRIPT) into a pipe nobody reads: refused at start in
// one line, not waited for with no screen.
TEST_F(TakeRoundTrip, ATranscriptIntoAPipeWithoutAReaderIsRefusedAtStart) {
  RecordingOrgan organ("", "mkfifo live");
  ASSERT_TRUE(eventually([&] { return organ.ended(); })) << organ.screen();
  EXPECT_EQ(organ.status(), 2);
  EXPECT_TRUE(organ.settings_restored());
  EXPECT_TRUE(contains(organ.screen(),
                       "kavra: cannot write " + organ.file("live") + ": No such device or address"))
      << organ.screen();
}

}  // namespace
}  // namespace kavra::testing
