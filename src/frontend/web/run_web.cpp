// The web front-end: KAVRA on a web page, started by the page (page.js) each time play
// begins.

#include <emscripten.h>
#include <fcntl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/live_run.h"
#include "frontend/transcript.h"
#include "frontend/web/embedded_fonts.h"
#include "frontend/web/key_codes.h"
#include "frontend/web/web_host.h"
#include "frontend/web/worklet_sound.h"
#include "frontend/window/cp437_glyphs.h"
#include "frontend/window/psf_font.h"
#include "platform/end_of_play.h"
#include "platform/machine.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"
#include "take/output_file.h"
#include "take/take_recorder.h"

namespace kavra::web {
namespace {

// emscripten's EM_JS macros name the functions they define in their own way.
// NOLINTBEGIN(readability-identifier-naming)
EM_JS(double, page_seconds_since_midnight, (), {
  const now = new Date();
  return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() +
         now.getMilliseconds() / 1000;
});
EM_JS(void, page_key_code, (const char* code, int length, int make_code),
      { Module.kavraPage.keyCode(UTF8ToString(code, length), make_code); });
EM_JS(void, page_screen_dump, (const char* text),
      { Module.kavraPage.screenDump(UTF8ToString(text)); });
EM_JS(void, page_note, (const char* text), { Module.kavraPage.note(UTF8ToString(text)); });
// NOLINTEND(readability-identifier-naming)

// Files of a test run, in the page's memory file system, for the test to read.
constexpr const char* kTestTranscriptPath = "/transcript.txt";
constexpr const char* kTestScriptPath = "/take.txt";

window::Cp437Glyphs glyphs_from_embedded_fonts() {
  std::vector<window::PsfFont> fonts;
  for (const EmbeddedFont& font : embedded_fonts()) {
    std::string error;
    if (auto parsed = window::PsfFont::parse(font.bytes, error))
      fonts.push_back(std::move(*parsed));
  }
  return window::Cp437Glyphs::from_fonts(fonts);
}

// The speaker's changes in a transcript at the host's time when the organ tells them, the
// time the program's pacing is judged by (the samples follow on the audio context's clock).
class SpeakerAtHostTime : public SpeakerListener {
 public:
  SpeakerAtHostTime(WebHost& host, Transcript& transcript) : host_(host), transcript_(transcript) {}
  void speaker_changed(std::uint64_t, std::optional<std::uint16_t> divisor) override {
    if (divisor) {
      transcript_.tone(host_.now_s(), *divisor);
    } else {
      transcript_.silent(host_.now_s());
    }
  }

 private:
  WebHost& host_;
  Transcript& transcript_;
};

// What a test of the page reads back: the transcript of the run (music strings, the
// speaker, the last screen) and its input as a script for `kavra --script`.
class TestRecord {
 public:
  TestRecord(WebHost& host, Machine& machine, double start_seconds_since_midnight)
      : file_(std::fopen(kTestTranscriptPath, "w")),
        transcript_(file_),
        speaker_(host, transcript_) {
    std::string error;
    const int fd = ::open(kTestScriptPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    script_ = TakeRecorder::create(std::make_unique<OutputFile>(kTestScriptPath, fd),
                                   {start_seconds_since_midnight, false}, error);
    machine.input().set_listener([this](const MachineInputEvent& input) {
      if (script_) script_->input_applied(input);
    });
    machine.set_music_listener([this, &host, &machine](std::string_view music) {
      // The speaker's changes up to now come first (a stop just before), as headless.
      host.advance_sound(machine.tones());
      transcript_.play(host.now_s(), music);
      transcript_.flush();
    });
    host.set_frame_listener([this, &host](const TextScreen& shown) {
      transcript_.flush();
      std::string text;
      for (const std::string& line : screen_dump_lines(host.now_s(), shown)) text += line + "\n";
      page_screen_dump(text.c_str());
    });
  }
  ~TestRecord() { std::fclose(file_); }
  TestRecord(const TestRecord&) = delete;
  TestRecord& operator=(const TestRecord&) = delete;

  SpeakerListener& speaker() { return speaker_; }
  // The program returned: its exit and the screen it left.
  void program_returned(double now_s, const TextScreen& screen) {
    transcript_.exit(now_s);
    transcript_.screen(now_s, screen);
    transcript_.flush();
  }
  // Play is over: a last wait, so the replay sees the program end too.
  void finish(double now_s) {
    if (script_) script_->finish(now_s);
    transcript_.flush();
  }

 private:
  std::FILE* file_;
  Transcript transcript_;
  SpeakerAtHostTime speaker_;
  std::unique_ptr<TakeRecorder> script_;
};

// The page's devices around the live run: the canvas, keys and pointer of WebHost; with
// `test`, the record a test reads back.
class WebDevices : public LiveDevices {
 public:
  WebDevices(const window::Cp437Glyphs& glyphs, bool test, double start_seconds_since_midnight)
      : host_(glyphs), test_(test), start_seconds_since_midnight_(start_seconds_since_midnight) {}

