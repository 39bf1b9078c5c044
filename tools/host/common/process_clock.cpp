/*
 * Measures on the steady clock, so setting the system time cannot shift the stamps.
 */
#include "common/process_clock.h"

#include <chrono>

double elapsedSeconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
