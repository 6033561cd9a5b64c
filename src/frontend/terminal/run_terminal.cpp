#include "frontend/run.h"
namespace kavra {
int RunTerminal(const RunOptions&) { return 1; }
std::string TerminalTierHelp() { return {}; }
}  // namespace kavra
