#include "listen_address.h"

#include <cctype>

namespace {

bool parsePort(const std::string &text, int &port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    port = value;
    return true;
}

std::string lowered(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Four decimal parts of 0 to 255.
bool isIpv4Literal(const std::string &text) {
    int parts = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// Hexadecimal groups and colons (a dotted IPv4 tail allowed); the resolver
// checks the rest.
bool looksLikeIpv6Literal(const std::string &text) {
    return text.find(':') != std::string::npos &&
           text.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos;
}

}  // namespace

bool parseListenAddress(const std::string &text, ListenAddress &address, std::string &error) {
    std::string host;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "expected [ADDRESS]:PORT, got '" + text + "'";
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        size_t colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) {
            error = "expected ADDRESS:PORT (an IPv6 address in brackets), got '" + text + "'";
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) {
        error = "no address before the port in '" + text + "'";
        return false;
    }
    bool bracketed = text[0] == '[';
    if (bracketed ? !looksLikeIpv6Literal(host) : !(isIpv4Literal(host) || lowered(host) == "localhost")) {
        error = "'" + host + "' is no IPv4 address, IPv6 address in brackets or localhost";
        return false;
    }
    if (!parsePort(port, address.port)) {
        error = "the port in '" + text + "' is not a number from 0 to 65535";
        return false;
    }
    address.host = host;
    return true;
}

bool isLoopbackHost(const std::string &host) {
    std::string name = lowered(host);
    if (name == "localhost" || name == "::1") return true;
    return name.rfind("127.", 0) == 0 && name.find_first_not_of("0123456789.") == std::string::npos;
}

bool isAllowedLoopbackHostHeader(const std::string &hostHeader, const ListenAddress &listening) {
    std::string header = lowered(hostHeader);
    std::string own = listening.host.find(':') != std::string::npos ? "[" + listening.host + "]" : listening.host;
    const std::string suffix = ":" + std::to_string(listening.port);
    for (const std::string &name :
         {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), lowered(own)}) {
        if (header == name + suffix) return true;
        if (listening.port == 80 && header == name) return true;
    }
    return false;
}
