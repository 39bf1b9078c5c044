// Where the panel listens and which Host headers reach it. While it listens
// on a loopback address only the loopback names are accepted as Host, so a
// page of another site whose name is rebound to 127.0.0.1 gets nothing.
#pragma once

#include <string>

struct ListenAddress {
    std::string host;  // "127.0.0.1", "0.0.0.0", "::1" (no brackets)
    int port = 0;
};

constexpr const char *DEFAULT_LISTEN_ADDRESS = "127.0.0.1:8850";

// "ADDR:PORT" or "[V6ADDR]:PORT"; port 0 means any free port. False with a
// message naming what is wrong.
bool parseListenAddress(const std::string &text, ListenAddress &address, std::string &error);
bool isLoopbackHost(const std::string &host);

// The Host header of a request to a loopback listener: 127.0.0.1,
// localhost, [::1] or the listening address itself, with the port.
bool isAllowedLoopbackHostHeader(const std::string &hostHeader, const ListenAddress &listening);
