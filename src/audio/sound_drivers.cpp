/*
 * Looks up in a constant table how a sound driver is opened, whether its device comes back and how
 * its latency is learnt, by name without regard to case.
 */
#include "audio/sound_drivers.h"

#include <strings.h>

#include <array>
#include <string>

#include "audio/pipewire_stream_latency.h"
#include "audio/pulse_stream_latency.h"

namespace kavra {

namespace {

using Opens = SoundDriver::Opens;
using Latency = SoundDriver::Latency;

constexpr std::array kDrivers = {
    SoundDriver{"jack", Opens::kOwnJackClient, true, Latency::kFromStream, nullptr},
    SoundDriver{"pulseaudio", Opens::kSdl, true, Latency::kAskServer, &pulse_stream_latency},
    SoundDriver{"pipewire", Opens::kSdl, true, Latency::kAskServer, &pipewire_stream_latency},
    // A file, or nothing at all: there is no device to come back.
    SoundDriver{"disk", Opens::kSdl, false, Latency::kNotReported, nullptr},
    SoundDriver{"dummy", Opens::kSdl, false, Latency::kNotReported, nullptr},
    SoundDriver{"", Opens::kSdl, true, Latency::kNotReported, nullptr},
};

}  // namespace

const SoundDriver& sound_driver(std::string_view name) {
  const std::string text(name);
  for (const SoundDriver& driver : kDrivers) {
    if (!driver.name.empty() && strcasecmp(std::string(driver.name).c_str(), text.c_str()) == 0) {
      return driver;
    }
  }
  // Unknown and empty names end here, so the catch-all row must stay last in kDrivers. The table
  // has static storage, so a caller may keep the row's address, as SoundCard does.
  return kDrivers.back();
}

}  // namespace kavra
