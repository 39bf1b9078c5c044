// The real driver module behind the checking one: where it is looked for,
// loading it, and the refresh interval its capability text announces.
#pragma once

#include <string>

#include "kvdll_api.h"

// Variables the checking module reads (only it: the real module reads none).
constexpr const char *MODULE_VARIABLE = "WVCS850_CHECK_MODULE";  // path of the real module
constexpr const char *LOG_VARIABLE = "WVCS850_CHECK_LOG";        // path of the findings log
constexpr const char *TOLERANCE_VARIABLE = "WVCS850_CHECK_REFRESH_TOLERANCE_MS";
constexpr const char *STDERR_VARIABLE = "WVCS850_CHECK_STDERR";  // "0": nothing on standard error

struct RealModule {
    std::string path;
    void *library = nullptr;
    KvdllApi api{};
    std::string error;  // empty once loaded with all eight entry points
};

// From WVCS850_CHECK_MODULE, else beside the checking module, one folder up
// (the unpacked archive keeps it in a folder of its own) and, where the
// system has it, by name. A file that is the checking module itself is
// passed over.
RealModule loadRealModule();

// The <timerInterval> of a capability text in milliseconds, 0 when it has none.
int timerIntervalMs(const char *capabilities);
