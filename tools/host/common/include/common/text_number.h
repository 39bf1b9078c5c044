// Strict decimal integers for command lines and scripts: the whole text must
// be the number, within the range given.
#pragma once

#include <string>

bool parseInteger(const std::string &text, long long minimum, long long maximum, long long &value);
