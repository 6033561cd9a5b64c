// What the terminal front-end writes: the bytes that show one key being marked and
// unmarked, the bytes of a full redraw, and how many frames a second the renderer can make.
// The real program runs on virtual time; after every pass that changed the screen, the
// terminal renderer turns it into bytes, as the terminal host does at its poll points.
// Prints markdown table rows: figure, measured, goal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/terminal/renderer.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "program/kavra/kavra.h"

namespace {

using kavra::terminal::ColourMode;
using kavra::terminal::Renderer;
using kavra::terminal::ScreenImage;

// A host on virtual time that renders every change of the screen and counts the bytes
// under the label of the input that caused it.
class RenderingHost : public kavra::Host {
 public:
  struct Action {
    double at_s;
    std::function<void(kavra::MachineInput&)> apply;
    int label;  // index of the counter the following frames count to; -1: none
  };

  explicit RenderingHost(ColourMode mode) : renderer_(mode) {}

  double now_s() override { return now_s_; }

  void wait(kavra::MachineInput& machine, double deadline_s) override {
    present(machine);
    apply_due(machine);
    double target = std::max(deadline_s, now_s_ + 1e-6);
    if (next_ < actions_.size()) target = std::min(target, std::max(actions_[next_].at_s, now_s_));
    now_s_ = target;
    apply_due(machine);
  }

