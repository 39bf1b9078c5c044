// How frames and notes are written as text, one line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string hexBytes(const uint8_t *bytes, size_t length);
std::string printableBytes(const uint8_t *bytes, size_t length);  // '.' for anything not printable
std::string secondsStamp(double seconds);                         // "[  12.345]"

// "[stamp] HEX  PRINTABLE  MEANING", with the cause appended when given;
// the short form leaves out the hexadecimal bytes.
std::string frameLine(const std::string &stamp, const uint8_t *bytes, size_t length, const std::string &cause,
                      bool withHex = true);
