/*
 * Parses a signed decimal number and leaves value untouched on failure.
 */
#include "common/text_number.h"

#include <cerrno>
#include <cstdlib>

bool parseInteger(const std::string &text, long long minimum, long long maximum, long long &value) {
    if (text.empty()) return false;
    char first = text[0];
    // strtoll would skip leading white space; this refuses it.
    if (!(first == '-' || first == '+' || (first >= '0' && first <= '9'))) return false;
    // strtoll reports overflow only through errno, so it must start at 0.
    errno = 0;
    char *end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    if (parsed < minimum || parsed > maximum) return false;
    value = parsed;
    return true;
}
