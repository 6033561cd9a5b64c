#pragma once

// The headless front-end writes the shared transcript format.
#include "frontend/transcript.h"
