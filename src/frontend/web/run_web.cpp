// The web front-end: KAVRA on a web page, started by the page (page.js) each time play
// begins.

#include <emscripten.h>
#include <fcntl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/transcript.h"
#include "frontend/web/embedded_fonts.h"
#include "frontend/web/key_codes.h"
#include "frontend/web/web_host.h"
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
EM_JS(void, page_speaker, (double context_frame, int divisor),
      { Module.kavraPage.speaker(context_frame, divisor); });
EM_JS(void, page_screen_dump, (const char* text),
      { Module.kavraPage.screenDump(UTF8ToString(text)); });
EM_JS(void, page_error, (const char* text), { Module.kavraPage.error(UTF8ToString(text)); });

// NOLINTEND(readability-identifier-naming)
// Files of a test run, in the page's memory file system, for the test to read.
constexpr const char* kTestTranscriptPath = "/transcript.txt";
constexpr const char* kTestScriptPath = "/take.txt";

// The speaker's changes, on to the audio worklet that renders them on the audio context's
// clock (-1 for silence).
class WorkletSpeaker : public SpeakerListener {
 public:
  explicit WorkletSpeaker(const WebHost& host) : host_(host) {}
  void speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) override {
    page_speaker(static_cast<double>(host_.context_frame(frame)), divisor ? *divisor : -1);
  }

 private:
  const WebHost& host_;
};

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
  void exit(double now_s, const TextScreen& screen) {
    // A last wait, so the replay sees the program end too.
    if (script_) script_->finish(now_s);
    transcript_.exit(now_s);
    transcript_.screen(now_s, screen);
    transcript_.flush();
  }

 private:
  std::FILE* file_;
  Transcript transcript_;
  SpeakerAtHostTime speaker_;
  std::unique_ptr<TakeRecorder> script_;
};

int run_web_page(bool test) {
  for (const KeyCode& key : key_codes()) {
    page_key_code(key.code.data(), static_cast<int>(key.code.size()), key.make_code);
  }
  const window::Cp437Glyphs glyphs = glyphs_from_embedded_fonts();
  WebHost host(glyphs);
  MachineOptions options;
  options.start_seconds_since_midnight = page_seconds_since_midnight();
  // The browser repeats held keys itself, and says which key events are repeats.
  options.typematic = false;
  Machine machine(host, options);
  std::unique_ptr<TestRecord> record;
  if (test)
    record = std::make_unique<TestRecord>(host, machine, options.start_seconds_since_midnight);
  WorkletSpeaker worklet(host);
  SpeakerFanOut speaker;
  speaker.add(&worklet);
  if (record) speaker.add(&record->speaker());
  const SpeakerListening listening(machine.tones(), speaker);
  int status = 0;
  try {
    KavraMain(machine);
    host.present_now(machine.input());
  } catch (const EndOfPlay& end) {
    if (!end.message.empty()) page_error(end.message.c_str());
    status = end.status;
  }
  // Whatever still sounds stops with its ramp.
  machine.tones().stop();
  host.advance_sound(machine.tones());
  if (record) record->exit(host.now_s(), machine.screen());
  return status;
}

}  // namespace
}  // namespace kavra::web

// Runs one play from the welcome screen to the end; the page calls it again to play again.
// `test` keeps the transcript and the input script for a test to read.
extern "C" EMSCRIPTEN_KEEPALIVE int kavra_play(int test) {
  return kavra::web::run_web_page(test != 0);
}
