// The web front-end: KAVRA on a web page, started by the page (page.js) each time play
// begins.

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/live_run.h"
#include "frontend/transcript.h"
#include "frontend/web/embedded_fonts.h"
#include "frontend/web/key_codes.h"
#include "frontend/web/take_sound.h"
#include "frontend/web/web_host.h"
#include "frontend/web/worklet_sound.h"
#include "frontend/picture/cp437_glyphs.h"
#include "frontend/picture/psf_font.h"
#include "platform/machine.h"
#include "platform/speaker_fan_out.h"
#include "program/kavra/kavra.h"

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
// The Record control (page/takes.js): whether the take is wanted, and the take's files.
EM_JS(int, page_take_wanted, (), { return Module.kavraExtras.takeWanted() ? 1 : 0; });
EM_JS(void, page_take_made,
      (const char* problems, const char* script, const char* wav, const char* midi), {
        Module.kavraExtras.takeMade(
            UTF8ToString(problems), [UTF8ToString(script), UTF8ToString(wav), UTF8ToString(midi)],
            function(path) { return FS.readFile(path); });
      });
// NOLINTEND(readability-identifier-naming)

// Files of a test run, in the page's memory file system, for the test to read.
constexpr const char* kTestTranscriptPath = "/transcript.txt";
// A take's files there: the script of every play's input (which the tests read too), and
// the sound made from it when the Record control asks for the take.
constexpr const char* kTakeScriptPath = "/take.txt";
constexpr const char* kTakeWavPath = "/take.wav";
constexpr const char* kTakeMidiPath = "/take.mid";

Cp437Glyphs glyphs_from_embedded_fonts() {
  std::vector<PsfFont> fonts;
  for (const EmbeddedFont& font : embedded_fonts()) {
    std::string error;
    if (auto parsed = PsfFont::parse(font.bytes, error))
      fonts.push_back(std::move(*parsed));
  }
  return Cp437Glyphs::from_fonts(fonts);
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

// What a test of the page reads back besides the take's script of its input: the
// transcript of the run (music strings, the speaker, the last screen) and the screen dump
// of every frame drawn.
class TestRecord {
 public:
  TestRecord(WebHost& host, Machine& machine)
      : file_(std::fopen(kTestTranscriptPath, "w")),
        transcript_(file_),
        at_host_time_(host, transcript_) {
    machine.set_music_listener([this, &host, &machine](std::string_view music) {
      // The speaker's changes made so far come first (a stop just before), as headless.
      // They are told at the frame the speaker has reached, without running its clock on:
      // a stop told a few frames before the tone queued next would be a gap the sound of
      // the same input on virtual time does not have.
      host.tell_sound_changes(machine.speaker());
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

  SpeakerListener& speaker_listener() { return at_host_time_; }
  // The program returned: its exit and the screen it left.
  void program_returned(double now_s, const TextScreen& screen) {
    transcript_.exit(now_s);
    transcript_.screen(now_s, screen);
    transcript_.flush();
  }

 private:
  std::FILE* file_;
  Transcript transcript_;
  SpeakerAtHostTime at_host_time_;
};

// The page's devices around the live run: the canvas, keys and pointer of WebHost, which
// plays the input of the sound's Web MIDI; with `test`, the record a test reads back.
class WebDevices : public LiveDevices {
 public:
  // `host` and `sound` must outlive this.
  WebDevices(WebHost& host, const WorkletSound& sound, bool test)
      : host_(host), sound_(sound), test_(test) {}

  // MIDI is open by now: its input plays keys in the host's waits.
  bool open(std::string& /*error*/) override {
    WebHost::tell_page_numbers();
    host_.set_midi(sound_.midi());
    for (const KeyCode& key : key_codes()) {
      page_key_code(key.code.data(), static_cast<int>(key.code.size()), key.make_code);
    }
    return true;
  }
  Host& host() override { return host_; }
  // The browser repeats held keys itself, and says which key events are repeats.
  bool machine_repeats_keys() const override { return false; }
  // Each wake of the page costs the browser a timer and an unwind and rewind of the
  // program's stack: a welcome screen waiting for a key sleeps until one comes.
  bool sleep_through_unwatched_ticks() const override { return true; }
  void listen(Machine& machine, SpeakerFanOut& listeners) override {
    if (!test_) return;
    record_ = std::make_unique<TestRecord>(host_, machine);
    listeners.add(&record_->speaker_listener());
  }
  bool enter(std::string& /*error*/) override { return true; }
  void show_mute_reason(std::string_view mute_reason) override {
    page_note(("The organ is mute: " + std::string(mute_reason) + ".").c_str());
  }
  void program_returned(Machine& machine) override {
    host_.present_now(machine.input());
    if (record_) record_->program_returned(host_.now_s(), machine.screen());
  }
  // The sound has stopped and its MIDI stream ended: MIDI input plays no more.
  void leave_after_sound() override { host_.set_midi(nullptr); }

 private:
  WebHost& host_;
  const WorkletSound& sound_;
  bool test_;
  std::unique_ptr<TestRecord> record_;
};

int run_web_page(bool test) {
  const Cp437Glyphs glyphs = glyphs_from_embedded_fonts();
  WebHost host(glyphs);
  WorkletSound sound(host);
  WebDevices devices(host, sound, test);
  RunOptions options;
  // The page's Web MIDI ports, which its MIDI controls choose, with the defaults.
  options.midi.enabled = true;
  // The take's script of the page's input, for the Record control and for the tests.
  options.record_path = kTakeScriptPath;
  options.force = true;
  const int status = run_live(options, devices, sound, KavraMain);
  if (page_take_wanted() != 0) {
    std::string problems;
    for (const std::string& problem :
         render_take_sound(kTakeScriptPath, kTakeWavPath, kTakeMidiPath)) {
      problems += problem + "\n";
    }
    page_take_made(problems.c_str(), kTakeScriptPath, kTakeWavPath, kTakeMidiPath);
  }
  return status;
}

}  // namespace
}  // namespace kavra::web

// Runs one play from the welcome screen to the end; the page calls it again to play again.
// `test` keeps the transcript and the input script for a test to read.
extern "C" EMSCRIPTEN_KEEPALIVE int kavra_play(int test) {
  return kavra::web::run_web_page(test != 0);
}
