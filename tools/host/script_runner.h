// Carries out script commands on a host line.
#pragma once

#include "host_session.h"
#include "script.h"

// Logs the command, then runs it; false when a wait was cut short by stop.
bool runScriptCommand(HostSession &session, FrameSink &log, const ScriptCommand &command);
