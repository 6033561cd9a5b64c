#include "platform/note_player.h"
namespace kavra {
NotePlayer::NotePlayer(ToneGenerator& tones, const ErrorReport& errors) : tones_(tones), errors_(errors) {}
void NotePlayer::play(std::string_view, const Wait&) {}
void NotePlayer::stop_sound() {}
std::uint16_t NotePlayer::divisor_for(int, int) { return 0; }
std::uint32_t NotePlayer::counts_for(int, int) { return 0; }
}  // namespace kavra
