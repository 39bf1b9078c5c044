#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/suspend_request.h"

namespace {

constexpr char SUSPEND_BYTE = 'z';
constexpr char END_BYTE = 'e';

// Requests, passed from the handler to next() through a pipe. Made once.
int requestPipe[2] = {-1, -1};
struct sigaction before {};

void onSuspend(int) {
    const int saved = errno;
    char byte = SUSPEND_BYTE;
    ssize_t ignored = write(requestPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

SuspendRequests::SuspendRequests() {
    if (requestPipe[0] < 0 && pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onSuspend;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, &before);
}

SuspendRequests::~SuspendRequests() {
    if (requestPipe[0] < 0) return;
    sigaction(SIGTSTP, &before, nullptr);
    // A request or an end not taken must not reach the next one.
    char byte = 0;
    while (read(requestPipe[0], &byte, 1) == 1) {}
}

bool SuspendRequests::next() {
    if (requestPipe[0] < 0) return false;
    while (true) {
        char byte = 0;
        const ssize_t count = read(requestPipe[0], &byte, 1);
        if (count == 1) return byte == SUSPEND_BYTE;
        if (count < 0 && errno != EAGAIN && errno != EINTR) return false;
        struct pollfd watch = {requestPipe[0], POLLIN, 0};
        if (poll(&watch, 1, -1) < 0 && errno != EINTR) return false;
    }
}

bool SuspendRequests::forgetPending() {
    char byte = 0;
    while (requestPipe[0] >= 0 && read(requestPipe[0], &byte, 1) == 1)
        if (byte == END_BYTE) return false;
    return true;
}

void SuspendRequests::end() {
    char byte = END_BYTE;
    ssize_t ignored = write(requestPipe[1], &byte, 1);
    (void)ignored;
}

void suspendProcess() {
    // The default action stops the whole process, as the shell expects; in
    // an orphaned process group the system discards the signal instead.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    struct sigaction own {};
    sigaction(SIGTSTP, &standard, &own);
    (void)raise(SIGTSTP);  // fails only for a signal number that is no signal
    sigaction(SIGTSTP, &own, nullptr);
}
