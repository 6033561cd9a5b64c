#pragma once

#include "frontend/run.h"

namespace kavra {

// The headless front-end's entry point (--script FILE); returns the process exit status.
int run_headless(const RunOptions& options);

}  // namespace kavra
