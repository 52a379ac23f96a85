// Addresses as written: what parses, each refusal's reason, and which hosts
// count as this machine's loopback without a lookup.
#include "util/host_port.h"

#include <gtest/gtest.h>

namespace {

// Brackets are stripped from an IPv6 host, and a port with leading zeros reads as its value
// (007926 gives 7926). Hyphens, dots and underscores are accepted in a name.
TEST(HostPortTest, Parses) {
    const struct {
        std::string address, host;
        uint16_t port;
    } cases[] = {
        {"localhost:7926", "localhost", 7926},
        {"127.0.0.1:1", "127.0.0.1", 1},
        {"[::1]:65535", "::1", 65535},
        {"[::ffff:127.0.0.1]:80", "::ffff:127.0.0.1", 80},
        {"manager-1.example_lab.org:007926", "manager-1.example_lab.org", 7926},
    };
    for (const auto& c : cases) {
        auto parsed = util::parseHostPort(c.address);
        // The parse error is printed so a failing address shows why it was refused.
        ASSERT_TRUE(parsed.ok()) << c.address << ": " << parsed.error().message();
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

// Each message is compared exactly, so rewording a reason breaks these cases. "[::1]7926" counts
// as a missing port, not a bad one, and a sign, a space or hex all give the port message.
TEST(HostPortTest, RefusesWithTheReason) {
    const std::string badPort = "the port must be a number from 1 to 65535";
    const struct {
        std::string address, reason;
    } cases[] = {
        // Out of range, where a 16-bit port would wrap around.
        {"localhost:79260", badPort},
        {"localhost:65536", badPort},
        {"localhost:4294967296", badPort},
        {"localhost:0", badPort},
        {"localhost:", badPort},
        {"localhost:-1", badPort},
        {"localhost:+80", badPort},
        {"localhost:80 ", badPort},
        {"localhost:0x50", badPort},
        {"localhost", "missing port"},
        {"", "missing port"},
        {":7926", "empty host"},
        {"::1:7926", "an IPv6 address goes in brackets, as in [::1]:port"},
        {"[::1]", "missing port"},
        {"[::1]7926", "missing port"},
        {"[::1:7926", "missing ']' after the IPv6 address"},
        {"[localhost]:7926", "the host in brackets is not an IPv6 address"},
        {"[]:7926", "the host in brackets is not an IPv6 address"},
        {"dns:///localhost:7926", "the host is not a name or an IP address"},
        {"local host:7926", "the host is not a name or an IP address"},
        {"local\x1bhost:7926", "the host is not a name or an IP address"},
        {"h\xc3\xa9te:7926", "the host is not a name or an IP address"},
    };
    for (const auto& c : cases) {
        auto parsed = util::parseHostPort(c.address);
        // ASSERT_FALSE stops at the first address that parses, so error() is read only from a
        // failed result.
        ASSERT_FALSE(parsed.ok()) << c.address;
        EXPECT_EQ(parsed.error().message(), c.reason) << c.address;
    }
}

TEST(HostPortTest, LoopbackHosts) {
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.255.0.9", "::1", "0:0:0:0:0:0:0:1",
                             "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(util::isLoopbackHost(host)) << host;
    }
    // Names may resolve anywhere; 0.0.0.0 and 127.1 are not loopback as written.
    for (const char* host :
         {"localhost.example.com", "ip6-localhost", "127.0.0.1.nip.io", "localhos", "0.0.0.0", "127.1",
          "128.0.0.1", "10.0.0.5", "::", "::2", "::ffff:10.0.0.1", "fe80::1"}) {
        EXPECT_FALSE(util::isLoopbackHost(host)) << host;
    }
}

}  // namespace
