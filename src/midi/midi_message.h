#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavra {

// One short MIDI channel message (note on or off, control change): a status byte and up
// to two data bytes.
struct MidiMessage {
  std::array<std::uint8_t, 3> bytes{};
  std::uint8_t size = 0;

  std::uint8_t status() const { return bytes[0]; }
  // The message kind in the status byte's high nibble (0x90 note on, 0x80 note off, ...).
  std::uint8_t kind() const { return static_cast<std::uint8_t>(bytes[0] & 0xF0); }
  // The channel from 0 to 15.
  int channel() const { return bytes[0] & 0x0F; }
  bool operator==(const MidiMessage&) const = default;
};

namespace midi {
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;
inline constexpr std::uint8_t kControlChange = 0xB0;
inline constexpr std::uint8_t kSustainPedal = 64;
inline constexpr std::uint8_t kAllSoundOff = 120;
inline constexpr std::uint8_t kAllNotesOff = 123;
}  // namespace midi

// Channels are 0-15; notes, velocities, controllers and values are 0-127.
inline MidiMessage channel_message(std::uint8_t kind, int channel, int first, int second) {
  return MidiMessage{
      {static_cast<std::uint8_t>(kind | (channel & 0x0F)), static_cast<std::uint8_t>(first & 0x7F),
       static_cast<std::uint8_t>(second & 0x7F)},
      3};
}
inline MidiMessage note_on(int channel, int note, int velocity) {
  return channel_message(midi::kNoteOn, channel, note, velocity);
}
// A note-off with release velocity 0, which every synth takes as a plain release.
inline MidiMessage note_off(int channel, int note) {
  return channel_message(midi::kNoteOff, channel, note, 0);
}
inline MidiMessage control_change(int channel, int controller, int value) {
  return channel_message(midi::kControlChange, channel, controller, value);
}

// Builds a message from raw bytes as a port delivered them; anything but a three-byte
// channel message comes out with size 0.
inline MidiMessage midi_message_from_bytes(const std::uint8_t* data, std::size_t size) {
  if (size != 3 || (data[0] & 0x80) == 0 || data[0] >= 0xF0) return MidiMessage{};
  return MidiMessage{{data[0], data[1], data[2]}, 3};
}

// The bytes as upper-case hex pairs separated by spaces: "90 24 60".
inline std::string format_midi_bytes(const MidiMessage& message) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < message.size; ++i) {
    if (i > 0) text += ' ';
    text += kHexDigits[message.bytes[i] >> 4];
    text += kHexDigits[message.bytes[i] & 0xF];
  }
  return text;
}

}  // namespace kavra