  void report_error(std::string_view message) override {
    std::fprintf(stderr, "terminal_output_bench: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    std::exit(1);
  }

  void add(double at_s, int label, std::function<void(kavra::MachineInput&)> apply) {
    actions_.push_back({at_s, std::move(apply), label});
  }

  std::vector<long> bytes = std::vector<long>(256, 0);  // by label
  std::vector<ScreenImage> marked_and_unmarked;         // for the throughput run
  Renderer& renderer() { return renderer_; }

 private:
  void present(kavra::MachineInput& machine) {
    if (machine.screen().version() == version_) return;
    version_ = machine.screen().version();
    const ScreenImage image = ScreenImage::of(machine.screen());
    const std::string out = renderer_.frame(image, true);
    if (label_ >= 0) bytes[static_cast<std::size_t>(label_)] += static_cast<long>(out.size());
    if (label_ >= 0 && marked_and_unmarked.size() < 64) marked_and_unmarked.push_back(image);
  }

  void apply_due(kavra::MachineInput& machine) {
    while (next_ < actions_.size() && actions_[next_].at_s <= now_s_) {
      // What the previous input changed is shown before the next one applies.
      present(machine);
      label_ = actions_[next_].label;
      actions_[next_].apply(machine);
      ++next_;
    }
  }

  Renderer renderer_;
  double now_s_ = 0;
  std::vector<Action> actions_;
  std::size_t next_ = 0;
  int label_ = -1;
  std::uint64_t version_ = ~std::uint64_t{0};
};

struct KeyBytes {
  std::vector<long> mark;
  std::vector<long> unmark;
};

struct Run {
  KeyBytes natural;
  KeyBytes sharp;
  long full_redraw_bytes = 0;
  double frames_per_s_key_changes = 0;
  double frames_per_s_full_redraws = 0;
};

long median(std::vector<long> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}
long largest(const std::vector<long>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

Run measure(ColourMode mode) {
  RenderingHost host(mode);
  host.renderer().resize(25, 80);
  kavra::MachineOptions options;
  options.mouse_installed = false;
  kavra::Machine machine(host, options);

  // Past the welcome screen, then keys pressed and released one by one: naturals, then
  // sharps (Shift held). Labels: 2k marks and 2k + 1 unmarks of key k.
  std::vector<std::uint8_t> keys;
  for (char name : std::string("zxcvbnmasdfghjqwerty")) {
    keys.push_back(*kavra::make_code_for_key_name(std::string(1, name)));
  }
  double t = 0.1;
  host.add(t, -1, [](kavra::MachineInput& m) { m.press_key(kavra::scan::kSpace); });
  host.add(t + 0.05, -1, [](kavra::MachineInput& m) { m.release_key(kavra::scan::kSpace); });
  t = 2.0;
  int label = 0;
  for (int sharp = 0; sharp < 2; ++sharp) {
    if (sharp == 1) {
      host.add(t, -1, [](kavra::MachineInput& m) { m.press_key(kavra::scan::kLeftShift); });
      t += 0.3;
    }
    for (std::uint8_t key : keys) {
      host.add(t, label, [key](kavra::MachineInput& m) { m.press_key(key); });
      host.add(t + 0.3, label + 1, [key](kavra::MachineInput& m) { m.release_key(key); });
      t += 1.6;  // the note has timed out before the next key
      label += 2;
    }
  }
  host.add(t, -1, [](kavra::MachineInput& m) { m.release_key(kavra::scan::kLeftShift); });
  // The play screen with nothing marked, for the redraw; then F3 ends the run.
  Run run;
  host.add(t + 0.5, -1, [&run, &host](kavra::MachineInput& m) {
    host.renderer().invalidate();
    run.full_redraw_bytes =
        static_cast<long>(host.renderer().frame(ScreenImage::of(m.screen()), true).size());
  });
  host.add(t + 1.0, -1, [](kavra::MachineInput& m) { m.press_key(kavra::scan::kF1 + 2); });
  host.add(t + 1.1, -1, [](kavra::MachineInput& m) { m.release_key(kavra::scan::kF1 + 2); });

  kavra::KavraMain(machine);

  for (std::size_t k = 0; k < keys.size(); ++k) {
    run.natural.mark.push_back(host.bytes[2 * k]);
    run.natural.unmark.push_back(host.bytes[2 * k + 1]);
    run.sharp.mark.push_back(host.bytes[2 * (keys.size() + k)]);
    run.sharp.unmark.push_back(host.bytes[2 * (keys.size() + k) + 1]);
  }

  // Throughput: the renderer alone, alternating between pictures a key apart, then full
  // redraws of the play screen.
  const std::vector<ScreenImage>& images = host.marked_and_unmarked;
  Renderer renderer(mode);
  renderer.resize(25, 80);
  const auto time_frames = [&](bool redraw) {
    constexpr int kFrames = 20000;
    long sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      if (redraw) renderer.invalidate();
      sink += static_cast<long>(
          renderer.frame(images[static_cast<std::size_t>(i) % images.size()], true).size());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return sink > 0 ? kFrames / seconds : 0.0;
  };
  if (!images.empty()) {
    run.frames_per_s_key_changes = time_frames(false);
    run.frames_per_s_full_redraws = time_frames(true);
  }
  return run;
}

}  // namespace

int main() {
  for (const ColourMode mode : {ColourMode::k256, ColourMode::kTrueColour}) {
    const Run run = measure(mode);
    const char* name = mode == ColourMode::k256 ? "256 colours" : "truecolour";
    std::vector<long> natural_pairs;
    std::vector<long> sharp_pairs;
    for (std::size_t k = 0; k < run.natural.mark.size(); ++k) {
      natural_pairs.push_back(run.natural.mark[k] + run.natural.unmark[k]);
      sharp_pairs.push_back(run.sharp.mark[k] + run.sharp.unmark[k]);
    }
    std::printf(
        "| terminal bytes for a white key's mark + unmark, %s: median (largest) | %ld + "
        "%ld = %ld (%ld) | < 300 |\n",
        name, median(run.natural.mark), median(run.natural.unmark), median(natural_pairs),
        largest(natural_pairs));
    std::printf(
        "| terminal bytes for a black key's mark + unmark, %s: median (largest) | %ld + "
        "%ld = %ld (%ld) | < 300 |\n",
        name, median(run.sharp.mark), median(run.sharp.unmark), median(sharp_pairs),
        largest(sharp_pairs));
    std::printf("| terminal bytes for a full redraw of the play screen, %s | %ld | |\n", name,
                run.full_redraw_bytes);
    std::printf(
        "| terminal renderer, %s: frames per second, key changes / full redraws | %.0f "
        "/ %.0f | |\n",
        name, run.frames_per_s_key_changes, run.frames_per_s_full_redraws);
  }
  return 0;
}
