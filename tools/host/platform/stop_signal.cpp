/*
 * Turns a length in milliseconds into waitUntil()'s steady-clock deadline.
 */
#include "platform/stop_signal.h"

namespace stop_signal {

bool waitFor(int milliseconds) {
    return waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

}  // namespace stop_signal
