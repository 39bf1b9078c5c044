/*
 * Lists the addresses under which other machines may reach this one, as text without port or
 * brackets. The system's interface list is walked once for each family, so IPv4 addresses come
 * before IPv6 ones. A failed query gives an empty list, not an error.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

#include "platform/network_addresses.h"

std::vector<std::string> networkAddresses() {
    std::vector<std::string> addresses;
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return addresses;
    for (int family : {AF_INET, AF_INET6}) {
        for (const ifaddrs *entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
            // An interface without an address has a null ifa_addr, so that is tested before the
            // family is read.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family) continue;
            if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
            char text[INET6_ADDRSTRLEN] = {};
            const void *bytes = nullptr;
            if (family == AF_INET) {
                bytes = &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr;
            } else {
                const auto *address = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr);
                // A link-local address needs its interface, which no browser puts in a Host.
                if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)) continue;
                bytes = &address->sin6_addr;
            }
            if (inet_ntop(family, bytes, text, sizeof text) == nullptr) continue;
            // The same address on two interfaces is listed once, at its first place.
            if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
        }
    }
    freeifaddrs(interfaces);
    return addresses;
}
