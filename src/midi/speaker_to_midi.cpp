/*
 * Keeps the MIDI stream to one sounding note that follows the speaker, with -1 standing for
 * silence. Changes and the ending share a mutex, so no note can slip in behind the closing
 * messages.
 */
#include "midi/speaker_to_midi.h"

#include <algorithm>

#include "platform/midi_note.h"

namespace kavra {

void SpeakerToMidi::speaker_changed(std::uint64_t frame, std::optional<std::uint16_t> divisor) {
  const std::lock_guard lock(mutex_);
  if (finished_) return;
  const int before = sounding_.load(std::memory_order_relaxed);
  // A divisor outside MIDI's range still sounds on the speaker; it is sent as the nearest
  // note MIDI has.
  const int after =
      divisor && *divisor > 0 ? std::clamp(midi_note_for_divisor(*divisor), 0, 127) : -1;
  // Notes are compared, not divisors, so a change of divisor that gives the same note sends
  // nothing.
  if (after == before) return;
  if (before >= 0) sink_.send(note_off(settings_.channel, before), frame);
  if (after >= 0) sink_.send(note_on(settings_.channel, after, settings_.velocity), frame);
  // Release order pairs with the acquire load in sounding_note(), which reads without the mutex.
  sounding_.store(after, std::memory_order_release);
}

void SpeakerToMidi::finish(std::uint64_t frame) {
  const std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  const int before = sounding_.exchange(-1, std::memory_order_acq_rel);
  if (before >= 0) sink_.send(note_off(settings_.channel, before), frame);
  sink_.send(control_change(settings_.channel, midi::kSustainPedal, 0), frame);
  sink_.send(control_change(settings_.channel, midi::kAllSoundOff, 0), frame);
  sink_.send(control_change(settings_.channel, midi::kAllNotesOff, 0), frame);
}

}  // namespace kavra
