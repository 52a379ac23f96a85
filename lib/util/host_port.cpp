/*
 * Parses "host:port" text into a HostPort and tests hosts for loopback, working on the text alone.
 * parseHostPort hands the address to splitAtPort, which separates and checks the host, and then to
 * parsePort, which checks the port text. The first error ends the chain and is passed up
 * unchanged. isLoopbackHost tries IPv4, then IPv6, then the name localhost.
 */
#include "util/host_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace util {
namespace {

std::optional<in_addr> ipv4(const std::string& text) {
    in_addr address{};
    // inet_pton returns 1 only when the whole text is an address of that family. Any other result
    // means no.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address;
}

std::optional<in6_addr> ipv6(const std::string& text) {
    in6_addr address{};
    if (::inet_pton(AF_INET6, text.c_str(), &address) != 1) return std::nullopt;
    return address;
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

Result<uint16_t> parsePort(std::string_view text) {
    uint32_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars must take every character. "80x" stops at 'x' and fails the end check. "70000"
    // parses but is over 65535. "-1" fails because an unsigned read refuses a minus sign.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535) {
        return Error("the port must be a number from 1 to 65535");
    }
    return static_cast<uint16_t>(port);
}

// The host of "[host]:port" or "host:port", and the text after its colon.
Result<std::pair<std::string, std::string_view>> splitAtPort(std::string_view address) {
    if (address.starts_with('[')) {
        const size_t close = address.find(']');
        if (close == std::string_view::npos) return Error("missing ']' after the IPv6 address");
        std::string host(address.substr(1, close - 1));
        if (!ipv6(host)) return Error("the host in brackets is not an IPv6 address");
        if (close + 1 >= address.size() || address[close + 1] != ':') return Error("missing port");
        return std::pair{std::move(host), address.substr(close + 2)};
    }
    // rfind takes the last colon, so "::1:80" yields the host "::1". That host fails the name
    // check but parses as IPv6, so it gets the bracket hint.
    const size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return Error("missing port");
    std::string host(address.substr(0, colon));
    if (host.empty()) return Error("empty host");
    if (!std::ranges::all_of(host, isNameCharacter)) {
        if (ipv6(host)) return Error("an IPv6 address goes in brackets, as in [::1]:port");
        return Error("the host is not a name or an IP address");
    }
    return std::pair{std::move(host), address.substr(colon + 1)};
}

}  // namespace

Result<HostPort> parseHostPort(std::string_view address) {
    auto parts = splitAtPort(address);
    if (!parts.ok()) return parts.error();
    auto port = parsePort(parts->second);
    if (!port.ok()) return port.error();
    return HostPort{std::move(parts->first), *port};
}

bool isLoopbackHost(std::string_view host) {
    const std::string text(host);
    if (auto v4 = ipv4(text)) return (ntohl(v4->s_addr) >> 24) == 127;
    if (auto v6 = ipv6(text)) {
        // In a v4-mapped address (::ffff:a.b.c.d), the IPv4 octets are bytes 12 to 15, so byte 12
        // is the first octet.
        return IN6_IS_ADDR_LOOPBACK(&*v6) || (IN6_IS_ADDR_V4MAPPED(&*v6) && v6->s6_addr[12] == 127);
    }
    // Only the host's characters are lowered, so "LocalHost" matches. ranges::equal also needs
    // equal lengths, so "localhost." does not match.
    return std::ranges::equal(text, std::string_view("localhost"), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

}  // namespace util
