/*
 * Looks up the note under a pointer and turns the difference from the note it held before into key
 * changes. An entry in notes_ lasts from down() to up(), with an empty value while the pointer is
 * off the keys, so a finger that slid off can slide back on. Messages go through keys_, which
 * appends to the caller's list.
 */
#include "frontend/pointer/pointer_play.h"

#include "frontend/pointer/keyboard_hit.h"
#include "midi/midi_message.h"

namespace kavra {
namespace {

constexpr int kVelocity = 100;

}  // namespace

bool PointerPlay::down(int pointer, const TextScreen& screen, double column, double row,
                       std::vector<KeyChange>& changes) {
  // A second down without an up counts as a move, so the key held before is released.
  if (holds(pointer)) return move(pointer, screen, column, row, changes);
  const std::optional<int> note = organ_note_at(screen, column, row);
  if (!note) return false;
  notes_[pointer] = note;
  strike(*note, changes);
  return true;
}

bool PointerPlay::move(int pointer, const TextScreen& screen, double column, double row,
                       std::vector<KeyChange>& changes) {
  const auto held = notes_.find(pointer);
  if (held == notes_.end()) return false;
  const std::optional<int> note = organ_note_at(screen, column, row);
  // Two empty values compare equal too, so moving about off the keys changes nothing.
  if (note == held->second) return true;
  // Must run while the map still shows the old note, because release() counts this pointer among
  // the holders.
  if (held->second) release(*held->second, changes);
  held->second = note;
  if (note) strike(*note, changes);
  return true;
}

bool PointerPlay::up(int pointer, std::vector<KeyChange>& changes) {
  const auto held = notes_.find(pointer);
  if (held == notes_.end()) return false;
  if (held->second) release(*held->second, changes);
  notes_.erase(held);
  return true;
}

bool PointerPlay::step(Step step, int pointer, const TextScreen& screen, double column, double row,
                       std::vector<KeyChange>& changes) {
  switch (step) {
    case Step::kDown:
      return down(pointer, screen, column, row, changes);
    case Step::kMove:
      return move(pointer, screen, column, row, changes);
    case Step::kUp:
      return up(pointer, changes);
  }
  return false;
}

void PointerPlay::release_all(std::vector<KeyChange>& changes) {
  keys_.release_all(changes);
  notes_.clear();
}

void PointerPlay::strike(int note, std::vector<KeyChange>& changes) {
  keys_.take(note_on(kChannel, note, kVelocity), changes);
}

void PointerPlay::release(int note, std::vector<KeyChange>& changes) {
  // Another pointer on the same key keeps it down.
  int holding = 0;
  // The count includes the pointer letting go: with two on note 60, the first release counts 2 and
  // sends nothing, the second counts 1 and sends the note-off.
  for (const auto& [pointer, held] : notes_) holding += held == note ? 1 : 0;
  if (holding > 1) return;
  keys_.take(note_off(kChannel, note), changes);
}

}  // namespace kavra
