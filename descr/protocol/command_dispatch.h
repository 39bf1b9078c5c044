// The host's numbered commands (KVDLL_CMD_*).
#pragma once

#include <cstdint>

#include "instance/driver_instance.h"

namespace kvdll {

// Runs the command with its argument, sending at most one frame; returns
// KVDLL_OK, KVDLL_BAD_PRESET or KVDLL_NOT_HANDLED (always for the refresh).
int32_t executeCommand(DriverInstance &instance, int32_t code, int32_t argument);

}  // namespace kvdll
