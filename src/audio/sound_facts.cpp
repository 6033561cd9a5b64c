/*
 * Turns a SoundFacts into text: a list of lines for the sound check, or a single line for the end
 * of a run. Both go through the same small formatting helpers, so buffer sizes and times read
 * alike in each. Nothing here asks a device or server; a latency appears only if the caller has
 * already filled it in.
 */
#include "audio/sound_facts.h"

#include <cstdio>

namespace kavra {

namespace {

std::string milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

std::string buffer_text(const SoundFacts& facts) {
  // Without a rate there is no duration to give, and the division below would be by zero. With
  // one, 256 frames at 48000 Hz read "256 frames (5.33 ms)".
  if (facts.sample_rate_hz <= 0) return std::to_string(facts.buffer_frames) + " frames";
  return std::to_string(facts.buffer_frames) + " frames (" +
         milliseconds(1000.0 * facts.buffer_frames / facts.sample_rate_hz) + ")";
}

std::string latency_text(const SoundFacts& facts) {
  if (!facts.latency) return "not reported by the " + facts.driver + " driver";
  const ServerLatency& latency = *facts.latency;
  return milliseconds(latency.total_ms()) + " reported by the server (" + latency.buffer_name +
         " " + milliseconds(latency.buffer_ms) + " + " + latency.device_name + " " +
         milliseconds(latency.device_ms) + ")";
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "none";
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

std::string times(int count) {
  return count == 1 ? "once" : std::to_string(count) + " times";
}

}  // namespace

bool SoundFacts::worth_telling() const {
  // The disk and dummy drivers keep time with sleeps and feed no device that could run dry.
  const bool feeds_a_device = driver != "disk" && driver != "dummy";
  // A buffer smaller than asked for is not worth telling; only a larger one adds delay.
  return !sounding() || times_lost > 0 || buffer_frames > requested_frames ||
         (feeds_a_device && late_callbacks > 0);
}

std::vector<std::string> sound_check_lines(const SoundFacts& facts) {
  const bool asked = facts.buffer_asked_for();
  std::vector<std::string> lines = {
      "driver: " + facts.driver,
      "device: " + facts.device,
      "sample rate: " + std::to_string(facts.sample_rate_hz) + " Hz",
      "buffer: " + buffer_text(facts) +
          (asked && facts.buffer_frames != facts.requested_frames
               ? ", asked for " + std::to_string(facts.requested_frames)
               : ""),
      "latency: " + latency_text(facts),
  };
  // For JACK both the "asked for" remark and this line are left out, since the period was not
  // KAVRA's to request.
  if (asked) {
    lines.push_back("latency requests: set " + joined(facts.latency_requests_set) +
                    "; the user's own " + joined(facts.latency_requests_kept));
  }
  return lines;
}

std::string sound_summary(const SoundFacts& facts) {
  std::string line;
  // The present reason for silence outranks past losses: with losses counted but no reason left,
  // the device must have been opened again, which is what the next branch says.
  if (!facts.mute_reason.empty()) {
    line = facts.mute_reason;
  } else if (facts.times_lost > 0) {
    line = "sound: the sound card went away during play " + times(facts.times_lost) +
           " and came back";
  } else {
    line = "sound";
  }
  // When no stream ever opened, SoundCard leaves the driver empty and only the reason set, so
  // there are no device details to add.
  if (facts.driver.empty()) return line;
  line += "; " + facts.driver + ", " + facts.device + ", " + std::to_string(facts.sample_rate_hz) +
          " Hz, " + buffer_text(facts);
  if (facts.buffer_frames > facts.requested_frames) {
    line += " (asked for " + std::to_string(facts.requested_frames) + ")";
  }
  if (facts.latency) line += ", " + milliseconds(facts.latency->total_ms()) + " reported";
  if (facts.late_callbacks > 0) {
    line += ", " + std::to_string(facts.late_callbacks) + " late callbacks (drop-outs)";
  }
  return line;
}

}  // namespace kavra
