// Feeds arbitrary music strings to the note player. A string the player rejects must end
// in the error report, never in a crash, a hang or an overfull queue.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/error_report.h"
#include "platform/note_player.h"
#include "platform/speaker.h"

namespace {
struct Rejected {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Building a generator tabulates its band-limited steps, which costs far more than a run;
  // one generator serves every run and starts each one stopped and empty.
  static kavra::Speaker speaker;
  speaker.stop();
  kavra::ErrorReport errors([](std::string_view) { throw Rejected{}; });
  kavra::NotePlayer player(speaker, errors);
  // Waiting lets the sample clock run on, as the sound card would.
  const kavra::NotePlayer::Wait wait = [] { speaker.advance(4800); };
  try {
    player.play(std::string_view(reinterpret_cast<const char*>(data), size), wait);
  } catch (const Rejected&) {
  }
  // The queue holds kQueueCapacity waiting entries besides the one sounding.
  if (speaker.entries_held() > kavra::Speaker::kQueueCapacity + 1) __builtin_trap();
  player.stop_sound();
  if (speaker.entries_held() != 0) __builtin_trap();
  return 0;
}
