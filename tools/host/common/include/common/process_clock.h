// The tool's own clock, for time stamps.
#pragma once

// Seconds since the first call, which the tool makes as it starts.
double elapsedSeconds();
