// What --port names: a device, or a network form checked whole.
#include "common/port_address.h"

#include <gtest/gtest.h>

namespace {

struct GoodCase {
    const char *text;
    PortAddress::Kind kind;
    const char *host;
    int port;
};

TEST(PortAddress, ReadsEachForm) {
    const GoodCase cases[] = {
        {"/dev/ttyUSB0", PortAddress::Kind::Device, "", 0},
        {"COM3", PortAddress::Kind::Device, "", 0},
        {"tcp://192.168.1.20:4001", PortAddress::Kind::RawTcp, "192.168.1.20", 4001},
        {"TCP://server-1.site_a:1", PortAddress::Kind::RawTcp, "server-1.site_a", 1},
        {"rfc2217://localhost:65535", PortAddress::Kind::Rfc2217, "localhost", 65535},
        {"rfc2217://[::1]:2217", PortAddress::Kind::Rfc2217, "::1", 2217},
        {"tcp://[fe80::1%eth0]:23", PortAddress::Kind::RawTcp, "fe80::1%eth0", 23},
    };
    for (const GoodCase &c : cases) {
        SCOPED_TRACE(c.text);
        PortAddress address;
        std::string error;
        ASSERT_TRUE(parsePortAddress(c.text, address, error)) << error;
        EXPECT_EQ(address.kind, c.kind);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.text, c.text);
    }
}

struct BadCase {
    const char *text;
    const char *message;
};

TEST(PortAddress, NamesWhatIsWrong) {
    const BadCase cases[] = {
        {"udp://host:1", "'udp://host:1': unknown scheme 'udp', expected tcp://HOST:PORT or rfc2217://HOST:PORT"},
        {"://host:1", "'://host:1': unknown scheme '', expected tcp://HOST:PORT or rfc2217://HOST:PORT"},
        {"tcp://host", "'tcp://host': expected tcp://HOST:PORT: the port is missing"},
        {"tcp://:4001", "'tcp://:4001': expected tcp://HOST:PORT: the host is missing"},
        {"tcp://host:", "'tcp://host:': expected tcp://HOST:PORT: the port must be a number from 1 to 65535, "
                        "not ''"},
        {"tcp://host:0", "'tcp://host:0': expected tcp://HOST:PORT: the port must be a number from 1 to 65535, "
                         "not '0'"},
        {"tcp://host:65536", "'tcp://host:65536': expected tcp://HOST:PORT: the port must be a number from 1 to "
                             "65535, not '65536'"},
        {"tcp://host:+80", "'tcp://host:+80': expected tcp://HOST:PORT: the port must be a number from 1 to "
                           "65535, not '+80'"},
        {"rfc2217://host:80/x", "'rfc2217://host:80/x': expected rfc2217://HOST:PORT: the port must be a number "
                                "from 1 to 65535, not '80/x'"},
        {"tcp://us er:80", "'tcp://us er:80': expected tcp://HOST:PORT: 'us er' is no host name or IPv4 address"},
        {"tcp://::1:80", "'tcp://::1:80': expected tcp://HOST:PORT: '::1' is no host name or IPv4 address"},
        {"tcp://[::1]80", "'tcp://[::1]80': expected tcp://HOST:PORT (an IPv6 address in brackets: [::1]:PORT)"},
        {"tcp://[]:80", "'tcp://[]:80': expected tcp://HOST:PORT: '' is no IPv6 address"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.text);
        PortAddress address;
        std::string error;
        EXPECT_FALSE(parsePortAddress(c.text, address, error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
