/*
 * Declares the mouse state and the routines that share it: all but VideoMode are handed the one
 * MouseModule by reference along with the machine. MouseHoldWait takes its bounds as const; the
 * other 16-bit arguments are plain references, which a callee can write through.
 */
#pragma once

#include <cstdint>

#include "platform/registers.h"

namespace kavra {

class Machine;

// State of the mouse interface, kept for the whole run and zero at program start.
struct MouseModule {
  InterruptRegisters mouseRegs;
  std::int16_t driverTested = 0;
  std::int16_t driverPresent = 0;
  // Both vector halves are 32 bits wide, so a value above 32767, such as 0xF000 = 61440, stays
  // positive.
  std::int32_t vectorSegment = 0;
  std::int32_t vectorOffset = 0;
  std::int16_t buttonBits = 0;
  // By-reference temporaries of MouseStatus and MouseRange.
  std::int16_t functionNumber = 0;
  // A non-const std::int16_t& cannot bind to a literal, so a constant argument has to sit in a
  // variable.
  std::int16_t zero = 0;
  std::int16_t screen = 0;
  std::int16_t columns = 0;
};

void MouseCall(Machine& pc, MouseModule& mouse, std::int16_t& ax, std::int16_t& bx,
               std::int16_t& cx, std::int16_t& dx);
void MouseShow(Machine& pc, MouseModule& mouse);
void MouseHide(Machine& pc, MouseModule& mouse);
void MouseStatus(Machine& pc, MouseModule& mouse, std::int16_t& row, std::int16_t& column,
                 std::int16_t& left, std::int16_t& right);
void MouseRange(Machine& pc, MouseModule& mouse, std::int16_t& top, std::int16_t& left,
                std::int16_t& bottom, std::int16_t& right);
void MouseHoldWait(Machine& pc, MouseModule& mouse, const std::int16_t& top,
                   const std::int16_t& bottom, const std::int16_t& left,
                   const std::int16_t& right);
void VideoMode(Machine& pc, std::int16_t& screen, std::int16_t& columns);

}  // namespace kavra
