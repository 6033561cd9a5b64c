#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/run.h"
#include "frontend/whole_number.h"

namespace kavra {

// One setting KAVRA takes from the environment. The registry of them is the one place a
// KAVRA_ variable is read, and the man page's list of them.
struct SettingRow {
  std::string_view name;  // KAVRA_AUDIO_FRAMES
  // For a whole-number setting: its unit, range and default; null for the others.
  const WholeNumberRange* whole_number;
  // What it takes, for one that is not a whole number: "0 or 1".
  std::string_view allowed;
  // What holds when it is not set; after a whole number's default, what follows it.
  std::string_view default_value;
  std::string_view doc;  // one sentence on what it does
  // Takes `value` (never empty) into `options`; false when it is not one that is allowed.
  bool (*read)(const SettingRow& row, std::string_view value, RunOptions& options);

  // What it takes, as the error line and the man page say: "a whole number of frames from
  // 32 to 8192".
  std::string takes() const;
  // What holds when it is not set: "256".
  std::string by_default() const;
};

// Every setting, in the order the man page lists them.
std::span<const SettingRow> setting_table();

// Looks an environment variable up: its value, or nothing when it is not set.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
std::optional<std::string> setting_from_environment(std::string_view name);

// Reads every setting through `lookup` into `options`; a variable set to "" counts as not
// set. False, with `error` one line naming the variable, its value and what it takes
// (without the program's name), at the first that is not allowed.
bool read_settings(const SettingLookup& lookup, RunOptions& options, std::string& error);

// Whether `text` names one keyboard layout, with its variant or without: "de",
// "de(nodeadkeys)"; not "", not a list "us,de".
bool names_one_layout(std::string_view text);

}  // namespace kavra
