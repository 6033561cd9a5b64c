#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace kavra {

// Turns the speaker's 48000 Hz signed 16-bit samples into the float samples a
// device takes at its own rate, pulling input only as the output needs it. At the same
// rate each sample is scaled into [-1, 1); at another rate libsamplerate's fastest sinc
// converter keeps the pitch, at a delay of about twenty input samples (0.4 ms). Everything
// is allocated up front: convert() may run on a real-time thread.
class RateConverter {
 public:
  // Renders `frames` input samples into `out`.
  using Render = std::function<void(std::int16_t* out, std::size_t frames)>;

  static constexpr int kInputRate_hz = 48000;

  // Converts to `output_rate_hz`, pulling from `render`; check ready() before use.
  RateConverter(int output_rate_hz, Render render);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Whether the converter could be made; why() says why not.
  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  // Whether the rates differ, so samples go through the sinc converter.
  bool resamples() const { return state_ != nullptr; }

  // Fills `out` with `frames` output samples; silence for whatever cannot be made.
  void convert(float* out, std::size_t frames);

 private:
  // libsamplerate's input callback: one short block of fresh input.
  static long pull(void* self, float** data);

  static constexpr std::size_t kBlockFrames = 16;  // small, so input is made just in time

  double ratio_ = 1.0;  // output rate over input rate
  Render render_;
  SRC_STATE* state_ = nullptr;
  bool ready_ = true;
  std::string why_;
  std::vector<std::int16_t> block_;
  std::vector<float> block_float_;
};

}  // namespace kavra
