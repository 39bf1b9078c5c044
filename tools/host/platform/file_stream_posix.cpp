/*
 * The path's bytes go to fopen unchanged, since POSIX file names are plain bytes.
 */
#include "platform/file_stream.h"

std::FILE *openFileStream(const std::string &path, const char *mode) { return std::fopen(path.c_str(), mode); }
