#pragma once

// A private server a test starts (jackd, PulseAudio, PipeWire, Xvfb) is ready when it
// answers a client, not when its process is up: a process can run for a while before it
// listens, and a loaded machine stretches that while. One way of waiting for the answer,
// shared by every server the tests start.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kavra::testing {

// How long a server may take to answer its first client on a loaded machine. Only a
// server that never answers waits this long.
inline constexpr double kServerPatience_s = 20.0;

enum class ServerAnswer : std::uint8_t {
  kAnswered,  // a client's request was answered as asked
  kExited,    // the server's process ended first
  kSilent,    // no answer within the patience given
};

// Asks `answers` (one client's request to the server, true when answered as asked) again
// and again until it is true, the server's process has ended, or `patience_s` has passed.
// The server's process is checked before each request, so a server that died is told at
// once rather than after the patience.
ServerAnswer wait_until_answers(ChildProcess& server, const std::function<bool()>& answers,
                                double patience_s = kServerPatience_s);
// The same for a server made of several processes (a sound server and its session
// manager): kExited as soon as any of them has ended.
ServerAnswer wait_until_answers(const std::vector<ChildProcess*>& processes,
                                const std::function<bool()>& answers,
                                double patience_s = kServerPatience_s);

// "NAME did not answer within N s" or "NAME ended before it answered", for a problem line;
// "" for kAnswered.
std::string describe_answer(ServerAnswer answer, const std::string& name,
                            double patience_s = kServerPatience_s);

}  // namespace kavra::testing
