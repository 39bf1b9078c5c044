/*
 * Reads a small file into a string, with absence told apart from other failures, and writes a
 * string to a file that must not exist yet.
 */
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_stream.h"
#include "platform/private_file.h"
#include "platform/win32_text.h"

namespace {

constexpr size_t READ_LIMIT = 4096;

}  // namespace

PrivateFileRead readPrivateFile(const std::string &path, std::string &text, std::string &error) {
    std::FILE *file = openFileStream(path, "rb");
    if (file == nullptr) {
        // Absence leaves error and text untouched.
        if (errno == ENOENT) return PrivateFileRead::Missing;
        error = path + ": " + std::strerror(errno);
        return PrivateFileRead::Refused;
    }
    text.clear();
    char buffer[512];
    size_t got = 0;
    // A length of exactly 4096 still allows one more read, so a longer file ends with 4097 to 4608
    // bytes in text and still returns Read.
    while (text.size() <= READ_LIMIT && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot be read";
        return PrivateFileRead::Refused;
    }
    return PrivateFileRead::Read;
}

bool createPrivateFile(const std::string &path, const std::string &text, std::string &error) {
    // CREATE_NEW fails when the path exists, so an existing file is never overwritten.
    HANDLE file =
        CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": " + systemMessage(GetLastError());
        return false;
    }
    DWORD written = 0;
    const bool wrote =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 && written == text.size();
    // Taken before CloseHandle, which may change the last error.
    const DWORD failure = wrote ? 0 : GetLastError();
    CloseHandle(file);
    if (!wrote) {
        // The handle shares nothing, so deletion has to follow the close; a partial file left
        // behind would make the next CREATE_NEW fail.
        DeleteFileW(widen(path).c_str());
        error = path + ": " + systemMessage(failure);
        return false;
    }
    return true;
}
