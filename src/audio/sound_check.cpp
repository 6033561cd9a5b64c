#include "audio/sound_check.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "audio/sound_card.h"
#include "audio/sound_chatter.h"
#include "platform/error_report.h"
#include "platform/message.h"
#include "platform/note_player.h"
#include "platform/speaker.h"

namespace kavra {

namespace {

constexpr const char* kCheckTone = "mbt120l8o2a";  // an eighth at tempo 120: a quarter second
constexpr auto kLongestCheck = std::chrono::seconds(5);

}  // namespace

int run_sound_check(std::FILE* out, std::FILE* errors, const SoundCardSettings& settings) {
  Speaker speaker;
  const ErrorReport report([](std::string_view message) {
    throw std::logic_error("the sound check's tone was refused: " + std::string(message));
  });
  NotePlayer player(speaker, report);
  // The sound libraries' own lines go to their file, which the line of a failure names.
  SoundChatterCatcher catcher;
  SoundCard card(speaker, settings);
  const std::string note = keep_library_lines("checking the sound", catcher.caught());
  if (!card.playing()) {
    print_message(errors, with_library_note(card.mute_reason(), note));
    return 1;
  }
  player.play(kCheckTone, [] {});
  // The device's clock plays the tone out; a server may take a moment to start taking
  // samples, so the wait is long but bounded.
  const auto give_up = std::chrono::steady_clock::now() + kLongestCheck;
  while (speaker.entries_held() > 0 && card.playing() &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  card.play_out();
  // Asked while the stream is still open, so the server can tell of it.
  const SoundFacts facts = card.facts_with_server_latency();
  if (!card.playing()) {
    print_message(errors, with_library_note(sound_summary(facts), note));
    return 1;
  }
  for (const std::string& line : sound_check_lines(facts)) std::fprintf(out, "%s\n", line.c_str());
  if (facts.driver == "jack") {
    std::fprintf(out,
                 "note: JACK's period is the server's own; start jackd with -p to change it\n");
  }
  return 0;
}

}  // namespace kavra
