// Carries out script commands on a host line.
#pragma once

#include "session/camera_set.h"
#include "commands/script.h"

// Logs the command, then runs it; false when a wait was cut short by stop.
bool runScriptCommand(HostSession &session, FrameSink &log, const ScriptCommand &command);
