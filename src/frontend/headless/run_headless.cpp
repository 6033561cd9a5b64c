#include "frontend/run.h"
namespace kavra {
int RunHeadless(const RunOptions&) { return 1; }
}  // namespace kavra
