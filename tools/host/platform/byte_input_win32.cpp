#include <windows.h>

#include <algorithm>

#include "platform/byte_input.h"
#include "platform/stop_signal.h"
#include "platform/stop_signal_win32.h"
#include "platform/win32_text.h"

struct ByteInput::Source {
    HANDLE handle;
    bool owned;
};

namespace {

// How often a pipe with nothing in it is looked at again.
constexpr DWORD PIPE_POLL_MS = 20;

enum class Ready { Yes, Stopped, Ended, Failed };

// Waits until a read of the handle would not block past a stop request.
// Pipes are peeked at (a blocking read would not see the stop), a console
// is waited on with the stop; files and the null device never block.
Ready waitForBytes(HANDLE handle, DWORD &available, std::string &error) {
    available = 0;
    DWORD consoleMode = 0;
    switch (GetFileType(handle)) {
        case FILE_TYPE_PIPE:
            while (true) {
                if (stop_signal::requested()) return Ready::Stopped;
                if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
                    DWORD code = GetLastError();
                    if (code == ERROR_BROKEN_PIPE) return Ready::Ended;
                    return Ready::Yes;  // not a pipe that can be peeked at: read as a file
                }
                if (available > 0) return Ready::Yes;
                WaitForSingleObject(stop_signal::event(), PIPE_POLL_MS);
            }
        case FILE_TYPE_CHAR:
            if (GetConsoleMode(handle, &consoleMode)) {
                HANDLE watched[2] = {handle, stop_signal::event()};
                DWORD woken = WaitForMultipleObjects(2, watched, FALSE, INFINITE);
                if (woken == WAIT_OBJECT_0 + 1) return Ready::Stopped;
                if (woken != WAIT_OBJECT_0) {
                    error = systemMessage(GetLastError());
                    return Ready::Failed;
                }
            }
            return Ready::Yes;
        default: return stop_signal::requested() ? Ready::Stopped : Ready::Yes;
    }
}

}  // namespace

ByteInput::ByteInput(std::unique_ptr<Source> source) : source_(std::move(source)) {}

ByteInput::~ByteInput() {
    if (source_->owned) CloseHandle(source_->handle);
}

std::unique_ptr<ByteInput> ByteInput::standardInput() {
    return std::unique_ptr<ByteInput>(
        new ByteInput(std::make_unique<Source>(Source{GetStdHandle(STD_INPUT_HANDLE), false})));
}

std::unique_ptr<ByteInput> ByteInput::openFile(const std::string &path, std::string &error) {
    HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + systemMessage(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<ByteInput>(new ByteInput(std::make_unique<Source>(Source{handle, true})));
}

ReadStatus ByteInput::read(uint8_t *buffer, size_t size, size_t &count, std::string &error) {
    count = 0;
    HANDLE handle = source_->handle;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ReadStatus::End;
    DWORD available = 0;
    switch (waitForBytes(handle, available, error)) {
        case Ready::Stopped: return ReadStatus::Stopped;
        case Ready::Ended: return ReadStatus::End;
        case Ready::Failed: return ReadStatus::Failed;
        case Ready::Yes: break;
    }
    DWORD wanted = static_cast<DWORD>(available > 0 ? std::min<size_t>(size, available) : size);
    DWORD got = 0;
    if (!ReadFile(handle, buffer, wanted, &got, nullptr)) {
        DWORD code = GetLastError();
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return ReadStatus::End;
        if (code == ERROR_OPERATION_ABORTED && stop_signal::requested()) return ReadStatus::Stopped;
        error = systemMessage(code);
        return ReadStatus::Failed;
    }
    if (got == 0) return stop_signal::requested() ? ReadStatus::Stopped : ReadStatus::End;
    count = got;
    return ReadStatus::Data;
}
