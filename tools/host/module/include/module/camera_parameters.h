// The parameter text for each camera's instance, in the capability text's own
// form: every announced parameter with its default, overridden by --param and
// by the camera's address.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "module/capabilities.h"

// The addresses a camera on the line can have: the address field carries two
// decimal digits.
constexpr int CAMERA_ADDRESS_MIN = 0;
constexpr int CAMERA_ADDRESS_MAX = 99;

// The module reads a parameter value of up to this many characters.
constexpr size_t PARAMETER_VALUE_MAX = 64;

struct CameraSetup {
    int address = 0;
    std::string parameterText;
};

// One setup per address (the announced default address when none is given),
// the addresses given apart first unless parameterAddressesFirst (an address
// parameter was given before them). False with a message when a name is not
// announced, a value cannot be carried in the text, or an address repeats.
bool buildCameraSetups(const Capabilities &capabilities, const std::vector<long long> &addresses,
                       const std::vector<std::pair<std::string, std::string>> &parameters,
                       std::vector<CameraSetup> &setups, std::string &error, bool parameterAddressesFirst = false);
