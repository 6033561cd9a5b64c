/*
 * Implements the generator without sound: each entry is accepted and dropped, and the counts stay
 * at zero however many frames are rendered or advanced.
 */
#include "platform/tone_generator.h"
namespace kavra {
// Defined ahead of the destructor because delete needs the complete type.
struct ToneGenerator::State {};
ToneGenerator::ToneGenerator() : state_(new State) {}
ToneGenerator::~ToneGenerator() { delete state_; }
bool ToneGenerator::try_enqueue(const Entry&) { return true; }
void ToneGenerator::stop() {}
std::size_t ToneGenerator::tones_waiting() const { return 0; }
std::uint32_t ToneGenerator::counts_remaining() const { return 0; }
std::size_t ToneGenerator::entries_held() const { return 0; }
void ToneGenerator::render(std::int16_t*, std::size_t) {}
void ToneGenerator::advance(std::size_t) {}
std::uint64_t ToneGenerator::frames_rendered() const { return 0; }
void ToneGenerator::set_listener(SpeakerListener*) {}
}  // namespace kavra
