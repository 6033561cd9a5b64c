#include "frontend/run.h"
namespace kavra {
int RunWindow(const RunOptions&) { return 1; }
bool WindowDisplayAvailable() { return false; }
}  // namespace kavra
