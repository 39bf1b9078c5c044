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

// The console's keys in the bytes a VT terminal sends for them, so that one
// reader serves both.
struct VirtualKey {
    WORD code;
    const char *bytes;
};
constexpr VirtualKey VIRTUAL_KEYS[] = {{VK_UP, "\x1b[A"},   {VK_DOWN, "\x1b[B"}, {VK_RIGHT, "\x1b[C"},
                                       {VK_LEFT, "\x1b[D"}, {VK_RETURN, "\r"},   {VK_BACK, "\x7f"},
                                       {VK_TAB, "\t"},      {VK_ESCAPE, "\x1b"}};

std::string bytesOf(const KEY_EVENT_RECORD &key) {
    for (const VirtualKey &virtualKey : VIRTUAL_KEYS)
        if (virtualKey.code == key.wVirtualKeyCode) return virtualKey.bytes;
    wchar_t character = key.uChar.UnicodeChar;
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
    // Keys one by one, unechoed, and Ctrl-C as a key, as on a raw terminal.
    DWORD raw = (inputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)) |
                ENABLE_EXTENDED_FLAGS;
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

int Terminal::columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return FALLBACK_COLUMNS;
}

Key Terminal::read(int timeoutMs) {
    if (!saved_) return {};
    auto deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (pending_.empty()) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return {};
        HANDLE watched[2] = {saved_->input, stop_signal::event()};
        DWORD woken = WaitForMultipleObjects(2, watched, FALSE, static_cast<DWORD>(deadline - now));
        if (woken != WAIT_OBJECT_0) return {};
        INPUT_RECORD records[32];
        DWORD count = 0;
        if (!ReadConsoleInputW(saved_->input, records, 32, &count)) return {};
        for (DWORD i = 0; i < count; ++i) {
            if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown) continue;
            const KEY_EVENT_RECORD &key = records[i].Event.KeyEvent;
            for (WORD repeat = 0; repeat < key.wRepeatCount; ++repeat) pending_ += bytesOf(key);
        }
    }
    return takeKey(pending_);
}
