/*
 * The mode is widened along with the path, because _wfopen takes both as wide strings.
 */
#include "platform/file_stream.h"
#include "platform/win32_text.h"

std::FILE *openFileStream(const std::string &path, const char *mode) {
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
}
