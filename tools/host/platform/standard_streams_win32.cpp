#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/standard_streams.h"

void openClosedStandardStreams() {
    struct Stream {
        DWORD which;
        std::FILE *file;
        const char *mode;
    };
    const Stream streams[] = {
        {STD_INPUT_HANDLE, stdin, "r"}, {STD_OUTPUT_HANDLE, stdout, "w"}, {STD_ERROR_HANDLE, stderr, "w"}};
    for (const Stream &stream : streams) {
        HANDLE handle = GetStdHandle(stream.which);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        if (std::freopen("NUL", stream.mode, stream.file) == nullptr) continue;
        HANDLE opened = CreateFileW(L"NUL", stream.which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (opened != INVALID_HANDLE_VALUE) SetStdHandle(stream.which, opened);
    }
}

bool readerHasGone(int error) {
    DWORD code = GetLastError();
    return error == EPIPE || code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA;
}
