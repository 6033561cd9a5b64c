#include "frontend/man_page.h"

#include "frontend/command_line.h"
#include "frontend/settings.h"

namespace kavra {
namespace {

void replace_line(std::string& page, std::string_view marker, const std::string& entries) {
  const std::string line = std::string(marker) + "\n";
  if (const auto at = page.find(line); at != std::string::npos) {
    page.replace(at, line.size(), entries);
  }
}

}  // namespace

std::string roff_text(std::string_view text) {
  std::string out;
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

std::string man_options() {
  std::string entries;
  for (const OptionRow& row : option_table()) {
    entries += ".TP\n\\fB" + roff_text(row.name) + "\\fR";
    if (!row.argument.empty()) entries += " \\fI" + roff_text(row.argument) + "\\fR";
    entries += "\n" + roff_text(row.help) + "\n";
  }
  return entries;
}

std::string man_environment() {
  std::string entries;
  for (const SettingRow& setting : setting_table()) {
    entries += ".TP\n.B " + roff_text(setting.name) + "\n" + roff_text(setting.doc) +
               "\nIt takes " + roff_text(setting.allowed) + "; by default " +
               roff_text(setting.default_value) + ".\n";
  }
  return entries;
}

std::string filled_man_page(std::string_view page_template) {
  std::string page(page_template);
  replace_line(page, "@KAVRA_OPTIONS@", man_options());
  replace_line(page, "@KAVRA_ENVIRONMENT@", man_environment());
  return page;
}

}  // namespace kavra
