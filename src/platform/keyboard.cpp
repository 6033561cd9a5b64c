#include "platform/keyboard.h"
namespace kavra {
Keyboard::Keyboard(Memory& memory) : memory_(memory) {}
void Keyboard::press(std::uint8_t, double) {}
void Keyboard::release(std::uint8_t, double) {}
void Keyboard::release_all(double) {}
bool Keyboard::advance_to(double) { return false; }
double Keyboard::next_repeat_s() const { return next_repeat_s_; }
std::string Keyboard::read_key() { return {}; }
}  // namespace kavra
