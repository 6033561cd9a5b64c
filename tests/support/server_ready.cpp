#include "support/server_ready.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kavra::testing {

ServerAnswer wait_until_answers(ChildProcess& server, const std::function<bool()>& answers,
                                double patience_s) {
  return wait_until_answers(std::vector<ChildProcess*>{&server}, answers, patience_s);
}

ServerAnswer wait_until_answers(const std::vector<ChildProcess*>& processes,
                                const std::function<bool()>& answers, double patience_s) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience_s);
  // Short at first, for a server that answers at once, then no busier than a client
  // request every 50 ms, so a waiting test does not add to the load it waits out.
  double interval_s = 0.005;
  for (;;) {
    for (ChildProcess* process : processes) {
      if (!process->running()) return ServerAnswer::kExited;
    }
    if (answers()) return ServerAnswer::kAnswered;
    if (std::chrono::steady_clock::now() >= give_up) return ServerAnswer::kSilent;
    pause(interval_s);
    interval_s = std::min(interval_s * 2, 0.05);
  }
}

std::string describe_answer(ServerAnswer answer, const std::string& name, double patience_s) {
  switch (answer) {
    case ServerAnswer::kAnswered:
      return "";
    case ServerAnswer::kExited:
      return name + " ended before it answered";
    case ServerAnswer::kSilent: {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", patience_s);
      return name + " did not answer within " + seconds + " s";
    }
  }
  return "";
}

}  // namespace kavra::testing
