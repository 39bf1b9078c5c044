#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

#include "platform/stop_signal.h"
#include "platform/stop_signal_posix.h"

namespace {

int pipeEnds[2] = {-1, -1};
std::atomic<bool> stopped{false};
std::atomic<bool> bySignal{false};

void wake() {
    stopped.store(true);
    char byte = 1;
    ssize_t ignored = write(pipeEnds[1], &byte, 1);
    (void)ignored;
}

void onSignal(int) {
    bySignal.store(true);
    wake();
}

void ensurePipe() {
    if (pipeEnds[0] >= 0) return;
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) pipeEnds[0] = pipeEnds[1] = -1;
}

}  // namespace

namespace stop_signal {

const char STOP_SOURCES[] = "Ctrl-C, Ctrl-\\ (SIGQUIT), SIGTERM, SIGHUP or a hang-up of the terminal";

void install() {
    ensurePipe();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Ctrl-\ would end the tool at once with a core dump, the camera moving.
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // A listener that goes away must not kill the tool; writes report EPIPE instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

void request() {
    ensurePipe();
    wake();
}

bool requested() { return stopped.load(); }

bool interrupted() { return bySignal.load(); }

std::chrono::steady_clock::time_point endBy() { return std::chrono::steady_clock::time_point::max(); }

int descriptor() {
    ensurePipe();
    return pipeEnds[0];
}

bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    ensurePipe();
    while (!requested()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd watch = {pipeEnds[0], POLLIN, 0};
        // Round up so that the wait never ends before its deadline.
        int timeout = static_cast<int>(left.count()) + 1;
        if (poll(&watch, 1, timeout) < 0 && errno != EINTR) return requested();
    }
    return true;
}

bool waitFor(int milliseconds) {
    return waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

}  // namespace stop_signal
