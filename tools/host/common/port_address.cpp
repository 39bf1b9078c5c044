#include "common/port_address.h"

#include <algorithm>
#include <cctype>

#include "common/text_number.h"

namespace {

constexpr char SEPARATOR[] = "://";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool allOf(const std::string &text, const char *extra) {
    return std::all_of(text.begin(), text.end(), [extra](unsigned char c) {
        return std::isalnum(c) != 0 || std::string(extra).find(static_cast<char>(c)) != std::string::npos;
    });
}

}  // namespace

bool parsePortAddress(const std::string &text, PortAddress &address, std::string &error) {
    address = PortAddress{};
    address.text = text;
    const size_t separator = text.find(SEPARATOR);
    if (separator == std::string::npos) return true;
    const std::string scheme = lowered(text.substr(0, separator));
    if (scheme == "tcp") address.kind = PortAddress::Kind::RawTcp;
    else if (scheme == "rfc2217") address.kind = PortAddress::Kind::Rfc2217;
    else {
        error = "'" + text + "': unknown scheme '" + text.substr(0, separator) + "', expected " + NETWORK_PORT_FORMS;
        return false;
    }
    const std::string rest = text.substr(separator + sizeof SEPARATOR - 1);
    const std::string expected = "'" + text + "': expected " + scheme + "://HOST:PORT";
    size_t colon = std::string::npos;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            error = expected + " (an IPv6 address in brackets: [::1]:PORT)";
            return false;
        }
        address.host = rest.substr(1, close - 1);
        colon = close + 1;
        if (address.host.empty() || !allOf(address.host, ":.%") || address.host.find(':') == std::string::npos) {
            error = expected + ": '" + address.host + "' is no IPv6 address";
            return false;
        }
    } else {
        colon = rest.rfind(':');
        if (colon == std::string::npos) {
            error = expected + ": the port is missing";
            return false;
        }
        address.host = rest.substr(0, colon);
        if (address.host.empty()) {
            error = expected + ": the host is missing";
            return false;
        }
        if (!allOf(address.host, ".-_")) {
            error = expected + ": '" + address.host + "' is no host name or IPv4 address";
            return false;
        }
    }
    const std::string port = rest.substr(colon + 1);
    long long number = 0;
    if (port.empty() || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        !parseInteger(port, 1, 65535, number)) {
        error = expected + ": the port must be a number from 1 to 65535, not '" + port + "'";
        return false;
    }
    address.port = static_cast<int>(number);
    return true;
}
