// For the Windows files of this folder only: UTF-8 to the system's UTF-16
// and back, and the system's message for an error code.
#pragma once

#include <string>

std::wstring widen(const std::string &text);
std::string narrow(const std::wstring &text);
// "The system cannot find the file specified." without the line break, for
// GetLastError's code.
std::string systemMessage(unsigned long code);
