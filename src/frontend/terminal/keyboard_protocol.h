#pragma once

#include <vector>

#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/key_router.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/tty.h"

namespace kavra::terminal {

// The kitty keyboard protocol flags the organ asks for: disambiguate (1), event types (2),
// alternate keys (4, for the key of the base layout) and all keys as escape codes (8).
inline constexpr int kKeyboardFlags = 1 | 2 | 4 | 8;
// How long to wait for a terminal's replies; a terminal that stays silent lacks the protocol.
inline constexpr double kReplyTimeout_s = 0.2;

// Asks whether the terminal speaks the kitty keyboard protocol (its flags query, followed by
// the primary device attributes request that every terminal answers). Where it does, pushes
// kKeyboardFlags and asks again what is in force: the reported tier needs event types.
// Whatever else arrives meanwhile (keys typed early) is kept in `early`.
KeyTier settle_key_tier(Tty& tty, InputDecoder& decoder, const RunClock& clock,
                        std::vector<InputEvent>& early);

// Only asks (the terminal in raw mode, nothing pushed): whether it answers the query.
bool terminal_reports_key_release(Tty& tty, InputDecoder& decoder, const RunClock& clock);

}  // namespace kavra::terminal