  WebHost& web_host() { return host_; }

  bool open(std::string& /*error*/) override {
    for (const KeyCode& key : key_codes()) {
      page_key_code(key.code.data(), static_cast<int>(key.code.size()), key.make_code);
    }
    return true;
  }
  Host& host() override { return host_; }
  // The browser repeats held keys itself, and says which key events are repeats.
  bool machine_repeats_keys() const override { return false; }
  void listen(Machine& machine, SpeakerFanOut& speaker) override {
    if (!test_) return;
    record_ = std::make_unique<TestRecord>(host_, machine, start_seconds_since_midnight_);
    speaker.add(&record_->speaker());
  }
  bool enter(std::string& /*error*/) override { return true; }
  void show_no_sound(std::string_view problem) override {
    page_note(("The organ is mute: " + std::string(problem) + ".").c_str());
  }
  void program_returned(Machine& machine) override {
    host_.present_now(machine.input());
    if (record_) record_->program_returned(host_.now_s(), machine.screen());
  }
  void leave_after_sound() override {
    if (record_) record_->finish(host_.now_s());
  }

 private:
  WebHost host_;
  bool test_;
  double start_seconds_since_midnight_;
  std::unique_ptr<TestRecord> record_;
};

// The live run's sequence (run_live, frontend/live_run.h) as far as a page has its parts:
// the devices opened, the machine built, the devices' listeners and the sound hung on its
// speaker, the devices entered, the mute shown, the program run until it returns or
// EndOfPlay unwinds it, then the devices and the sound left in their order. A page has no
// take files (their WAV writer is libsndfile's), no signals and no standard error, so the
// end's message goes to the page's line.
int run_page(LiveDevices& devices, LiveSound& sound, double start_seconds_since_midnight,
             const Program& program) {
  std::string error;
  if (!sound.open_midi(MidiOptions{}, error) || !devices.open(error)) {
    page_note(error.c_str());
    return 2;
  }
  MachineOptions options;
  options.start_seconds_since_midnight = start_seconds_since_midnight;
  options.typematic = devices.machine_repeats_keys();
  std::optional<EndOfPlay> ended;
  {
    Machine machine(devices.host(), options);
    SpeakerFanOut speaker;
    devices.listen(machine, speaker);
    sound.start(machine.tones(), speaker, true, nullptr);
    // However play ends: the devices, then the sound with its ramp, then the devices' last.
    struct Leaving {
      LiveDevices& devices;
      LiveSound& sound;
      ~Leaving() {
        devices.leave_before_sound();
        sound.leave();
        devices.leave_after_sound();
      }
    } const leaving{devices, sound};
    if (!devices.enter(error)) {
      page_note(error.c_str());
      return 1;
    }
    if (const std::optional<std::string> mute = sound.mute_reason()) devices.show_no_sound(*mute);
    try {
      program(machine);
      devices.program_returned(machine);
    } catch (const EndOfPlay& end) {
      ended = end;
    }
  }
  if (ended && !ended->message.empty()) page_note(ended->message.c_str());
  return ended ? ended->status : 0;
}

int run_web_page(bool test) {
  const window::Cp437Glyphs glyphs = glyphs_from_embedded_fonts();
  const double start_seconds_since_midnight = page_seconds_since_midnight();
  WebDevices devices(glyphs, test, start_seconds_since_midnight);
  WorkletSound sound(devices.web_host());
  return run_page(devices, sound, start_seconds_since_midnight, KavraMain);
}

}  // namespace
}  // namespace kavra::web

// Runs one play from the welcome screen to the end; the page calls it again to play again.
// `test` keeps the transcript and the input script for a test to read.
extern "C" EMSCRIPTEN_KEEPALIVE int kavra_play(int test) {
  return kavra::web::run_web_page(test != 0);
}
