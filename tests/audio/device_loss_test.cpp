// A sound device that cannot be opened, or that goes away in the middle of play, must leave
// an organ that plays on silently: notes still start and stop at once, the player never
// waits for a callback that will not come, and closing the device returns.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "audio/sound_card.h"
#include "platform/error_report.h"
#include "platform/note_player.h"
#include "platform/speaker.h"

namespace kavra {
namespace {

using Clock = std::chrono::steady_clock;

class DeviceLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    unsetenv("SDL_DISKAUDIODELAY");
    unsetenv("KAVRA_AUDIO_FRAMES");
  }
  void TearDown() override {
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
  }

  // What the play loop does for each key: stop the sound, queue the key's note in the
  // background; and at the end stop and play "mf". None of it may wait for the device.
  void play_like_the_organ(int notes) {
    const NotePlayer::Wait no_time_passes = [] {};
    for (int i = 0; i < notes; ++i) {
      player.stop_sound();
      player.play(i % 2 == 0 ? "mbmlt32l1o2c" : "mbmlt32l1o3f#", no_time_passes);
      EXPECT_GE(speaker.entries_held(), 1u);
    }
    player.stop_sound();
    player.play("mf", no_time_passes);
    EXPECT_EQ(speaker.entries_held(), 0u);
  }

  Speaker speaker;
  ErrorReport errors{[](std::string_view m) { throw std::runtime_error(std::string(m)); }};
  NotePlayer player{speaker, errors};
};

TEST_F(DeviceLoss, ADeviceThatCannotOpenLeavesASilentOrganThatSaysWhy) {
  setenv("SDL_DISKAUDIOFILE", "/nonexistent/kavra/sound.raw", 1);
  SoundCard output(speaker);
  EXPECT_FALSE(output.playing());
  EXPECT_EQ(output.buffer_frames(), 0);
  EXPECT_NE(output.mute_reason().find("no sound"), std::string::npos) << output.mute_reason();
  play_like_the_organ(100);
  EXPECT_EQ(speaker.frames_rendered(), 0u);
}

TEST_F(DeviceLoss, ADeviceThatFailsWhilePlayingLeavesTheOrganPlayingOnSilently) {
  // Writes to /dev/full fail once the driver's file buffer is flushed; SDL then takes the
  // device for disconnected, as when a sound card is unplugged.
  setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
  {
    SoundCard output(speaker);
    ASSERT_TRUE(output.playing()) << output.mute_reason();
    player.play("mbmlt32l1o2c", {});

    // Wait on the real clock (only as a guard against a hang) for the device to go.
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (output.playing()) {
      ASSERT_LT(Clock::now(), give_up) << "the device kept playing to a full disk";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(speaker.frames_rendered(), 0u) << "the device should have played a little first";
    // The organ can tell the user at the end why the sound stopped; a file does not come
    // back, so it is not opened again.
    EXPECT_EQ(output.mute_reason(), "no sound: the sound card went away while playing");

    play_like_the_organ(100);
    EXPECT_FALSE(output.playing());
    EXPECT_EQ(output.facts().times_lost, 1);
  }  // closing a device that went away returns
  EXPECT_EQ(speaker.entries_held(), 0u);
}

}  // namespace
}  // namespace kavra
