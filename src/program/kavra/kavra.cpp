#include "program/kavra/kavra.h"

#include "platform/machine.h"
#include "program/smth_ext/smth_ext.h"

namespace kavra {

void KavraMain(Machine& pc) {
  // The mouse interface keeps its driver state for the whole run.
  MouseModule mouse;
  pc.clear_screen();
  PlayScreen(pc, mouse);
  const float exitColour = 0;
  SmthExt(pc, exitColour);
  pc.set_colours(7, 0);
  pc.clear_screen();
}

}  // namespace kavra
