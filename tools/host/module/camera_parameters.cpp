/*
 * Turns the announced parameters and the given overrides into one XML parameter text per camera
 * address. The announced defaults are laid down first, then the overrides are applied in the order
 * given, with address values collected apart because each of them stands for a camera of its own.
 * Once the list of addresses is settled the texts are written, and they differ from one camera to
 * the next in nothing but the address.
 */
#include "module/camera_parameters.h"

#include <algorithm>

#include "common/text_number.h"

namespace {

const char ADDRESS[] = "address";

// Neither quotes in a name nor '<' in a value can be carried: the module
// knows no XML escapes.
bool carriable(const std::string &name, const std::string &value, std::string &error) {
    // The size counts bytes, so a character that takes two bytes in UTF-8 uses up two of the
    // allowed 64.
    if (value.empty() || value.size() > PARAMETER_VALUE_MAX || value.find('<') != std::string::npos) {
        error = "--param " + name + "=" + value + ": expected a value of 1 to " + std::to_string(PARAMETER_VALUE_MAX) +
                " characters without '<'";
        return false;
    }
    return true;
}

std::string element(const std::string &name, const std::string &value) {
    return "<parameter name='" + name + "'>" + value + "</parameter>";
}

}  // namespace

bool buildCameraSetups(const Capabilities &capabilities, const std::vector<long long> &addresses,
                       const std::vector<std::pair<std::string, std::string>> &parameters,
                       std::vector<CameraSetup> &setups, std::string &error, bool parameterAddressesFirst) {
    std::vector<std::pair<std::string, std::string>> values;
    // The announced order is also the order of the elements in the text. An override replaces the
    // value in place, so of two for the same name the later one wins.
    for (const ParameterInfo &info : capabilities.parameters) values.emplace_back(info.name, info.defaultValue);
    std::vector<long long> wanted;
    for (const auto &parameter : parameters) {
        const std::string &name = parameter.first, &value = parameter.second;
        auto known = std::find_if(values.begin(), values.end(), [&](const auto &v) { return v.first == name; });
        if (known == values.end()) {
            std::string announced;
            for (const ParameterInfo &info : capabilities.parameters) announced += " " + info.name;
            error = "--param " + name + ": the module announces no such parameter (it announces:" + announced + ")";
            return false;
        }
        if (!carriable(name, value, error)) return false;
        long long address = 0;
        if (name == ADDRESS) {
            if (!parseInteger(value, CAMERA_ADDRESS_MIN, CAMERA_ADDRESS_MAX, address)) {
                error = "--param address=" + value + ": expected a camera address from " +
                        std::to_string(CAMERA_ADDRESS_MIN) + " to " + std::to_string(CAMERA_ADDRESS_MAX);
                return false;
            }
            // Several address parameters add up instead of replacing one another: address=2 and
            // address=5 give two setups.
            wanted.push_back(address);
        }
        known->second = value;
    }
    // With 3 in addresses and address=5 as a parameter the order is 3, 5, or 5, 3 when
    // parameterAddressesFirst is set.
    wanted.insert(parameterAddressesFirst ? wanted.end() : wanted.begin(), addresses.begin(), addresses.end());
    if (wanted.empty()) {
        const ParameterInfo *announced = capabilities.findParameter(ADDRESS);
        long long address = 1;
        // An announced default outside 0 to 99, or one that is no number, falls back to 1. It is
        // set again so that nothing depends on what a failed parse leaves behind.
        if (announced != nullptr &&
            !parseInteger(announced->defaultValue, CAMERA_ADDRESS_MIN, CAMERA_ADDRESS_MAX, address))
            address = 1;
        wanted.push_back(address);
    }
    // A failure above leaves the caller's list as it was, but a repeat found below leaves the
    // setups built before it. The list counts only when the result is true.
    setups.clear();
    for (long long address : wanted) {
        bool repeated =
            std::any_of(setups.begin(), setups.end(), [&](const CameraSetup &s) { return s.address == address; });
        if (repeated) {
            error = "camera address " + std::to_string(address) + " is given twice";
            return false;
        }
        std::string text = "<parameters>";
        for (const auto &[name, value] : values)
            text += element(name, name == ADDRESS ? std::to_string(address) : value);
        // A module that announces no address still gets one, as the last element.
        if (capabilities.findParameter(ADDRESS) == nullptr) text += element(ADDRESS, std::to_string(address));
        setups.push_back({static_cast<int>(address), text + "</parameters>"});
    }
    return true;
}
