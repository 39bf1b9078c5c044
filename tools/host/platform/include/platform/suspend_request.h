// A suspend asked for from outside (SIGTSTP: Ctrl-Z at a terminal in cooked
// mode, or kill -TSTP), taken by the tool instead of stopping it at once, so
// that it can stop the cameras first. The platform parts are
// suspend_request_posix.cpp and suspend_request_win32.cpp, where nothing
// suspends a console program and no request ever comes.
#pragma once

class SuspendRequests {
public:
    // From here on SIGTSTP is a request; the destructor gives SIGTSTP back
    // its former action. One at a time in a process.
    SuspendRequests();
    ~SuspendRequests();
    SuspendRequests(const SuspendRequests &) = delete;
    SuspendRequests &operator=(const SuspendRequests &) = delete;

    // Waits for the next request: true once one came, false once end() was
    // called (from any thread).
    bool next();
    void end();
    // Drops the requests that came meanwhile (Ctrl-Z pressed twice asks for
    // one suspend); false when end() was called.
    bool forgetPending();
};

// Suspends the process as SIGTSTP's default action does and returns once it
// is continued; returns at once where nothing could continue it (an orphaned
// process group, Windows).
void suspendProcess();
