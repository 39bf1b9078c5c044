// The keyboard and screen of a person at a terminal: keys one at a time,
// without echo, and the screen's width. The platform part is
// terminal_posix.cpp; leaving restores the terminal as it was.
#pragma once

#include <string>

enum class KeyKind { None, Character, Up, Down, Left, Right, Enter, Backspace, Tab, Escape };

struct Key {
    KeyKind kind = KeyKind::None;
    char character = 0;
};

class Terminal {
public:
    Terminal() = default;
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool enter(std::string &error);  // false when standard input is not a terminal
    // The next key, or None after the timeout or when stop is requested.
    Key read(int timeoutMs);
    int columns() const;

private:
    bool entered_ = false;
    std::string pending_;
    unsigned char saved_[256] = {};  // the termios settings to restore
};
