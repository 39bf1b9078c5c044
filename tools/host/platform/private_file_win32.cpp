#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_stream.h"
#include "platform/private_file.h"

namespace {

constexpr size_t READ_LIMIT = 4096;

}  // namespace

PrivateFileRead readPrivateFile(const std::string &path, std::string &text, std::string &error) {
    std::FILE *file = openFileStream(path, "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return PrivateFileRead::Missing;
        error = path + ": " + std::strerror(errno);
        return PrivateFileRead::Refused;
    }
    text.clear();
    char buffer[512];
    size_t got = 0;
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
    std::FILE *file = openFileStream(path, "wbx");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}
