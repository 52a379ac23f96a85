// Network addresses as a person writes them, "host:port" or "[ipv6]:port",
// checked as text: nothing here looks a name up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

struct HostPort {
    std::string host;  // a name, an IPv4 address or an IPv6 address without its brackets
    uint16_t port = 0;
};

// Splits address into a host (a name of letters, digits, '-', '_' and '.',
// an IPv4 address, or an IPv6 address in brackets) and a decimal port from
// 1 to 65535. The error is the reason alone ("missing port").
Result<HostPort> parseHostPort(std::string_view address);

// Whether host is this machine's loopback whatever the name service says:
// "localhost", an address in 127.0.0.0/8 or ::1 (also 127.0.0.0/8 mapped
// into IPv6). Any other name may resolve to another machine.
bool isLoopbackHost(std::string_view host);

}  // namespace util
