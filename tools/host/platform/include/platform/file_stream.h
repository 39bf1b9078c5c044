// A file opened as a C stream by a UTF-8 path: fopen on POSIX
// (file_stream_posix.cpp), _wfopen on Windows (file_stream_win32.cpp),
// whose fopen would read the path in the ANSI code page.
#pragma once

#include <cstdio>
#include <string>

// Null with errno set, as fopen.
std::FILE *openFileStream(const std::string &path, const char *mode);
