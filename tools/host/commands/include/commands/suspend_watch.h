// For the subcommands that drive cameras with no terminal of their own (run,
// demo, serve): a suspend asked for from outside (SIGTSTP) stops every
// camera, dropping what waits for them, waits at most a bound for the line to
// carry the stops, and only then suspends the tool; once continued it says
// so and the run goes on. A suspended tool can neither refresh a camera nor
// stop it, so none may be left moving.
//
// The watch has a thread of its own. Whoever drives the cameras holds the
// gate for each call, so that no camera is set moving between its stop and
// the suspend; a wait (a script's `wait`) holds nothing.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/suspend_request.h"
#include "session/line_session.h"

// How long a suspend waits for the line to take the stops, here and in
// interactive: a line that takes nothing (a pty nobody reads) must not keep
// the tool from suspending.
constexpr auto SUSPEND_STOP_WAIT = std::chrono::seconds(3);

class SuspendWatch {
public:
    explicit SuspendWatch(LineSession &line);
    // Ends the watch; before the line's orderly end, which must not meet a
    // suspend under way.
    ~SuspendWatch();
    SuspendWatch(const SuspendWatch &) = delete;
    SuspendWatch &operator=(const SuspendWatch &) = delete;

    std::mutex &gate() { return gate_; }

private:
    void run();
    void stopAndSuspend();

    LineSession &line_;
    SuspendRequests requests_;
    std::mutex gate_;
    std::thread thread_;
};
