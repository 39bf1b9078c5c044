#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/standard_streams.h"
#include "platform/stream_write.h"
#include "platform/win32_text.h"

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
        // The C stream and the process's standard handle are set separately: freopen serves stdio,
        // SetStdHandle serves later GetStdHandle calls such as writeWhole's. If freopen fails, the
        // handle stays as it was.
        if (std::freopen("NUL", stream.mode, stream.file) == nullptr) continue;
        HANDLE opened = CreateFileW(L"NUL", stream.which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (opened != INVALID_HANDLE_VALUE) SetStdHandle(stream.which, opened);
    }
}

StreamWrite writeWhole(StandardStream stream, const std::string &text) {
    HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // With no handle the text is discarded and counts as written, so a missing stream does not end
    // the run.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
    // Lines end as the C runtime's text mode ends them on Windows.
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    constexpr size_t LARGEST_WRITE = 1 << 20;
    for (size_t done = 0; done < lines.size();) {
        DWORD written = 0;
        // Capped at 1 MiB, so the size fits a DWORD: 2.5 MiB takes at least three calls. The
        // parentheses keep a min macro from windows.h from expanding here.
        const DWORD size = static_cast<DWORD>((std::min)(lines.size() - done, LARGEST_WRITE));
        if (!WriteFile(handle, lines.data() + done, size, &written, nullptr)) {
            const DWORD code = GetLastError();
            StreamWrite failed;
            failed.written = false;
            // A pipe whose reader has closed it: Windows says ERROR_NO_DATA
            // while it is being closed and ERROR_BROKEN_PIPE once it is; wine
            // says ERROR_PIPE_NOT_CONNECTED.
            failed.readerGone = code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
            failed.reason = systemMessage(code);
            return failed;
        }
        if (written == 0) Sleep(10);  // a console that takes nothing for now
        // Counts converted bytes, carriage returns included, so a partial write resumes at the
        // right place.
        done += written;
    }
    return {};
}

// A Windows pipe's write end cannot tell what its reader has left unread.
size_t unreadInPipe(StandardStream) { return 0; }

bool streamsShareOnePipe() { return false; }
