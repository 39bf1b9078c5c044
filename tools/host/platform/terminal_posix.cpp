#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stop_signal.h"
#include "platform/terminal.h"

static_assert(sizeof(termios) <= 256, "termios fits the saved settings");

bool Terminal::enter(std::string &error) {
    termios settings {};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &settings) != 0) {
        error = "interactive mode needs a terminal on standard input";
        return false;
    }
    std::memcpy(saved_, &settings, sizeof settings);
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
    entered_ = true;
    return true;
}

Terminal::~Terminal() {
    if (!entered_) return;
    termios settings {};
    std::memcpy(&settings, saved_, sizeof settings);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

int Terminal::columns() const {
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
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
    char first = pending_[0];
    if (first == '\x1b' && pending_.size() >= 3 && (pending_[1] == '[' || pending_[1] == 'O')) {
        char code = pending_[2];
        pending_.erase(0, 3);
        switch (code) {
            case 'A': return {KeyKind::Up, 0};
            case 'B': return {KeyKind::Down, 0};
            case 'C': return {KeyKind::Right, 0};
            case 'D': return {KeyKind::Left, 0};
            default: return {KeyKind::None, 0};
        }
    }
    pending_.erase(0, 1);
    switch (first) {
        case '\x1b': return {KeyKind::Escape, 0};
        case '\r':
        case '\n': return {KeyKind::Enter, 0};
        case '\t': return {KeyKind::Tab, 0};
        case '\x7f':
        case '\b': return {KeyKind::Backspace, 0};
        default: return {KeyKind::Character, first};
    }
}
