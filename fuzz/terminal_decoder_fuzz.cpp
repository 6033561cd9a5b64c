// Feeds arbitrary terminal input to the input decoder, split into reads at places the input
// itself chooses and with time passing between them. The decoder must never crash, hang or
// hold on to more than one unfinished sequence, and every event it makes must be in range.
// Its layout types non-ASCII characters and has a key the PC keyboard lacks, as a German
// one does, so characters take every way through it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/terminal/input_decoder.h"

namespace {

void check(const kavra::terminal::InputEvent& event) {
  using namespace kavra::terminal;
  if (const auto* key = std::get_if<KeyEvent>(&event)) {
    if (key->make_code == 0 || key->make_code >= 0x80) __builtin_trap();
  } else if (const auto* mouse = std::get_if<MouseEvent>(&event)) {
    if (mouse->column < 1 || mouse->row < 1) __builtin_trap();
  }
}

kavra::terminal::LayoutTable german_like_layout() {
  using namespace kavra::terminal;
  LayoutTable layout;
  layout.add(U'\u00F6', TypedKey{0x27, false});  // ö
  layout.add(U'\u00D6', TypedKey{0x27, true});   // Ö
  layout.add(U'\u20AC', TypedKey{0x12, false});  // € with AltGr
  layout.add_unplayable(U'<');
  const LayoutTable us = LayoutTable::us();
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    if (const auto key = us.key_for(c)) layout.add(c, *key);
  }
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kavra::terminal::LayoutTable layout = german_like_layout();
  kavra::terminal::InputDecoder decoder(layout);
  std::vector<kavra::terminal::InputEvent> events;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  double now_s = 0;
  std::size_t start = 0;
  // A 0xFE byte ends a read; the byte after it says how many milliseconds pass.
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i < input.size() && static_cast<unsigned char>(input[i]) != 0xFE) continue;
    decoder.feed(input.substr(start, i - start), now_s, events);
    if (decoder.pending().size() > kavra::terminal::InputDecoder::kMaxSequenceBytes + 8) {
      __builtin_trap();
    }
    if (i + 1 < input.size()) now_s += static_cast<unsigned char>(input[++i]) / 1000.0;
    decoder.advance_to(now_s, events);
    start = i + 1;
  }
  decoder.advance_to(now_s + 1, events);
  if (!decoder.pending().empty()) __builtin_trap();
  for (const auto& event : events) check(event);
  return 0;
}
