/*
 * Feeds a device float samples made from 16-bit input that is rendered on demand. With equal rates
 * convert() renders and scales directly; otherwise libsamplerate calls pull() whenever it needs
 * another block.
 */
#include "audio/rate_converter.h"

#include <samplerate.h>

#include <algorithm>

namespace kavra {

namespace {

constexpr std::size_t kSameRateBlockFrames = 512;
constexpr float kInt16Scale = 1.0f / 32768.0f;

}  // namespace

RateConverter::RateConverter(int output_rate_hz, Render render)
    : ratio_(static_cast<double>(output_rate_hz) / kInputRate_hz), render_(std::move(render)) {
  // Leaving `state_` null is what selects the direct path in convert().
  if (output_rate_hz == kInputRate_hz) {
    block_.resize(kSameRateBlockFrames);
    return;
  }
  block_.resize(kBlockFrames);
  block_float_.resize(kBlockFrames);
  int error = 0;
  // The converter keeps `this` for pull(), so the object must stay at its address.
  state_ = src_callback_new(&RateConverter::pull, SRC_SINC_FASTEST, 1, &error, this);
  if (state_ == nullptr || src_is_valid_ratio(ratio_) == 0) {
    ready_ = false;
    why_ = "no converter from " + std::to_string(kInputRate_hz) + " Hz to " +
           std::to_string(output_rate_hz) + " Hz (" +
           (error != 0 ? src_strerror(error) : "the rates are too far apart") + ")";
  }
}

RateConverter::~RateConverter() {
  if (state_ != nullptr) src_delete(state_);
}

void RateConverter::convert(float* out, std::size_t frames) {
  if (!ready_) {
    std::fill(out, out + frames, 0.0f);
    return;
  }
  if (state_ == nullptr) {
    // Requests larger than the block are split: 1200 frames go as 512, 512 and 176.
    while (frames > 0) {
      const std::size_t step = std::min(frames, block_.size());
      render_(block_.data(), step);
      for (std::size_t i = 0; i < step; ++i) out[i] = block_[i] * kInt16Scale;
      out += step;
      frames -= step;
    }
    return;
  }
  // A short read or an error leaves a remainder, which is filled with silence below.
  const long made = src_callback_read(state_, ratio_, static_cast<long>(frames), out);
  const std::size_t done = made > 0 ? static_cast<std::size_t>(made) : 0;
  std::fill(out + done, out + frames, 0.0f);
}

long RateConverter::pull(void* self, float** data) {
  auto& converter = *static_cast<RateConverter*>(self);
  converter.render_(converter.block_.data(), kBlockFrames);
  for (std::size_t i = 0; i < kBlockFrames; ++i) {
    converter.block_float_[i] = converter.block_[i] * kInt16Scale;
  }
  *data = converter.block_float_.data();
  // The block stays owned by the converter and is overwritten by the next pull.
  return static_cast<long>(kBlockFrames);
}

}  // namespace kavra
