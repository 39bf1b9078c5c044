// The parameter text of kvdll_init read as the real module reads it: every
// "<parameter name='NAME'>VALUE</parameter>" element, with a name and a
// value of 1 to 64 characters, in text order, and a value read as the
// module converts it to an address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ParameterElement {
    std::string name;
    std::string value;
};

// Null reads as an empty text.
std::vector<ParameterElement> parameterElements(const char *text);

// As the module converts a value: blanks, a sign, the digits up to the first
// other character; no digits give 0; beyond 32 bits the nearest limit.
int32_t addressValue(const std::string &value);
// Blanks, an optional sign, one or more digits, blanks: a value that means
// the number it shows.
bool plainDecimal(const std::string &value);
