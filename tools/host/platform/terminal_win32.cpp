#include <windows.h>

#include "platform/stop_signal.h"
#include "platform/stop_signal_win32.h"
#include "platform/terminal.h"

struct Terminal::Saved {
    HANDLE input;
    HANDLE output;
    DWORD inputMode;
    DWORD outputMode;
    bool outputIsConsole;
};

namespace {

constexpr int FALLBACK_COLUMNS = 80;
constexpr int FALLBACK_ROWS = 24;
constexpr char CTRL_Z = '\x1a';

// The console's keys in the bytes a VT terminal sends for them, so that one
// reader serves both.
struct VirtualKey {
    WORD code;
    const char *bytes;
};
constexpr VirtualKey VIRTUAL_KEYS[] = {{VK_UP, "\x1b[A"},   {VK_DOWN, "\x1b[B"}, {VK_RIGHT, "\x1b[C"},
                                       {VK_LEFT, "\x1b[D"}, {VK_RETURN, "\r"},   {VK_BACK, "\x7f"},
                                       {VK_TAB, "\t"},      {VK_ESCAPE, "\x1b"}};

// Right Alt with Ctrl is AltGr, which types characters of its own.
bool altHeld(DWORD state) {
    return (state & LEFT_ALT_PRESSED) != 0 ||
           ((state & RIGHT_ALT_PRESSED) != 0 && (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) == 0);
}

// The bytes of a key the tool knows, or none: as on a VT terminal, a named
// key with Shift, Ctrl or Alt, a character with Alt and every key without a
// character (F-keys, Home, ...) do nothing. A console has no job control, so
// Ctrl-Z is such a key too.
std::string bytesOf(const KEY_EVENT_RECORD &key) {
    const DWORD state = key.dwControlKeyState;
    const DWORD modifiers =
        SHIFT_PRESSED | LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
    for (const VirtualKey &virtualKey : VIRTUAL_KEYS)
        if (virtualKey.code == key.wVirtualKeyCode) return (state & modifiers) != 0 ? std::string() : virtualKey.bytes;
    wchar_t character = key.uChar.UnicodeChar;
    if (altHeld(state) || character == CTRL_Z) return {};
    // Ctrl-C comes as character 3 once the console no longer processes it.
    if (character > 0 && character < 0x80) return std::string(1, static_cast<char>(character));
    return {};
}

}  // namespace

Terminal::Terminal() = default;

bool Terminal::enter(std::string &error) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inputMode = 0, outputMode = 0;
    if (!GetConsoleMode(input, &inputMode)) {
        error = "interactive mode needs a console on standard input";
        return false;
    }
    bool outputIsConsole = GetConsoleMode(output, &outputMode) != 0;
    // Keys one by one, unechoed, and Ctrl-C as a key, as on a raw terminal;
    // and word of the window's new size.
    DWORD raw = (inputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)) |
                ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;
    if (!SetConsoleMode(input, raw)) {
        error = "cannot set up the console's input";
        return false;
    }
    saved_ = std::make_unique<Saved>(Saved{input, output, inputMode, outputMode, outputIsConsole});
    // The screen is drawn with VT sequences, which the console takes once asked.
    if (outputIsConsole)
        SetConsoleMode(output, outputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

Terminal::~Terminal() {
    if (!saved_) return;
    SetConsoleMode(saved_->input, saved_->inputMode);
    if (saved_->outputIsConsole) SetConsoleMode(saved_->output, saved_->outputMode);
}

// Nothing continues a console program that stopped itself.
void Terminal::suspend() { pending_.clear(); }

bool Terminal::hungUp() { return hungUp_; }

int Terminal::columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return FALLBACK_COLUMNS;
}

int Terminal::rows() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Bottom - info.srWindow.Top + 1;
    return FALLBACK_ROWS;
}

Key Terminal::read(int timeoutMs) {
    if (!saved_) return {};
    if (hungUp_) return {KeyKind::HangUp, 0};
    auto deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (true) {
        // The console gives whole keys, so what is pending is complete.
        while (!pending_.empty()) {
            Key key = takeKey(pending_, true);
            if (key.kind != KeyKind::Unknown && key.kind != KeyKind::None) return key;
        }
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return {};
        HANDLE watched[2] = {saved_->input, stop_signal::event()};
        DWORD woken = WaitForMultipleObjects(2, watched, FALSE, static_cast<DWORD>(deadline - now));
        if (woken == WAIT_TIMEOUT || woken == WAIT_OBJECT_0 + 1) return {};
        INPUT_RECORD records[32];
        DWORD count = 0;
        // A console that is gone fails the wait and the read at once, for ever.
        if (woken != WAIT_OBJECT_0 || !ReadConsoleInputW(saved_->input, records, 32, &count)) {
            hungUp_ = true;
            return {KeyKind::HangUp, 0};
        }
        bool resized = false;
        for (DWORD i = 0; i < count; ++i) {
            resized = resized || records[i].EventType == WINDOW_BUFFER_SIZE_EVENT;
            if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown) continue;
            const KEY_EVENT_RECORD &key = records[i].Event.KeyEvent;
            for (WORD repeat = 0; repeat < key.wRepeatCount; ++repeat) pending_ += bytesOf(key);
        }
        if (resized) return {KeyKind::Resize, 0};
    }
}
