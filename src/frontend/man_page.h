#pragma once

#include <string>
#include <string_view>

namespace kavra {

// `text` as roff text: backslashes and hyphen-minus escaped, and a leading dot or quote
// kept from reading as a request.
std::string roff_text(std::string_view text);

// The man page's SYNOPSIS, a line for each way to run kavra, from the table of options.
std::string man_synopsis();

// The man page's OPTIONS entries, from the table of options.
std::string man_options();

// The man page's entries for KAVRA's own environment settings, from their registry.
std::string man_environment();

// The man page: `page_template` with @KAVRA_SYNOPSIS@, @KAVRA_OPTIONS@ and
// @KAVRA_ENVIRONMENT@, each on a line of its own, replaced by the entries, and the numbers
// its prose states (@KAVRA_FIRST_RELEASE_MS@, @KAVRA_BUFFER_FRAMES@, @KAVRA_BUFFER_MS@)
// filled in from their constants.
std::string filled_man_page(std::string_view page_template);

}  // namespace kavra
