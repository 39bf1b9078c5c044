// Where the panel listens and which Host headers reach it. Every request
// must name, with the port, an address or name of this machine that the
// listener answers on: the listening address itself, the loopback names
// when it listens on loopback or everywhere, the machine's addresses when
// it listens everywhere, and names given on purpose (the host name,
// --allow-host). So a page of another site whose name is rebound to one of
// the machine's addresses gets nothing.
#pragma once

#include <string>
#include <vector>

struct ListenAddress {
    std::string host;  // "127.0.0.1", "0.0.0.0", "::1" (no brackets)
    int port = 0;
};

constexpr const char *DEFAULT_LISTEN_ADDRESS = "127.0.0.1:8850";

// "ADDR:PORT" or "[V6ADDR]:PORT"; port 0 means any free port. False with a
// message naming what is wrong.
bool parseListenAddress(const std::string &text, ListenAddress &address, std::string &error);
// localhost, 127.0.0.0/8, ::1 and the IPv4-mapped ::ffff:127.0.0.0/104.
bool isLoopbackHost(const std::string &host);
// 0.0.0.0 or :: (in any IPv6 spelling): every address of the machine.
bool isEveryAddress(const std::string &host);

// The names a Host header may give for a listener (without the port):
// names are the machine's own addresses and names that the caller vouches
// for; the machine's addresses count only when it listens everywhere.
struct HostRule {
    std::vector<std::string> names;
    bool loopbackNames = false;  // any loopback address, and localhost
    int port = 0;
};
HostRule hostRuleFor(const ListenAddress &listening, int boundPort, const std::vector<std::string> &machineAddresses,
                     const std::vector<std::string> &givenNames);

// A name for --allow-host: a DNS name, an IPv4 address or an IPv6 address
// (brackets allowed), without a port. False with a message naming what is
// wrong.
bool checkHostName(const std::string &name, std::string &error);

// "NAME:PORT", "[V6ADDR]:PORT", or NAME alone when the port is 80; names
// without case, IPv6 addresses in any spelling.
bool isAllowedHostHeader(const std::string &hostHeader, const HostRule &rule);
