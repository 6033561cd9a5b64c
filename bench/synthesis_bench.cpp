// The cost and the latency of sound synthesis: what the sound card's callback pays for each
// second of audio, and how soon a requested note (or a stop) is heard.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/error_report.h"
#include "platform/note_player.h"
#include "platform/speaker.h"

namespace {

using kavra::ErrorReport;
using kavra::NotePlayer;
using kavra::Speaker;

constexpr std::size_t kBufferFrames = 256;  // the default device buffer
constexpr double kFramesPerMs = Speaker::kSampleRate_hz / 1000.0;

double milliseconds(std::size_t frames) {
  return static_cast<double>(frames) / kFramesPerMs;
}

ErrorReport aborting_errors() {
  return ErrorReport([](std::string_view) { std::abort(); });
}

// One second of a steady tone, rendered in device-sized buffers. Argument: the divisor.
void BM_SynthesisPerSecondOfAudio(benchmark::State& state) {
  const auto divisor = static_cast<std::uint16_t>(state.range(0));
  Speaker speaker;
  std::vector<std::int16_t> buffer(kBufferFrames);
  for (auto _ : state) {
    state.PauseTiming();
    speaker.stop();
    speaker.try_enqueue({true, 4500, divisor});
    speaker.render(buffer.data(), buffer.size());  // past the start ramp's first buffer
    state.ResumeTiming();
    for (std::size_t frames = 0; frames < Speaker::kSampleRate_hz; frames += kBufferFrames) {
      speaker.render(buffer.data(), buffer.size());
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  // Seconds of audio made per second of processor time.
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesisPerSecondOfAudio)
    ->Arg(150)     // o6b, 7902 Hz: the most edges a second
    ->Arg(537)     // o5c#, the organ's top sharp
    ->Arg(17292);  // o0c#, the organ's lowest sharp

// Index of the first sample that is not silent, or the buffer's size.
std::size_t first_heard(const std::vector<std::int16_t>& buffer) {
  return static_cast<std::size_t>(
      std::find_if(buffer.begin(), buffer.end(), [](std::int16_t s) { return s != 0; }) -
      buffer.begin());
}

// A note requested just after a callback returned: the frames until its first sound in
// the stream, and with the buffer the device plays before it. Also the same for a stop.
void BM_SynthesisLatency(benchmark::State& state) {
  Speaker speaker;
  const ErrorReport errors = aborting_errors();
  NotePlayer player(speaker, errors);
  std::vector<std::int16_t> buffer(kBufferFrames);
  std::size_t note_frames = 0;
  std::size_t stop_frames = 0;
  for (auto _ : state) {
    speaker.render(buffer.data(), buffer.size());  // the callback that just returned
    player.play("mbmlt32l1o5c#", {});
    speaker.render(buffer.data(), buffer.size());  // the next one
    note_frames = first_heard(buffer);
    speaker.render(buffer.data(), buffer.size());
    player.stop_sound();
    std::vector<std::int16_t> after;
    for (int i = 0; i < 2; ++i) {
      speaker.render(buffer.data(), buffer.size());
      after.insert(after.end(), buffer.begin(), buffer.end());
    }
    const auto last_heard =
        std::find_if(after.rbegin(), after.rend(), [](std::int16_t s) { return s != 0; });
    stop_frames = static_cast<std::size_t>(after.rend() - last_heard);
    benchmark::DoNotOptimize(after.data());
  }
  state.counters["note_to_sound_ms"] = milliseconds(note_frames);
  state.counters["note_to_sound_with_buffer_ms"] = milliseconds(note_frames + kBufferFrames);
  state.counters["stop_to_silence_ms"] = milliseconds(stop_frames);
  state.counters["stop_to_silence_with_buffer_ms"] = milliseconds(stop_frames + kBufferFrames);
}
BENCHMARK(BM_SynthesisLatency);

}  // namespace

BENCHMARK_MAIN();
