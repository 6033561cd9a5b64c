/*
 * KavraMain takes a machine and returns at once without touching it.
 */
#include "kavra/kavra.h"
#include "platform/machine.h"
namespace kavra {
void KavraMain(Machine&) {}
}  // namespace kavra
