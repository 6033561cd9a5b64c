// --wav and --midi-file from a script: the files' formats checked by independent readers,
// their contents against the transcript of the same run, and the files' refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "audio/signal_analysis.h"
#include "headless/headless_run.h"
#include "support/take_file_readers.h"

namespace kavra::testing {
namespace {

constexpr double kFramesPerSecond = 48000.0;
// One millisecond between an exact time and one the transcript rounded to the millisecond.
constexpr double kPrintedMillisecond_s = 0.0015 + 1e-9;

// Leaves the welcome screen, then plays o2a for a short tap (it sounds about a second),
// then o0c, o5c and o5c#, each a second and a half apart, and ends with F3.
const std::string kFourNotes =
    "press space\nrelease space\nwait 0.2\n"
    "press y\nwait 0.1\nrelease y\nwait 1.5\n"
    "press z\nrelease z\nwait 1.5\n"
    "press f2\nrelease f2\nwait 1.5\n"
    "press lshift\npress f2\nrelease f2\nrelease lshift\nwait 1.5\n"
    "press f3\nrelease f3\nwait 3\n";
constexpr double kFourNotesEnd_s = 0.2 + 1.6 + 1.5 + 1.5 + 1.5 + 3;

// A scratch folder for the files of one test.
class TakeExport : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "kavra_take_XXXXXX";
    ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string file(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

struct Tone {
  double start_s;
  double end_s;
  int divisor;
};

// The tones of a transcript, each from its "tone" line to the next "tone" or "silent".
std::vector<Tone> tones_of(const std::vector<TranscriptEvent>& events) {
  std::vector<Tone> tones;
  for (const TranscriptEvent& event : events) {
    if (!tones.empty() && tones.back().end_s < 0 &&
        (event.what == "tone" || event.what == "silent")) {
      tones.back().end_s = event.seconds;
    }
    if (event.what == "tone") tones.push_back({event.seconds, -1, std::stoi(event.rest)});
  }
  return tones;
}

TEST_F(TakeExport, TheWavHoldsTheWholeRunAndItsTonesWhereTheTranscriptHasThem) {
  const HeadlessRun run = run_kavra_script(kFourNotes, "--wav '" + file("take.wav") + "'");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  const WavContents wav = read_wav(file("take.wav"));
  ASSERT_EQ(wav.error, "");
  EXPECT_FALSE(wav.rf64) << "a take under 4 GiB is a plain WAV file";
  EXPECT_EQ(wav.samples.size(),
            static_cast<std::size_t>(std::lround(kFourNotesEnd_s * kFramesPerSecond)))
      << "from the start to the end of the script, silence included";

  const std::vector<Tone> tones = tones_of(events_of(run.lines));
  ASSERT_EQ(tones.size(), 4u);
  // Sound exactly within each tone (its stop ramp lasting a few milliseconds), silence
  // between tones.
  auto loudest = [&](double from_s, double to_s) {
    int most = 0;
    for (auto i = static_cast<std::size_t>(from_s * kFramesPerSecond);
         i < static_cast<std::size_t>(to_s * kFramesPerSecond) && i < wav.samples.size(); ++i) {
      most = std::max(most, std::abs(static_cast<int>(wav.samples[i])));
    }
    return most;
  };
  EXPECT_EQ(loudest(0, tones[0].start_s - 0.001), 0);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_GT(loudest(tones[i].start_s, tones[i].start_s + 0.002), 1000) << "tone " << i;
    EXPECT_GT(loudest(tones[i].end_s - 0.01, tones[i].end_s), 1000) << "tone " << i;
    const double next_s = i + 1 < tones.size() ? tones[i + 1].start_s : kFourNotesEnd_s;
    EXPECT_EQ(loudest(tones[i].end_s + 0.005, next_s - 0.001), 0) << "after tone " << i;
  }
}

TEST_F(TakeExport, AnO2aHasItsFundamentalAtTheTimersRateOverItsDivisor) {
  const HeadlessRun run = run_kavra_script(kFourNotes, "--wav '" + file("take.wav") + "'");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  const std::vector<Tone> tones = tones_of(events_of(run.lines));
  ASSERT_FALSE(tones.empty());
  ASSERT_EQ(tones[0].divisor, 2711);
  const WavContents wav = read_wav(file("take.wav"));
  ASSERT_EQ(wav.error, "");
  // The steady part of the tone, its ramps left out.
  const auto from = static_cast<std::size_t>((tones[0].start_s + 0.01) * kFramesPerSecond);
  const auto to = static_cast<std::size_t>((tones[0].end_s - 0.01) * kFramesPerSecond);
  ASSERT_LT(to, wav.samples.size());
  const double measured_hz =
      zero_crossing_frequency_hz(std::span(wav.samples).subspan(from, to - from));
  EXPECT_NEAR(measured_hz, 1193180.0 / 2711, 0.1);
}

TEST_F(TakeExport, TheMidiFileHasEveryNoteOfTheTranscriptWithinAMillisecond) {
  const HeadlessRun run = run_kavra_script(kFourNotes, "--midi-file '" + file("take.mid") + "'");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  const MidiContents midi = read_midi_file(file("take.mid"));
  ASSERT_EQ(midi.error, "");
  EXPECT_EQ(midi.format, 0);
  EXPECT_EQ(midi.tracks, 1);
  EXPECT_EQ(midi.ticks_per_quarter, 480);
  EXPECT_EQ(midi.tempo_us_per_quarter, 500'000) << "tempo 120";

  const std::vector<Tone> tones = tones_of(events_of(run.lines));
  ASSERT_EQ(midi.notes.size(), 2 * tones.size());
  // o2a is note 69; the organ's lowest and highest notes, o0c and o5c#, are 36 and 97.
  const int expected_notes[] = {69, 36, 96, 97};
  for (std::size_t i = 0; i < tones.size() && i < std::size(expected_notes); ++i) {
    const MidiNoteEvent& on = midi.notes[2 * i];
    const MidiNoteEvent& off = midi.notes[2 * i + 1];
    EXPECT_TRUE(on.on);
    EXPECT_FALSE(off.on);
    EXPECT_EQ(on.note, expected_notes[i]);
    EXPECT_EQ(off.note, expected_notes[i]);
    EXPECT_EQ(on.velocity, 96);
    EXPECT_EQ(on.channel, 0);
    EXPECT_NEAR(midi.seconds(on.tick), tones[i].start_s, kPrintedMillisecond_s) << "note " << i;
    EXPECT_NEAR(midi.seconds(off.tick), tones[i].end_s, kPrintedMillisecond_s) << "note " << i;
  }
}

TEST_F(TakeExport, ANoteStillSoundingWhenTheScriptRunsOutEndsThereInBothFiles) {
  // The script ends while o2a sounds and the program still runs ("end").
  const std::string script = "press space\nrelease space\nwait 0.2\npress y\nwait 0.5\n";
  const HeadlessRun run = run_kavra_script(
      script, "--wav '" + file("take.wav") + "' --midi-file '" + file("take.mid") + "'");
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), "0.700 end");
  const WavContents wav = read_wav(file("take.wav"));
  ASSERT_EQ(wav.error, "");
  EXPECT_EQ(wav.samples.size(), static_cast<std::size_t>(0.7 * kFramesPerSecond));
  const MidiContents midi = read_midi_file(file("take.mid"));
  ASSERT_EQ(midi.error, "");
  ASSERT_EQ(midi.notes.size(), 2u);
  EXPECT_NEAR(midi.seconds(midi.notes[1].tick), 0.7, 0.00053) << "the nearest tick";
}

TEST_F(TakeExport, AFileThatCannotBeWrittenIsAClearErrorAndNothingRuns) {
  {
    std::FILE* existing = std::fopen(file("old.wav").c_str(), "w");
    ASSERT_NE(existing, nullptr);
    std::fputs("an earlier take", existing);
    std::fclose(existing);
  }
  struct Case {
    std::string options;
    std::string says;
  };
  const Case cases[] = {
      {"--wav '" + file("no/such/folder.wav") + "'",
       "kavra: cannot write " + file("no/such/folder.wav") + ": No such file or directory"},
      {"--midi-file '" + file("no/such/folder.mid") + "'",
       "kavra: cannot write " + file("no/such/folder.mid") + ": No such file or directory"},
      {"--wav /dev/full", "kavra: cannot write /dev/full: No space left on device"},
      {"--midi-file /dev/full", "kavra: cannot write /dev/full: No space left on device"},
      {"--wav '" + file("old.wav") + "'",
       "kavra: " + file("old.wav") + " exists (give --force to overwrite it)"},
      {"--wav", "kavra: --wav needs a file name"},
  };
  for (const Case& c : cases) {
    const HeadlessRun run = run_kavra_script(kFourNotes, c.options);
    EXPECT_EQ(run.exit_status, 2) << c.options;
    EXPECT_EQ(run.error_output, c.says + "\n") << c.options;
    EXPECT_TRUE(run.lines.empty()) << c.options << ": nothing may run";
  }
  EXPECT_EQ(read_binary_file(file("old.wav")), "an earlier take");

  const HeadlessRun forced =
      run_kavra_script(kFourNotes, "--force --wav '" + file("old.wav") + "'");
  EXPECT_EQ(forced.exit_status, 0) << forced.error_output;
  EXPECT_EQ(read_wav(file("old.wav")).error, "") << "--force overwrites it";
}

TEST_F(TakeExport, ARefusedRunLeavesNoFileAndNoOutputMayNameAnotherOrTheScript) {
  const std::string script = file("take.kvs");
  {
    std::FILE* out = std::fopen(script.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(kFourNotes.c_str(), out);
    std::fclose(out);
  }
  struct Case {
    std::string options;
    std::string says;
  };
  const Case cases[] = {
      // The WAV file is made before the MIDI file is found impossible, then removed.
      {"--wav '" + file("new.wav") + "' --midi-file '" + file("no/such/x.mid") + "'",
       "kavra: cannot write " + file("no/such/x.mid") + ": No such file or directory"},
      // The MIDI file is made before the WAV file's header is found impossible.
      {"--midi-file '" + file("new.mid") + "' --wav /dev/full",
       "kavra: cannot write /dev/full: No space left on device"},
      {"--wav '" + file("same") + "' --midi-file '" + file("same") + "'",
       "kavra: --wav " + file("same") + " and --midi-file " + file("same") +
           " are one file: give each a file of its own"},
      {"--force --wav '" + script + "'",
       "kavra: --wav " + script + " is the script being read: give it a file of its own"},
      {"--script - --force --wav '" + script + "' < '" + script + "'",
       "kavra: --wav " + script + " is the script being read: give it a file of its own"},
      {"--force --midi-file '" + folder_ + "/./take.kvs'",
       "kavra: --midi-file " + folder_ +
           "/./take.kvs is the script being read: give it a file of"
           " its own"},
  };
  for (const Case& c : cases) {
    // A case that reads the script from standard input gives its own --script.
    const std::string script_option =
        c.options.starts_with("--script") ? "" : "--script '" + script + "' ";
    const HeadlessRun run = run_kavra(script_option + c.options);
    EXPECT_EQ(run.exit_status, 2) << c.options;
    EXPECT_EQ(run.error_output, c.says + "\n") << c.options;
    EXPECT_TRUE(run.lines.empty()) << c.options << ": nothing may run";
    // The folder holds the script, as it was, and nothing else.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"take.kvs"}) << c.options;
    EXPECT_TRUE(read_binary_file(script) == kFourNotes) << c.options << ": the script is changed";
  }
}

// The transcript's standard output cannot hold a take's file too, whichever name it has,
// and a WAV or MIDI file, finished by writing back into its header, cannot go into a pipe:
// refused before a byte of either is written, with no file left behind.
TEST_F(TakeExport, AnOutputThatIsTheTranscriptsOrCannotSeekIsRefusedBeforeAnythingIsWritten) {
  const std::string script = write_temporary_file(kFourNotes, ".kvs");
  const std::string out = file("out");
  const std::string transcript_line = " is where the transcript goes: give it a file of its own";
  // Descriptor 3 a pipe to `cat`, standard output the file.
  const std::string pipe_on_3 = " 3>&1 > '" + out + "'";
  struct Case {
    std::string options;  // kavra's, after --script, and its redirections
    std::string then;     // where the shell sends kavra's standard output: "" or "| ..."
    std::string says;
  };
  const Case cases[] = {
      {"--force --wav /dev/stdout > '" + out + "'", "", "--wav /dev/stdout" + transcript_line},
      {"--force --midi-file '" + out + "' > '" + out + "'", "",
       "--midi-file " + out + transcript_line},
      {"--wav '" + file("new.wav") + "' --midi-file /dev/stdout", "| cat > '" + out + "'",
       "--midi-file /dev/stdout" + transcript_line},
      {"--midi-file /dev/fd/3" + pipe_on_3, "| cat > '" + file("piped") + "'",
       "cannot write /dev/fd/3: --midi-file needs a file it can seek in, not a pipe"},
      {"--midi-file '" + file("new.mid") + "' --wav /dev/fd/3" + pipe_on_3,
       "| cat > '" + file("piped") + "'",
       "cannot write /dev/fd/3: --wav needs a file it can seek in, not a pipe"},
  };
  for (const Case& c : cases) {
    std::fclose(std::fopen(out.c_str(), "w"));
    std::fclose(std::fopen(file("piped").c_str(), "w"));
    const std::string command = "{ '" KAVRA_BINARY "' --script '" + script + "' " + c.options +
                                " 2> '" + file("err") + "'; echo $? > '" + file("status") +
                                "'; } " + c.then;
    ASSERT_NE(std::system(command.c_str()), -1);
    EXPECT_EQ(read_binary_file(file("status")), "2\n") << c.options;
    EXPECT_EQ(read_binary_file(file("err")), "kavra: " + c.says + "\n") << c.options;
    EXPECT_EQ(read_binary_file(out), "") << c.options << ": nothing may be written";
    EXPECT_EQ(read_binary_file(file("piped")), "") << c.options << ": nothing may be written";
    EXPECT_FALSE(std::filesystem::exists(file("new.wav"))) << c.options;
    EXPECT_FALSE(std::filesystem::exists(file("new.mid"))) << c.options;
  }
  std::remove(script.c_str());
}

TEST_F(TakeExport, ADiskThatFillsDuringTheRunIsToldAtTheEndAndTheFileStaysWhole) {
  // A file size limit of 64 KiB stands in for a disk that fills: the run goes on to its
  // end, then says which file could not be written whole, with exit status 1.
  const std::string script_path = file("take.kvs");
  std::FILE* script = std::fopen(script_path.c_str(), "w");
  ASSERT_NE(script, nullptr);
  std::fputs(kFourNotes.c_str(), script);
  std::fclose(script);
  const std::string command =
      "sh -c 'ulimit -f 64; trap \"\" XFSZ; exec \"$0\" \"$@\"' '" KAVRA_BINARY "' --script '" +
      script_path + "' --wav '" + file("take.wav") + "' --midi-file '" + file("take.mid") +
      "' > '" + file("out") + "' 2> '" + file("err") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_binary_file(file("err")),
            "kavra: cannot write " + file("take.wav") + ": File too large\n");
  EXPECT_NE(read_binary_file(file("out")).find(" exit\n"), std::string::npos) << "the run went on";
  const WavContents wav = read_wav(file("take.wav"));
  EXPECT_EQ(wav.error, "") << "what was written is a whole WAV file";
  EXPECT_GT(wav.samples.size(), 0u);
  EXPECT_EQ(read_midi_file(file("take.mid")).error, "") << "the small MIDI file is written whole";
}

}  // namespace
}  // namespace kavra::testing
