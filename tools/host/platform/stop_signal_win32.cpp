#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/stop_signal.h"
#include "platform/stop_signal_win32.h"

namespace {

using Clock = std::chrono::steady_clock;

// Windows ends a console process 5 s after the window closes (and at a
// log-off or shutdown); the end of the run keeps the last of it for the last
// writes (LAST_WRITES of main) and the exit.
constexpr auto SYSTEM_GRACE = std::chrono::milliseconds(5000);
constexpr auto KEPT_FOR_THE_EXIT = std::chrono::milliseconds(1500);

std::atomic<bool> stopped{false};
std::atomic<Clock::rep> endsBy{Clock::time_point::max().time_since_epoch().count()};
std::atomic<bool> byUser{false};
std::once_flag eventMade;
HANDLE stopEvent = nullptr;

HANDLE ensureEvent() {
    std::call_once(eventMade, [] { stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); });
    return stopEvent;
}

void wake() {
    stopped.store(true);
    SetEvent(ensureEvent());
}

// Runs on a thread of its own. Ctrl-C and Ctrl-Break are handled here; for
// the console window closing, a log-off or a shutdown Windows ends the
// process once this returns, or after its grace, so it cuts the end of the
// run to fit and waits: the tool stops the cameras first, releases them and
// exits, which ends this thread too.
BOOL WINAPI onControl(DWORD event) {
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (ending) endsBy.store((Clock::now() + SYSTEM_GRACE - KEPT_FOR_THE_EXIT).time_since_epoch().count());
    byUser.store(true);
    wake();
    if (ending) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

namespace stop_signal {

const char STOP_SOURCES[] = "Ctrl-C, Ctrl-Break or closing the console window";

void install() {
    ensureEvent();
    SetConsoleCtrlHandler(onControl, TRUE);
}

void request() { wake(); }

bool requested() { return stopped.load(); }

bool interrupted() { return byUser.load(); }

Clock::time_point endBy() { return Clock::time_point(Clock::duration(endsBy.load())); }

void *event() { return ensureEvent(); }

bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    while (!requested()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Round up so that the wait never ends before its deadline.
        WaitForSingleObject(ensureEvent(), static_cast<DWORD>(left.count()) + 1);
    }
    return true;
}

bool waitFor(int milliseconds) {
    return waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

}  // namespace stop_signal
