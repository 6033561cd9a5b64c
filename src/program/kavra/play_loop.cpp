#include <cmath>
#include <cstdint>
#include <string>

#include "program/kavra/kavra.h"
#include "program/kavra/key_map.h"
#include "program/kavra/mouse_switches.h"
#include "platform/machine.h"

namespace kavra {
namespace {

constexpr int kTrue = -1;
constexpr int kFalse = 0;
constexpr std::uint16_t kKeyboardDataPort = 0x60;
constexpr std::uint16_t kKeyboardFlagsAddress = 0x417;  // absolute, in segment 0
constexpr std::uint8_t kWithoutCapsLock = 0xBF;
constexpr double kDay_s = 86400.0;
constexpr double kHoldLimit_s = 1.0;     // every note stops this long after its last press
constexpr double kReleaseLimit_s = 0.4;  // with sustain off, after a release
constexpr const char* kNoteStartPrefix = "mbmlt32l1";

// What the play loop keeps while it runs; zero or empty at the start but the switches.
struct PlayLoopState {
  int soundOn = kTrue;
  int sustainOn = kTrue;
  std::int16_t mouseRow = 0;
  std::int16_t mouseColumn = 0;
  std::int16_t mouseLeft = 0;
  std::int16_t mouseRight = 0;
  float scanCode = 0;
  float lastScanCode = 0;
  int releaseSeen = kFalse;
  std::string keyText;
  float keyColumn = 0;
  std::string noteText;
  int notePlayed = kFalse;
  float lastNaturalColumn = 0;
  float lastSharpColumn = 0;
  float lastPressTime = 0;
};

// Seconds from `then` to `now` on the clock of seconds since midnight, modulo one day,
// so a note started before midnight still times out after it.
double SecondsSince(float then, float now) {
  const double x = static_cast<double>(now) - static_cast<double>(then) + kDay_s;
  return x - std::floor(x / kDay_s) * kDay_s;
}

float ReadScanCode(Machine& pc) {
  return pc.port_in(kKeyboardDataPort);
}

void UnmarkBothKeys(Machine& pc, PlayLoopState& s) {
  PaintNaturalKey(pc, s.lastNaturalColumn, 15);
  PaintSharpKey(pc, s.lastSharpColumn, 0);
}

// The first steps of both starts. False when the key is the one already sounding, seen
// again through the keyboard's auto-repeat: then only its press time moves on.
bool BeginNoteStart(Machine& pc, PlayLoopState& s) {
  if (s.scanCode == s.lastScanCode) {
    s.lastPressTime = pc.clock();
    return false;
  }
  s.lastScanCode = ReadScanCode(pc);
  if (s.notePlayed == kFalse) {
    s.lastNaturalColumn = s.keyColumn;
    s.lastSharpColumn = s.keyColumn;
    s.notePlayed = kTrue;
  }
  return true;
}

void StartNaturalNote(Machine& pc, PlayLoopState& s) {
  if (!BeginNoteStart(pc, s)) return;
  PaintSharpKey(pc, s.lastSharpColumn, 0);
  PaintNaturalKey(pc, s.lastNaturalColumn, 15);
  pc.stop_sound();
  PaintNaturalKey(pc, s.keyColumn, 7);
  if (s.soundOn == kTrue) {
    pc.play(kNoteStartPrefix + s.noteText.substr(0, 2) + s.noteText.back());
  }
  s.lastPressTime = pc.clock();
  s.lastNaturalColumn = s.keyColumn;
}

void StartSharpNote(Machine& pc, PlayLoopState& s) {
  if (!BeginNoteStart(pc, s)) return;
  PaintNaturalKey(pc, s.lastNaturalColumn, 15);
  PaintSharpKey(pc, s.lastSharpColumn, 0);
  pc.stop_sound();
  s.noteText += "#";
  PaintSharpKey(pc, s.keyColumn, 6);
  if (s.soundOn == kTrue) {
    pc.play(kNoteStartPrefix + s.noteText.substr(0, 3) + s.noteText.back());
  }
  s.lastPressTime = pc.clock();
  s.lastSharpColumn = s.keyColumn;
}

// Upper-case letters play the sharp; everything else, function keys included, the natural.
void StartNote(Machine& pc, PlayLoopState& s) {
  const int code = static_cast<unsigned char>(s.keyText[0]);
  if (code > 64 && code < 91) {
    StartSharpNote(pc, s);
  } else {
    StartNaturalNote(pc, s);
  }
}

void StartMappedNote(Machine& pc, PlayLoopState& s, const KeyMapEntry& entry) {
  s.keyColumn = static_cast<float>(entry.keyColumn);
  s.noteText = std::string(entry.noteText);
  switch (entry.start) {
    case NoteStart::kByCase:
      StartNote(pc, s);
      break;
    case NoteStart::kNatural:
      StartNaturalNote(pc, s);
      break;
    case NoteStart::kSharp:
      StartSharpNote(pc, s);
      break;
  }
}

// A pass without a key: unmark a released key, and apply the two time-outs.
void NoKeySteps(Machine& pc, PlayLoopState& s) {
  if (ReadScanCode(pc) > 128 && s.notePlayed == kTrue && s.releaseSeen == kTrue) {
    UnmarkBothKeys(pc, s);
  }
  if (SecondsSince(s.lastPressTime, pc.clock()) > kHoldLimit_s && s.notePlayed == kTrue) {
    pc.stop_sound();
  }
  if (s.sustainOn == kFalse && ReadScanCode(pc) > 128 &&
      SecondsSince(s.lastPressTime, pc.clock()) > kReleaseLimit_s) {
    pc.stop_sound();
  }
}

void SpaceBar(Machine& pc, PlayLoopState& s) {
  if (s.notePlayed != kTrue) return;
  UnmarkBothKeys(pc, s);
  pc.stop_sound();
}

// Notes whether the port shows the release of the key that started the sounding note.
void CheckRelease(PlayLoopState& s) {
  if (s.scanCode <= 128) return;
  if (s.scanCode == s.lastScanCode + 128) {
    s.lastScanCode = 0;
    s.releaseSeen = kTrue;
  } else {
    s.releaseSeen = kFalse;
  }
}

}  // namespace

void PlayLoop(Machine& pc, MouseModule& mouse) {
  PlayLoopState s;
  for (;;) {
    MouseStatus(pc, mouse, s.mouseRow, s.mouseColumn, s.mouseLeft, s.mouseRight);
    MouseShow(pc, mouse);
    // Letter case follows Shift alone: Caps Lock is switched off in every pass.
    const std::uint8_t flags = pc.peek(0, kKeyboardFlagsAddress);
    pc.poke(0, kKeyboardFlagsAddress, static_cast<std::uint8_t>(flags & kWithoutCapsLock));
    s.scanCode = ReadScanCode(pc);
    CheckRelease(s);
    s.keyText = pc.read_key();

    if (const KeyMapEntry* entry = LookUpKey(s.keyText)) {
      StartMappedNote(pc, s, *entry);
    } else if (s.keyText.empty()) {
      NoKeySteps(pc, s);
    } else if (s.keyText == " ") {
      SpaceBar(pc, s);
    }

    MouseSwitches(pc, mouse, s.mouseRow, s.mouseColumn, s.mouseLeft, s.mouseRight, s.soundOn,
                  s.sustainOn, s.keyText);
    if (s.keyText == kF3KeyText) break;
  }
  pc.stop_sound();
  pc.play("mf");
  MouseHide(pc, mouse);
}

}  // namespace kavra
