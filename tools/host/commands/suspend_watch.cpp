/*
 * Handles suspend requests on a thread of its own, which stops the cameras before it suspends the
 * process.
 */
#include "commands/suspend_watch.h"

#include "platform/standard_streams.h"
#include "platform/stop_signal.h"

// The thread may enter run() at once, so requests_ and gate_ must be constructed before thread_.
SuspendWatch::SuspendWatch(LineSession &line) : line_(line), thread_([this] { run(); }) {}

SuspendWatch::~SuspendWatch() {
    // Has to come before the join, which would otherwise wait on a thread still blocked in next().
    requests_.end();
    if (thread_.joinable()) thread_.join();
}

void SuspendWatch::run() {
    while (requests_.next()) {
        if (!stop_signal::requested()) stopAndSuspend();
        if (!requests_.forgetPending()) return;
    }
}

void SuspendWatch::stopAndSuspend() {
    // Held until the process has continued, so nobody who needs the gate can act between the stop
    // and the suspend.
    std::lock_guard<std::mutex> held(gate_);
    line_.cameras().stopAll("stop for the suspend");
    const bool onLine = line_.commandsSentWithin(SUSPEND_STOP_WAIT);
    // A stop request meanwhile ends the run instead, in order.
    if (stop_signal::requested()) return;
    line_.note("suspended, every camera stopped first");
    suspendProcess();
    const std::string told = onLine ? "every camera was stopped first; none moves until told to again"
                                    : "every camera was told to stop first, but the line had not taken the stops yet";
    line_.note("continued");
    writeStandardError("kvhost: continued after a suspend: " + told + "\n");
}
