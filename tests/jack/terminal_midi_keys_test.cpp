// MIDI keys through the terminal host: a JACK probe plays notes into a MIDI session, the
// host hands them to a machine at poll points the test makes itself, and the test reads the
// keyboard as the program's pass does (the key text, then port 60h).

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>

#include "frontend/terminal/input_decoder.h"
#include "frontend/terminal/renderer.h"
#include "frontend/terminal/run_clock.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/tty.h"
#include "midi/midi_session.h"
#include "platform/machine.h"
#include "support/jack_midi.h"
#include "terminal/drained_pty.h"

namespace kavra::terminal {
namespace {

using kavra::testing::DrainedPty;
using kavra::testing::JackServer;
using kavra::testing::MidiProbe;

constexpr double kGiveUp_s = 10;

// A MIDI session on a private JACK server, its input fed by a probe, and the terminal host
// on a pty taking it for a machine whose typematic is off, as the terminal front-end runs.
class TerminalMidiKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<JackServer>();
    if (!server_->running()) GTEST_SKIP() << "no JACK server could start: " << server_->problem();
    probe_ = std::make_unique<MidiProbe>();
    ASSERT_TRUE(probe_->open());
    MidiOptions options;
    options.enabled = true;
    options.api = "jack";
    options.connect = {probe_->port("out")};
    std::string error;
    midi_ = MidiSession::open(options, error);
    ASSERT_NE(midi_, nullptr) << error;
    ASSERT_TRUE(probe_->wait_until_connected(kGiveUp_s, /*in=*/false, /*out=*/true));
    tty_ = std::make_unique<Tty>(pty_.slave(), pty_.slave());
    TerminalHost::Settings settings;
    settings.midi = midi_.get();
    host_ = std::make_unique<TerminalHost>(*tty_, decoder_, renderer_, clock_, settings);
    host_->update_size();
    MachineOptions machine_options;
    machine_options.typematic = false;
    machine_ = std::make_unique<Machine>(*host_, machine_options);
  }

  // Sends one message and waits until it is at the session's input, not yet taken.
  void play(unsigned char status, unsigned char note, unsigned char velocity) {
    probe_->send(status, note, velocity);
    pollfd ready{midi_->input_ready_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, static_cast<int>(kGiveUp_s * 1000)), 1);
  }
  // One poll point of the program: the host applies at most one input.
  void poll_point() { host_->wait(machine_->input(), clock_.now_s() + 0.005); }
  // Poll points until `done` holds.
  template <class Done>
  void poll_until(Done done) {
    const double give_up_s = clock_.now_s() + kGiveUp_s;
    while (!done() && clock_.now_s() < give_up_s) {
      host_->wait(machine_->input(), clock_.now_s() + 0.01);
    }
    ASSERT_TRUE(done());
  }
  const Keyboard& keyboard() const { return machine_->keyboard(); }

  DrainedPty pty_;
  InputDecoder decoder_;
  Renderer renderer_{ColourMode::k256};
  RunClock clock_;
  std::unique_ptr<JackServer> server_;
  std::unique_ptr<MidiProbe> probe_;
  std::unique_ptr<MidiSession> midi_;
  std::unique_ptr<Tty> tty_;
  std::unique_ptr<TerminalHost> host_;
  std::unique_ptr<Machine> machine_;
};

// A held key's repeat leaves its make code on the port and its text in the buffer; a
// release applied before the program's pass has read them shows the break code beside the
// repeat's text, which the program takes for a new key and strikes the note anew. The
// release waits until the text is read, then reaches the port at the next poll point.
TEST_F(TerminalMidiKeys, AReleaseAfterARepeatWaitsUntilTheProgramHasReadTheRepeat) {
  play(0x90, 64, 96);
  poll_until([&] { return !keyboard().held_in_order().empty(); });
  const std::uint8_t key = keyboard().held_in_order().back();
  ASSERT_FALSE(machine_->read_key().empty());
  ASSERT_EQ(machine_->port_in(0x60), key);

  poll_until([&] { return machine_->input().key_waiting(); });  // the first repeat
  ASSERT_EQ(keyboard().port_60h(), key);
  play(0x80, 64, 0);
  for (int i = 0; i < 3; ++i) poll_point();
  EXPECT_TRUE(keyboard().is_down(key)) << "released beside the repeat's unread text";

  // The program's pass: the repeat's text with the make code still on the port.
  EXPECT_FALSE(machine_->read_key().empty());
  EXPECT_EQ(machine_->port_in(0x60), key);
  poll_until([&] { return !keyboard().is_down(key); });
  EXPECT_EQ(keyboard().port_60h(), key + 0x80);
  EXPECT_FALSE(machine_->input().key_waiting());
}

}  // namespace
}  // namespace kavra::terminal
