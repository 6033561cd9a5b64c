/*
 * Finds out whether the terminal will report key releases by asking for its flags, pushing the
 * wanted ones and asking again. Each round trip runs through ask_flags(), where the device
 * attributes reply ends the wait early even if no flags came.
 */
#include "frontend/terminal/keyboard_protocol.h"

#include <optional>

namespace kavra::terminal {
namespace {

constexpr std::string_view kQuery = "\x1b[?u\x1b[c";

// Sends the query and waits for the device attributes reply (or the time-out); returns the
// flags the terminal reported before it, if it did.
std::optional<int> ask_flags(Tty& tty, InputDecoder& decoder, const RunClock& clock,
                             std::vector<InputEvent>& early) {
  tty.write_all(kQuery);
  std::optional<int> flags;
  // The deadline is set once for the whole exchange, so other input that wakes the wait does not
  // extend it.
  const double give_up_s = clock.now_s() + kReplyTimeout_s;
  std::vector<InputEvent> events;
  for (;;) {
    const double now = clock.now_s();
    if (now >= give_up_s) break;
    tty.wait_for_input(give_up_s - now);
    events.clear();
    decoder.feed(tty.read_available(), clock.now_s(), events);
    // The loop stops only after the whole batch is handled, so keys decoded after the reply still
    // reach `early`.
    bool answered = false;
    for (InputEvent& event : events) {
      if (const auto* reply = std::get_if<KittyFlagsReply>(&event)) {
        flags = reply->flags;
      } else if (std::holds_alternative<DeviceAttributesReply>(event)) {
        answered = true;
      } else {
        early.push_back(std::move(event));
      }
    }
    if (answered) break;
  }
  return flags;
}

}  // namespace

KeyTier settle_key_tier(Tty& tty, InputDecoder& decoder, const RunClock& clock,
                        std::vector<InputEvent>& early) {
  if (!ask_flags(tty, decoder, clock, early)) return KeyTier::kInferred;
  tty.push_keyboard_flags(kKeyboardFlags);
  const std::optional<int> in_force = ask_flags(tty, decoder, clock, early);
  // Flags of 15 contain bit 2 and give the reported tier; flags of 1 do not.
  return in_force && (*in_force & 2) != 0 ? KeyTier::kReported : KeyTier::kInferred;
}

bool terminal_reports_key_release(Tty& tty, InputDecoder& decoder, const RunClock& clock) {
  std::vector<InputEvent> ignored;
  return ask_flags(tty, decoder, clock, ignored).has_value();
}

}  // namespace kavra::terminal
