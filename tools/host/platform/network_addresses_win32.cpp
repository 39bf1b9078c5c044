/*
 * Lists the addresses under which other machines may reach this one, as text without port or
 * brackets. One system call fills a buffer with linked adapter records, which are then walked once
 * for each family, so IPv4 addresses come first. If the query fails, the list is empty.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which must come before windows.h.
#include <iphlpapi.h>

#include <algorithm>
#include <vector>

#include "platform/network_addresses.h"

std::vector<std::string> networkAddresses() {
    std::vector<std::string> addresses;
    constexpr ULONG FLAGS = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // Goes in as the buffer's size and comes back as the size needed when the buffer was too
    // small, so the next attempt resizes to that.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Starts as an overflow only so that the loop makes its first call.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the two calls; a few tries are plenty.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_UNSPEC, FLAGS, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return addresses;
    for (int family : {AF_INET, AF_INET6}) {
        // The records point into buffer, which therefore must not be resized or freed until both
        // walks are done.
        for (auto *adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter != nullptr;
             adapter = adapter->Next) {
            // Adapters that are down or loopback are passed over, as no other machine reaches this
            // one through them.
            if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
            for (const IP_ADAPTER_UNICAST_ADDRESS *unicast = adapter->FirstUnicastAddress; unicast != nullptr;
                 unicast = unicast->Next) {
                const SOCKADDR *socketAddress = unicast->Address.lpSockaddr;
                if (socketAddress == nullptr || socketAddress->sa_family != family) continue;
                char text[INET6_ADDRSTRLEN] = {};
                const void *bytes = nullptr;
                if (family == AF_INET) {
                    bytes = &reinterpret_cast<const sockaddr_in *>(socketAddress)->sin_addr;
                } else {
                    const auto *address = reinterpret_cast<const sockaddr_in6 *>(socketAddress);
                    // A link-local address needs its interface, which no browser puts in a Host.
                    if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)) continue;
                    bytes = &address->sin6_addr;
                }
                if (inet_ntop(family, bytes, text, sizeof text) == nullptr) continue;
                // An address already listed is not repeated.
                if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
                    addresses.emplace_back(text);
            }
        }
    }
    return addresses;
}
