#pragma once

#include <cstdio>

#include "audio/sound_card_settings.h"

namespace kavra {

// kavra --sound-check: opens the sound as play would with `settings`, plays a short o2a tone with
// its ramps and writes to `out` one line each for the driver, the device, the sample rate, the
// buffer and the latency the server reports for the stream. Returns 0; without sound writes why to
// `errors` and returns 1.
int run_sound_check(std::FILE* out, std::FILE* errors, const SoundCardSettings& settings);

}  // namespace kavra
