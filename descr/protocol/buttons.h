// Presses of the seven buttons the capability text asks hosts to draw.
#pragma once

#include "instance/driver_instance.h"

namespace kvdll {

// Sends the button's frame when action is exactly "press" and identifier is
// one of the seven ids (byte-wise, case-sensitive); otherwise does nothing.
void handleButtonEvent(DriverInstance &instance, const char *identifier, const char *action);

}  // namespace kvdll
