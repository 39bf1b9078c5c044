// The keyboard and screen of a person at a terminal: keys one at a time,
// without echo, and the screen's width; the screen is drawn with virtual
// terminal sequences. The platform parts are terminal_posix.cpp (termios)
// and terminal_win32.cpp (the console API); leaving restores the terminal
// as it was.
#pragma once

#include <memory>
#include <string>

enum class KeyKind { None, Character, Up, Down, Left, Right, Enter, Backspace, Tab, Escape };

struct Key {
    KeyKind kind = KeyKind::None;
    char character = 0;
};

class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool enter(std::string &error);  // false when standard input is not a terminal
    // The next key, or None after the timeout or when stop is requested.
    Key read(int timeoutMs);
    int columns() const;

    struct Saved;  // the settings to restore

private:
    std::unique_ptr<Saved> saved_;
    std::string pending_;
};

// The next key in the bytes a VT terminal sends (arrows as ESC [ A ... ESC [ D
// or ESC O A ...); the bytes used are removed. pending must not be empty.
Key takeKey(std::string &pending);
