// Opens the drawn emulator window when a display is there ($WAYLAND_DISPLAY or $DISPLAY set): the
// drawing module is loaded on first use and stays loaded (the toolkit cannot be unloaded).
#pragma once

#include <memory>
#include <string>

#include "session/emulator_display.h"

namespace fendrix {

// True when $WAYLAND_DISPLAY or $DISPLAY names a display.
bool DisplayPresente();

// The module's file: $FENDRIX_WINDOW_MODULE, else the one built beside the programs.
std::string ModuloFinestra();

// The window drawn for `model`, or null (no display, module missing, display unreachable); a failure
// other than "no display" leaves a note on standard error and the window keeps working headless.
std::unique_ptr<EmulatorDisplay> ApriDisplay(EmulatorModel& model);

}  // namespace fendrix
