#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stop_signal.h"
#include "platform/stop_signal_posix.h"
#include "platform/terminal.h"

struct Terminal::Saved {
    termios settings;
};

namespace {

constexpr int NARROWEST = 20;  // below this the reported width is not believed
constexpr int FALLBACK_COLUMNS = 80;

}  // namespace

Terminal::Terminal() = default;

bool Terminal::enter(std::string &error) {
    termios settings{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &settings) != 0) {
        error = "interactive mode needs a terminal on standard input";
        return false;
    }
    auto saved = std::make_unique<Saved>(Saved{settings});
    // Keys arrive one by one and unechoed; Ctrl-C arrives as a key. Output
    // processing stays on so that a newline still returns the carriage.
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) {
        error = std::string("cannot set up the terminal: ") + std::strerror(errno);
        return false;
    }
    saved_ = std::move(saved);
    return true;
}

Terminal::~Terminal() {
    if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

int Terminal::columns() const {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > NARROWEST) return size.ws_col;
    return FALLBACK_COLUMNS;
}

Key Terminal::read(int timeoutMs) {
    if (pending_.empty()) {
        struct pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_signal::descriptor(), POLLIN, 0}};
        if (poll(watch, 2, timeoutMs) <= 0 || watch[1].revents != 0) return {};
        char chunk[64];
        ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) return {};
        pending_.append(chunk, static_cast<size_t>(count));
    }
    return takeKey(pending_);
}
