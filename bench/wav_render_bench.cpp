// How fast --wav renders a script on virtual time: virtual seconds of sound written per
// wall-clock second, for ten minutes of play (a note every half second, written to a WAV
// file in the temporary folder), beside the same run without the file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "frontend/replay/run_script.h"
#include "frontend/replay/script.h"
#include "take/output_files.h"
#include "take/take_files.h"

namespace {

// Ten minutes of a scale, a key pressed and released every half second, then F3.
std::string ten_minutes_of_play() {
  const char* keys[] = {"z", "x", "c", "v", "b", "n", "m", "a", "s", "d", "f", "g"};
  std::string script = "press space\nrelease space\nwait 0.2\n";
  for (int i = 0; i < 1200; ++i) {
    const std::string key = keys[i % 12];
    script += "press " + key + "\nwait 0.1\nrelease " + key + "\nwait 0.4\n";
  }
  return script + "press f3\nrelease f3\nwait 3\n";
}

void run(benchmark::State& state, bool with_wav) {
  const kavra::ScriptParse parsed = kavra::parse_script(ten_minutes_of_play());
  if (!parsed.ok()) {
    state.SkipWithError("the benchmark's script does not parse");
    return;
  }
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kavra_wav_render_bench_" + std::to_string(::getpid()) + ".wav"))
                               .string();
  std::FILE* transcript = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::unique_ptr<kavra::TakeFiles> take;
    if (with_wav) {
      std::string error;
      const std::unique_ptr<kavra::OutputFiles> outputs =
          kavra::OutputFiles::open({{"--wav", path}}, {}, true, error);
      if (outputs != nullptr) {
        take = kavra::TakeFiles::create(
            outputs->take("--wav"), nullptr,
            [](std::uint64_t frame) { return static_cast<double>(frame) / 48000; },
            kavra::TakeFiles::Writer::kAtOnce, error);
      }
      if (take == nullptr) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
    kavra::run_script(parsed.script, kavra::ScriptRunOptions{}, transcript,
                                take.get());
  }
  std::fclose(transcript);
  std::remove(path.c_str());
  state.counters["virtual_s_per_wall_s"] = benchmark::Counter(
      parsed.script.end_s() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WavOfTenMinutes(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_WavOfTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TenMinutesWithoutWav(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_TenMinutesWithoutWav)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
