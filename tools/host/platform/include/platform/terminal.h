// The keyboard and screen of a person at a terminal: keys one at a time,
// without echo, and the screen's size; the screen is drawn with virtual
// terminal sequences. The platform parts are terminal_posix.cpp (termios)
// and terminal_win32.cpp (the console API); leaving restores the terminal
// as it was.
#pragma once

#include <memory>
#include <string>

enum class KeyKind {
    None,       // nothing yet
    Character,  // a byte the terminal sent as it is, control characters included
    Up,
    Down,
    Left,
    Right,
    Enter,
    Backspace,
    Tab,
    Escape,
    Unknown,  // a key the tool has no use for (F-keys, keys with modifiers, ...)
    Suspend,  // SIGTSTP from outside; in raw mode Ctrl-Z is Character 0x1A
    Resize,   // the window changed size
    HangUp,   // the terminal is gone; every read from here on says so
};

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
    // The next key the tool may act on, or None after the timeout or when
    // stop is requested. Unknown keys are passed over.
    Key read(int timeoutMs);
    // Gives the terminal back as it was and suspends the tool as a job
    // control shell expects; once the tool is continued the terminal is
    // taken back. Returns at once where nothing can continue the tool (no
    // job control, an orphaned process group, Windows). Keys read with the
    // one that asked for the suspend, and not yet taken, are dropped.
    void suspend();
    // True once the terminal has hung up: drawing on it is over.
    bool hungUp();
    int columns() const;
    int rows() const;

    struct Saved;  // the settings to restore

private:
    std::unique_ptr<Saved> saved_;
    std::string pending_;
    bool hungUp_ = false;
};

// The next key in the bytes a VT terminal sends; the bytes used are removed.
// An escape sequence is taken whole: CSI (ESC [, parameter and intermediate
// bytes, a final byte) and SS3 (ESC O, a final byte); only the plain arrows
// among them are known keys, the rest are Unknown, as is ESC before any
// other key (Alt) but Space: Space is never part of another key, so ESC
// then Space is Escape then Space, and Space cuts a sequence short. While a sequence may still be incomplete, None is
// given and nothing is taken, unless idle says that no more bytes came for a while: then a lone ESC is Escape and an
// unfinished sequence Unknown. pending must not be empty.
Key takeKey(std::string &pending, bool idle);
