// How fast the headless front-end runs the program on virtual time: virtual seconds per
// wall-clock second, for a minute of play with a held key and for a minute of idling.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "frontend/replay/run_script.h"
#include "frontend/replay/script.h"

namespace {

// Dismisses the welcome screen, runs `middle` for a minute of play, then ends with F3.
std::string minute_of_play(const std::string& middle) {
  return "press space\nrelease space\nwait 0.2\n" + middle +
         "wait 60\npress f3\nrelease f3\nwait 5\n";
}

void run_script_repeatedly(benchmark::State& state, const std::string& text) {
  const kavra::ScriptParse parsed = kavra::parse_script(text);
  if (!parsed.ok()) {
    state.SkipWithError("the benchmark's script does not parse");
    return;
  }
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state)
    kavra::run_script(parsed.script, kavra::ScriptRunOptions{}, sink);
  std::fclose(sink);
  state.counters["virtual_s_per_wall_s"] = benchmark::Counter(
      parsed.script.end_s() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HeadlessMinuteHoldingAKey(benchmark::State& state) {
  run_script_repeatedly(state, minute_of_play("press z\n"));
}
BENCHMARK(BM_HeadlessMinuteHoldingAKey)->Unit(benchmark::kMillisecond);

void BM_HeadlessMinuteIdle(benchmark::State& state) {
  run_script_repeatedly(state, minute_of_play(""));
}
BENCHMARK(BM_HeadlessMinuteIdle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
