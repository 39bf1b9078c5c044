#include "web/listen_address.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace {

using Ipv6 = std::array<uint8_t, 16>;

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

std::string withoutBrackets(const std::string &name) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return name.substr(1, name.size() - 2);
    return name;
}

// Four decimal parts of 0 to 255.
bool parseIpv4(const std::string &text, std::array<uint8_t, 4> &bytes) {
    size_t parts = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (parts == bytes.size() || part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
        bytes[parts++] = static_cast<uint8_t>(std::stoi(part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == bytes.size();
}

bool isIpv4Literal(const std::string &text) {
    std::array<uint8_t, 4> bytes{};
    return parseIpv4(text, bytes);
}

// Colon-separated groups of one to four hexadecimal digits, the last two
// of which may be written as a dotted IPv4 address.
bool parseGroups(const std::string &text, bool ipv4Tail, std::vector<uint16_t> &groups) {
    if (text.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        std::string group = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos && ipv4Tail && group.find('.') != std::string::npos) {
            std::array<uint8_t, 4> v4{};
            if (!parseIpv4(group, v4)) return false;
            groups.push_back(static_cast<uint16_t>(v4[0] << 8 | v4[1]));
            groups.push_back(static_cast<uint16_t>(v4[2] << 8 | v4[3]));
            return true;
        }
        if (group.empty() || group.size() > 4 || group.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        groups.push_back(static_cast<uint16_t>(std::stoul(group, nullptr, 16)));
        if (colon == std::string::npos) return true;
        start = colon + 1;
    }
}

// Any spelling of an IPv6 address without a zone: "::1", "::ffff:7f00:1",
// "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1".
bool parseIpv6(const std::string &text, Ipv6 &bytes) {
    if (text.size() > 45) return false;
    std::vector<uint16_t> head;
    std::vector<uint16_t> tail;
    size_t gap = text.find("::");
    if (gap == std::string::npos) {
        if (!parseGroups(text, true, head) || head.size() != 8) return false;
    } else {
        if (text.find("::", gap + 1) != std::string::npos) return false;
        if (!parseGroups(text.substr(0, gap), false, head) || !parseGroups(text.substr(gap + 2), true, tail) ||
            head.size() + tail.size() > 7)
            return false;
    }
    std::array<uint16_t, 8> groups{};
    for (size_t i = 0; i < head.size(); ++i) groups[i] = head[i];
    for (size_t i = 0; i < tail.size(); ++i) groups[8 - tail.size() + i] = tail[i];
    for (size_t i = 0; i < groups.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(groups[i] & 0xFF);
    }
    return true;
}

bool isIpv6Loopback(const Ipv6 &bytes) {
    static const Ipv6 one{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool mapped = true;
    for (size_t i = 0; i < 10; ++i) mapped = mapped && bytes[i] == 0;
    mapped = mapped && bytes[10] == 0xFF && bytes[11] == 0xFF;
    return bytes == one || (mapped && bytes[12] == 127);
}

bool isLoopbackName(const std::string &name) {
    std::array<uint8_t, 4> v4{};
    Ipv6 v6{};
    return name == "localhost" || (parseIpv4(name, v4) && v4[0] == 127) || (parseIpv6(name, v6) && isIpv6Loopback(v6));
}

// Letters, digits and hyphens in dot-separated labels of at most 63.
bool isDnsName(const std::string &name) {
    if (name.empty() || name.size() > 253) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
    return false;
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
    Ipv6 v6{};
    if (bracketed ? !parseIpv6(host, v6) : !(isIpv4Literal(host) || lowered(host) == "localhost")) {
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

bool isLoopbackHost(const std::string &host) { return isLoopbackName(lowered(host)); }

bool isEveryAddress(const std::string &host) {
    Ipv6 v6{};
    return host == "0.0.0.0" || (parseIpv6(host, v6) && v6 == Ipv6{});
}

HostRule hostRuleFor(const ListenAddress &listening, int boundPort, const std::vector<std::string> &machineAddresses,
                     const std::vector<std::string> &givenNames) {
    HostRule rule;
    rule.port = boundPort;
    const bool everywhere = isEveryAddress(listening.host);
    rule.loopbackNames = everywhere || isLoopbackHost(listening.host);
    if (everywhere) rule.names = machineAddresses;
    else rule.names.push_back(listening.host);
    rule.names.insert(rule.names.end(), givenNames.begin(), givenNames.end());
    for (std::string &name : rule.names) name = lowered(withoutBrackets(name));
    return rule;
}

bool checkHostName(const std::string &name, std::string &error) {
    Ipv6 v6{};
    const std::string bare = withoutBrackets(name);
    if (bare != name ? parseIpv6(bare, v6) : isDnsName(name) || isIpv4Literal(name) || parseIpv6(name, v6)) return true;
    error = "'" + name + "' is no host name (letters, digits, hyphens and dots), IPv4 address or IPv6 address";
    return false;
}

bool isAllowedHostHeader(const std::string &hostHeader, const HostRule &rule) {
    std::string header = lowered(hostHeader);
    std::string name;
    std::string rest;
    const bool bracketed = !header.empty() && header[0] == '[';
    if (bracketed) {
        size_t close = header.find(']');
        if (close == std::string::npos) return false;
        name = header.substr(1, close - 1);
        rest = header.substr(close + 1);
    } else {
        size_t colon = header.find(':');
        if (colon != std::string::npos && header.find(':', colon + 1) != std::string::npos) return false;
        name = header.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : header.substr(colon);
    }
    if (name.empty()) return false;
    if (!(rest == ":" + std::to_string(rule.port) || (rest.empty() && rule.port == 80))) return false;

    if (bracketed) {
        Ipv6 asked{};
        if (!parseIpv6(name, asked)) return false;
        if (rule.loopbackNames && isIpv6Loopback(asked)) return true;
        for (const std::string &allowed : rule.names) {
            Ipv6 own{};
            if (parseIpv6(allowed, own) && own == asked) return true;
        }
        return false;
    }
    if (rule.loopbackNames && isLoopbackName(name)) return true;
    for (const std::string &allowed : rule.names)
        if (allowed == name) return true;
    return false;
}
