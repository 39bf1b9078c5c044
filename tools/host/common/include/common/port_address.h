// What --port names: a serial device (a path, or COMn on Windows), a serial
// device server's raw TCP stream (tcp://HOST:PORT) or a telnet server with
// the com-port option (rfc2217://HOST:PORT).
#pragma once

#include <string>

struct PortAddress {
    enum class Kind { Device, RawTcp, Rfc2217 };
    Kind kind = Kind::Device;
    std::string text;  // as given
    std::string host;  // a network form's host, an IPv6 address without its brackets
    int port = 0;      // a network form's TCP port, 1 to 65535
    bool network() const { return kind != Kind::Device; }
};

// Any text with "://" in it is taken as a network form and checked whole;
// the rest is a device name. False with a message naming what was wrong.
bool parsePortAddress(const std::string &text, PortAddress &address, std::string &error);

// The network forms, for help texts and messages.
constexpr const char NETWORK_PORT_FORMS[] = "tcp://HOST:PORT or rfc2217://HOST:PORT";
