// A small file only its owner may read, such as a token kept across runs:
// on POSIX made with mode 0600 and refused when its group or others may
// read it (private_file_posix.cpp); on Windows made and read as any file
// of the user's, whose folder's permissions it takes (private_file_win32.cpp).
#pragma once

#include <string>

enum class PrivateFileRead { Read, Missing, Refused };

// Refused with a message naming the file and what is wrong with it.
PrivateFileRead readPrivateFile(const std::string &path, std::string &text, std::string &error);
// Makes the file, which must not exist yet; false with a message.
bool createPrivateFile(const std::string &path, const std::string &text, std::string &error);
