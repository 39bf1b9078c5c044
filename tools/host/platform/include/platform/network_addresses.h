// The machine's own network addresses, for the address a phone on the same
// network opens: getifaddrs in network_addresses_posix.cpp,
// GetAdaptersAddresses in network_addresses_win32.cpp.
#pragma once

#include <string>
#include <vector>

// The addresses of the interfaces that are up, loopback and IPv6 link-local
// left out: the IPv4 ones, then the IPv6 ones, each in the system's order;
// empty when there are none or they cannot be read.
std::vector<std::string> networkAddresses();
