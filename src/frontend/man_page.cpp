/*
 * Builds the man page by filling the markers of a template with roff text. The synopsis, options
 * and environment entries are generated from the tables the program itself uses, and the numbers
 * come from its constants, so the page follows them. Text from the tables goes through roff_text,
 * while the roff requests around it are written raw.
 */
#include "frontend/man_page.h"

#include <cstdio>

#include "audio/sound_card_settings.h"
#include "frontend/command_line.h"
#include "frontend/first_release.h"
#include "frontend/settings.h"
#include "platform/hardware_rates.h"

namespace kavra {
namespace {

void replace_line(std::string& page, std::string_view marker, const std::string& entries) {
  // The newline belongs to the match, so the entries must end their own last line. Only the first
  // match is replaced, and a page without the marker stays as it is.
  const std::string line = std::string(marker) + "\n";
  if (const auto at = page.find(line); at != std::string::npos) {
    page.replace(at, line.size(), entries);
  }
}

void replace_every(std::string& page, std::string_view marker, const std::string& text) {
  for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
    page.replace(at, marker.size(), text);
    // The search resumes after the inserted text, so a replacement that contained its own marker
    // could not loop forever.
    at += text.size();
  }
}

// The default sound card buffer in milliseconds, to a tenth.
std::string default_buffer_ms() {
  char text[16];
  // The factor 1000.0 makes the division a floating-point one: 512 frames at 48000 Hz would read
  // 10.7.
  std::snprintf(text, sizeof text, "%.1f",
                SoundCardSettings::kDefaultBufferFrames * 1000.0 / kSampleRate_hz);
  return text;
}

}  // namespace

std::string roff_text(std::string_view text) {
  std::string out;
  // The zero-width \& keeps the first character from starting a request; .a-b comes out as
  // \&.a\-b.
  if (text.starts_with('.') || text.starts_with('\'')) out += "\\&";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string man_synopsis() {
  std::string lines;
  for (const UsageForm& form : usage_forms()) {
    lines += ".SY kavra\n";
    // A form without a chooser lists its options straight after the command name.
    if (form.chooser != nullptr) {
      lines += ".B " + roff_text(form.chooser->name) + "\n";
      if (!form.chooser->argument.empty()) {
        lines += ".I " + roff_text(form.chooser->argument) + "\n";
      }
    }
    for (const OptionRow* row : form.options) {
      lines += ".OP " + roff_text(row->name);
      if (!row->argument.empty()) lines += " " + roff_text(row->argument);
      lines += "\n";
    }
    lines += ".YS\n";
  }
  return lines;
}

std::string man_options() {
  std::string entries;
  for (const OptionRow& row : option_table()) {
    entries += ".TP\n\\fB" + roff_text(row.name) + "\\fR";
    if (!row.argument.empty()) entries += " \\fI" + roff_text(row.argument) + "\\fR";
    entries += "\n" + roff_text(row.help_text()) + "\n";
  }
  return entries;
}

std::string man_environment() {
  std::string entries;
  for (const SettingRow& setting : setting_table()) {
    entries += ".TP\n.B " + roff_text(setting.name) + "\n" + roff_text(setting.doc) +
               "\nIt takes " + roff_text(setting.takes()) + "; by default " +
               roff_text(setting.by_default()) + ".\n";
  }
  return entries;
}

std::string filled_man_page(std::string_view page_template) {
  std::string page(page_template);
  replace_line(page, "@KAVRA_SYNOPSIS@", man_synopsis());
  replace_line(page, "@KAVRA_OPTIONS@", man_options());
  replace_line(page, "@KAVRA_ENVIRONMENT@", man_environment());
  // The numbers are filled in after the entries, so a number marker inside an inserted entry is
  // replaced too.
  replace_every(page, "@KAVRA_FIRST_RELEASE_MS@", std::to_string(FirstRelease::kDefaultMs));
  replace_every(page, "@KAVRA_BUFFER_FRAMES@",
                std::to_string(SoundCardSettings::kDefaultBufferFrames));
  replace_every(page, "@KAVRA_BUFFER_MS@", default_buffer_ms());
  return page;
}

}  // namespace kavra
