#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/layout_table.h"
#include "frontend/terminal/machine_key.h"
#include "frontend/terminal/release_inference.h"

namespace kavra::terminal {

// How key release reaches us: reported by the terminal (kitty keyboard protocol with event
// types), or inferred from the end of a key's auto-repeat.
enum class KeyTier : std::uint8_t { kInferred, kReported };

// What a key asks of the front-end rather than of the emulated keyboard.
enum class KeyRequest : std::uint8_t { kNone, kEnd, kSuspend };

// The keys that Ctrl turns into requests: those that type "c" and "z" on the user's layout.
struct CtrlKeys {
  std::uint8_t end = 0;
  std::uint8_t suspend = 0;
  static CtrlKeys us();
  // A letter the layout lacks (a Cyrillic one, say) keeps its US key, as terminals send
  // Ctrl with the Latin letter there.
  static CtrlKeys of(const LayoutTable& layout);
};

// Turns decoded keys into changes of the emulated keyboard's physical keys. Keys with
// reported release go straight through (their modifiers kept in step with what the terminal
// says is held); every other key goes through release inference. Ctrl+C asks to end and
// Ctrl+Z to suspend, instead of reaching the keyboard.
class KeyRouter {
 public:
  KeyRouter(KeyTier tier, ReleaseInference::Timing timing, CtrlKeys ctrl_keys = CtrlKeys::us())
      : tier_(tier), inference_(timing), ctrl_keys_(ctrl_keys) {}

  KeyRequest route(const KeyEvent& event, double now_s, std::vector<MachineKey>& out);
  // Inferred releases that fall due by `now_s`.
  void advance_to(double now_s, std::vector<MachineKey>& out) { inference_.advance_to(now_s, out); }
  // When the next inferred release falls due.
  double deadline_s() const { return inference_.deadline_s(); }
  // Every key held through this router goes up (focus lost, suspend, end).
  void release_all(std::vector<MachineKey>& out);

  KeyTier tier() const { return tier_; }
  void set_tier(KeyTier tier) { tier_ = tier; }

 private:
  void press(std::uint8_t make_code, std::vector<MachineKey>& out);
  void release(std::uint8_t make_code, std::vector<MachineKey>& out);
  void follow_modifiers(Modifiers modifiers, std::vector<MachineKey>& out);

  KeyTier tier_;
  ReleaseInference inference_;
  CtrlKeys ctrl_keys_;
  std::array<bool, 128> down_{};  // keys held through reported presses
  std::vector<std::uint8_t> down_in_order_;
};

}  // namespace kavra::terminal
