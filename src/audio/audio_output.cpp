#include "audio/audio_output.h"
namespace kavra {
struct AudioOutput::Device {};
AudioOutput::AudioOutput(ToneGenerator&) : problem_("sound is not built yet") {}
AudioOutput::~AudioOutput() = default;
bool AudioOutput::playing() const { return false; }
const std::string& AudioOutput::problem() const { return problem_; }
int AudioOutput::buffer_frames() const { return 0; }
}  // namespace kavra
