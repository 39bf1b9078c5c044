/*
 * Reads the address to listen on and decides which Host headers are answered. The helpers try a
 * text as an IPv4 address, an IPv6 address or a DNS name, and the public functions combine them.
 * hostRuleFor turns the listening address, the bound port and the extra names into a HostRule, and
 * isAllowedHostHeader then measures a request's header against it. Both sides are lowered and
 * stripped of brackets, so they can be compared directly.
 */
#include "web/listen_address.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cctype>
#include <optional>

namespace net = boost::asio;

namespace {

// At most five digits are read, so the value cannot pass 99999 or overflow an int before the range
// check. On failure port keeps its old value.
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
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string withoutBrackets(const std::string &name) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return name.substr(1, name.size() - 2);
    return name;
}

// An IPv4 address in its one dotted-decimal spelling: Windows' parser would
// also take "127.1" or "0x7f.0.0.1".
std::optional<net::ip::address_v4> ipv4(const std::string &text) {
    boost::system::error_code failure;
    net::ip::address_v4 address = net::ip::make_address_v4(text, failure);
    if (failure || address.to_string() != text) return std::nullopt;
    return address;
}

// An IPv6 address in any spelling, without a zone or brackets.
std::optional<net::ip::address_v6> ipv6(const std::string &text) {
    // The character check keeps out '%', which would begin a zone such as fe80::1%eth0.
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return std::nullopt;
    boost::system::error_code failure;
    net::ip::address_v6 address = net::ip::make_address_v6(text, failure);
    if (failure) return std::nullopt;
    return address;
}

bool isIpv6Loopback(const net::ip::address_v6 &address) {
    return address.is_loopback() ||
           (address.is_v4_mapped() && net::ip::make_address_v4(net::ip::v4_mapped, address).is_loopback());
}

// Expects a name already in lower case and without brackets.
bool isLoopbackName(const std::string &name) {
    if (name == "localhost") return true;
    if (auto v4 = ipv4(name)) return v4->is_loopback();
    if (auto v6 = ipv6(name)) return isIpv6Loopback(*v6);
    return false;
}

// Letters, digits and hyphens in dot-separated labels of at most 63.
bool isDnsName(const std::string &name) {
    if (name.empty() || name.size() > 253) return false;
    size_t start = 0;
    // The bound is <= so that a trailing dot is seen: for "a." the second round starts at the end
    // of the name, finds an empty label and refuses it.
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
        // For "[::1]:8850" the bracket closes at index 4, giving the host "::1" and the port
        // "8850".
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "expected [ADDRESS]:PORT, got '" + text + "'";
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        size_t colon = text.rfind(':');
        // First and last colon must be the same one, so "::1:80" is refused instead of being split
        // at a guess.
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
    // Brackets demand an IPv6 address; without them only IPv4 or localhost passes, and no other
    // host name is accepted or looked up.
    if (bracketed ? !ipv6(host) : !(ipv4(host) || lowered(host) == "localhost")) {
        error = "'" + host + "' is no IPv4 address, IPv6 address in brackets or localhost";
        return false;
    }
    if (!parsePort(port, address.port)) {
        error = "the port in '" + text + "' is not a number from 0 to 65535";
        return false;
    }
    // Set last, so a refused text leaves the address as it was.
    address.host = host;
    return true;
}

bool isLoopbackHost(const std::string &host) { return isLoopbackName(lowered(host)); }

bool isEveryAddress(const std::string &host) {
    auto v6 = ipv6(host);
    // Compares the parsed value, so "0:0::0" counts as every address just as "::" does.
    return host == "0.0.0.0" || (v6 && v6->is_unspecified());
}

HostRule hostRuleFor(const ListenAddress &listening, int boundPort, const std::vector<std::string> &machineAddresses,
                     const std::vector<std::string> &givenNames) {
    HostRule rule;
    rule.port = boundPort;
    const bool everywhere = isEveryAddress(listening.host);
    rule.loopbackNames = everywhere || isLoopbackHost(listening.host);
    // A wildcard is no address a browser can name, so the machine's own addresses stand in for it.
    if (everywhere) rule.names = machineAddresses;
    else rule.names.push_back(listening.host);
    rule.names.insert(rule.names.end(), givenNames.begin(), givenNames.end());
    for (std::string &name : rule.names) name = lowered(withoutBrackets(name));
    return rule;
}

bool checkHostName(const std::string &name, std::string &error) {
    const std::string bare = withoutBrackets(name);
    // Brackets are accepted around an IPv6 address only, so "[localhost]" is refused.
    if (bare != name ? ipv6(bare).has_value() : isDnsName(name) || ipv4(name) || ipv6(name)) return true;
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
        // Two colons without brackets mean a bare IPv6 address, whose port could not be told
        // apart.
        if (colon != std::string::npos && header.find(':', colon + 1) != std::string::npos) return false;
        name = header.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : header.substr(colon);
    }
    if (name.empty()) return false;
    // The port may be left out only when it is 80, the default for http; a panel on 8850 needs
    // ":8850".
    if (!(rest == ":" + std::to_string(rule.port) || (rest.empty() && rule.port == 80))) return false;

    if (bracketed) {
        auto asked = ipv6(name);
        if (!asked) return false;
        if (rule.loopbackNames && isIpv6Loopback(*asked)) return true;
        // Compared as addresses, so different spellings of one IPv6 address match. Allowed names
        // that are no IPv6 address give an empty optional, which never equals the one asked for.
        return std::any_of(rule.names.begin(), rule.names.end(),
                           [&asked](const std::string &allowed) { return ipv6(allowed) == asked; });
    }
    if (rule.loopbackNames && isLoopbackName(name)) return true;
    return std::find(rule.names.begin(), rule.names.end(), name) != rule.names.end();
}
