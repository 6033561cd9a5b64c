#pragma once

// The event lines of a transcript ("12.345 tone 4560", "13.0 play o2a"), read for tests;
// screen dumps and other lines are left out.

#include <sstream>
#include <string>
#include <vector>

namespace kavra::testing {

struct TranscriptEvent {
  double seconds = 0;
  std::string what;  // play, tone, silent, exit, ...
  std::string rest;  // the words after it, as written
};

inline std::vector<TranscriptEvent> transcript_events(const std::string& transcript) {
  std::vector<TranscriptEvent> events;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    TranscriptEvent event;
    if (!(words >> event.seconds >> event.what)) continue;
    std::getline(words >> std::ws, event.rest);
    events.push_back(event);
  }
  return events;
}

}  // namespace kavra::testing
