#include "platform/mouse_driver.h"
namespace kavra {
MouseDriver::MouseDriver(TextScreen& screen) : screen_(screen) {}
void MouseDriver::move_to(int x, int y) { x_ = x; y_ = y; }
void MouseDriver::set_button(Button, bool) {}
void MouseDriver::handle(InterruptRegisters&) {}
void MouseDriver::update_pointer() {}
}  // namespace kavra
