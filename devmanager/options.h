// The command line of kova-devmanager.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/generate.h"
#include "util/error.h"

namespace devmanager {

inline constexpr const char* kAdminPasswordEnv = "KOVA_DEV_ADMIN_PASSWORD";

// The host and the port of a listen address "host:port" or "[v6]:port",
// refused unless the host is a loopback name or address.
struct ListenAddress {
    std::string host;
    int port = 0;

    // "host:port" as gRPC takes it, an IPv6 host in brackets.
    std::string text() const;
};
util::Result<ListenAddress> parseListen(const std::string& listen);

struct Options {
    ListenAddress listen = {"localhost", 7926};
    std::string statePath;  // empty: state in memory only
    std::string adminUsername = "kovaadmin";
    std::optional<std::string> adminPassword;  // none: a random one is made
    int64_t tokenTtlSeconds = 3600;
    std::chrono::milliseconds callDelay{0};  // added to every call, outside the lock
    std::optional<GenerateSizes> generate;   // added to a new state
    bool help = false;
};

// args without the program name; envPassword is the value of
// KOVA_DEV_ADMIN_PASSWORD or null. --admin-password wins over it.
util::Result<Options> parseOptions(const std::vector<std::string>& args, const char* envPassword);

std::string usage();

}  // namespace devmanager
