// Carries out script commands on the cameras of a line.
#pragma once

#include "commands/script.h"
#include "frames/frame_sink.h"
#include "session/camera_set.h"

// Logs the command, then runs it; false when a wait was cut short by stop.
bool runScriptCommand(CameraSet &cameras, FrameSink &log, const ScriptCommand &command);
