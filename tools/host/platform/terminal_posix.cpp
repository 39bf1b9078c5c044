#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/stop_signal.h"
#include "platform/stop_signal_posix.h"
#include "platform/suspend_request.h"
#include "platform/terminal.h"

struct Terminal::Saved {
    termios settings;
    termios raw;
    struct sigaction suspendAction;  // what SIGTSTP did before
    struct sigaction resizeAction;
};

namespace {

constexpr int FALLBACK_COLUMNS = 80;
constexpr int FALLBACK_ROWS = 24;
// How long the rest of an escape sequence may take to come: a key's bytes
// come together, so a lone ESC after this is the Escape key. Long enough
// for a sequence split by a slow link.
constexpr int SEQUENCE_WAIT_MS = 150;
constexpr char SUSPEND_BYTE = 'z';
constexpr char RESIZE_BYTE = 'w';

// The terminal's signals, passed from their handler to read() through a pipe.
int signalPipe[2] = {-1, -1};

void onTerminalSignal(int signal) {
    const int saved = errno;
    char byte = signal == SIGTSTP ? SUSPEND_BYTE : RESIZE_BYTE;
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

bool hungUpEvents(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

// What woke a wait for the terminal's bytes, its signals or a stop request.
struct Watch {
    bool input = false, signal = false, stop = false, hangUp = false;
    bool timedOut = false;
};
Watch watch(int timeoutMs) {
    struct pollfd fds[3] = {
        {STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {stop_signal::descriptor(), POLLIN, 0}};
    Watch seen;
    int ready = poll(fds, 3, timeoutMs);
    seen.timedOut = ready == 0;
    if (ready <= 0) return seen;
    seen.input = (fds[0].revents & POLLIN) != 0;
    seen.hangUp = hungUpEvents(fds[0].revents);
    seen.signal = fds[1].revents != 0;
    seen.stop = fds[2].revents != 0;
    return seen;
}

}  // namespace

Terminal::Terminal() = default;

bool Terminal::enter(std::string &error) {
    termios settings{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &settings) != 0) {
        error = "interactive mode needs a terminal on standard input";
        return false;
    }
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot watch the terminal's signals: ") + std::strerror(errno);
        return false;
    }
    auto saved = std::make_unique<Saved>();
    saved->settings = settings;
    // Keys arrive one by one and unechoed; Ctrl-C, Ctrl-\ and Ctrl-Z arrive
    // as keys. Output processing stays on so that a newline still returns
    // the carriage.
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    saved->raw = settings;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) {
        error = std::string("cannot set up the terminal: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onTerminalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, &saved->suspendAction);
    sigaction(SIGWINCH, &action, &saved->resizeAction);
    saved_ = std::move(saved);
    return true;
}

Terminal::~Terminal() {
    if (!saved_) return;
    sigaction(SIGTSTP, &saved_->suspendAction, nullptr);
    sigaction(SIGWINCH, &saved_->resizeAction, nullptr);
    if (!hungUp_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

void Terminal::suspend() {
    pending_.clear();
    if (!saved_ || hungUp_) return;
    // Keys typed with Ctrl-Z must not act once the tool is continued.
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_->settings);
    suspendProcess();
    // Continued: the shell may have changed the terminal meanwhile.
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_->raw);
}

bool Terminal::hungUp() {
    if (!hungUp_ && saved_) {
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        hungUp_ = poll(&input, 1, 0) > 0 && hungUpEvents(input.revents);
    }
    return hungUp_;
}

int Terminal::columns() const {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return FALLBACK_COLUMNS;
}

int Terminal::rows() const {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
    return FALLBACK_ROWS;
}

Key Terminal::read(int timeoutMs) {
    if (!saved_) return {};
    if (hungUp_) return {KeyKind::HangUp, 0};
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (!pending_.empty()) {
            Key key = takeKey(pending_, false);
            if (key.kind == KeyKind::Unknown) continue;
            if (key.kind != KeyKind::None) return key;
        }
        // The rest of a sequence begun is waited for, however short the
        // caller's wait.
        const bool partial = !pending_.empty();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!partial && left <= 0) return {};
        Watch seen = watch(partial ? SEQUENCE_WAIT_MS : static_cast<int>(left));
        if (seen.signal) {
            char byte = 0;
            if (::read(signalPipe[0], &byte, 1) == 1)
                return {byte == SUSPEND_BYTE ? KeyKind::Suspend : KeyKind::Resize, 0};
        }
        if (seen.stop) return {};
        if (seen.input || seen.hangUp) {
            char chunk[64];
            ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (count > 0) {
                pending_.append(chunk, static_cast<size_t>(count));
                continue;
            }
            // A terminal that hung up reads as its end, or EIO for a pty
            // whose other side closed; poll would wake at once for ever.
            if ((count == 0 && seen.hangUp) || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                hungUp_ = true;
                return {KeyKind::HangUp, 0};
            }
            continue;
        }
        if (partial && seen.timedOut) {
            Key key = takeKey(pending_, true);
            if (key.kind != KeyKind::Unknown && key.kind != KeyKind::None) return key;
        }
    }
}
