// The window's title reads right in every locale: the real binary on a private X server,
// without a sound card, whose title then says so with a dash; its WM_NAME (Latin-1) and
// _NET_WM_NAME (UTF-8) read back as the X server holds them.

#include "frontend/window/window_title.h"

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "terminal/end_to_end_support.h"
#include "window/organ_window.h"

namespace kavra::testing {
namespace {

TEST(WindowTitle, Latin1FormKeepsLatin1AndStandsInForTheRest) {
  struct Case {
    const char* utf8;
    const char* latin1;
  };
  const Case cases[] = {
      {"KAVRA", "KAVRA"},
      {"KAVRA \u2014 no sound: \u201Cx\u201D \u2018y\u2019", "KAVRA - no sound: \"x\" 'y'"},
      {"caf\u00e9 \u00b0", "caf\xe9 \xb0"},  // Latin-1 itself, as its own bytes
      {"\u266a \U0001F3B9", "? ?"},          // no Latin-1 look-alike
      {"a\xe2\x80", "a??"},                  // a broken sequence
  };
  for (const Case& c : cases) EXPECT_EQ(window::latin1_title(c.utf8), c.latin1) << c.utf8;
}

class WindowTitleInALocale : public OrganWindowTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowTitleInALocale, NamesTheWindowInLatin1AndInUtf8) {
  ChildProcess::Options options;
  options.arguments = {KAVRA_BINARY, "--window", "--no-mouse"};
  options.environment = window_environment(*display_);
  options.environment["SDL_AUDIODRIVER"] = "kavra-no-such-driver";
  options.environment["LC_ALL"] = GetParam();
  options.environment["LANG"] = GetParam();
  options.stderr_path = file("stderr");
  ChildProcess kavra(options);
  ASSERT_TRUE(kavra.started());
  const unsigned long window = display_->wait_for_window("KAVRA", 15.0);
  ASSERT_NE(window, 0u) << read_text(file("stderr"));

  // xprop in a UTF-8 locale shows a STRING's Latin-1 and a UTF8_STRING's UTF-8 as text.
  const std::string xprop = "env DISPLAY=" + display_->name() + " LC_ALL=C.UTF-8 xprop -id " +
                            std::to_string(window) + " WM_NAME _NET_WM_NAME";
  // The two properties change one after the other: waits until both tell of the sound.
  const auto both_say_no_sound = [](const std::string& text) {
    const std::size_t first = text.find("no sound");
    return first != std::string::npos && text.find("no sound", first + 1) != std::string::npos;
  };
  std::string names;
  eventually(
      [&] {
        names = run_command(xprop);
        return both_say_no_sound(names);
      },
      15.0);
  EXPECT_NE(names.find("WM_NAME(STRING) = \"KAVRA - no sound: "), std::string::npos) << names;
  EXPECT_NE(names.find("_NET_WM_NAME(UTF8_STRING) = \"KAVRA \u2014 no sound: "), std::string::npos)
      << names;
  // F3 leaves the welcome screen as any key does, then ends play.
  display_->xdotool("key --window " + std::to_string(window) + " F3");
  display_->xdotool("key --window " + std::to_string(window) + " F3");
  EXPECT_EQ(kavra.wait_for_exit(15.0), 0) << read_text(file("stderr"));
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowTitleInALocale, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '.' || c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace kavra::testing
