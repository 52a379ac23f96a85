/*
 * Turns the command-line arguments into Options and refuses anything out of range. parseOptions
 * first collects each known --name=value or --name value pair into a map, where a repeated name
 * keeps its last value. Only then does it parse the values, in a fixed order of options, so error
 * reporting does not follow the order on the command line. Each parser returns a Result whose
 * error text names the option. Finally the username and password must pass the same rules that
 * requests do.
 */
#include "options.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "service/shared/error_status.h"
#include "service/shared/request_rules.h"
#include "util/when.h"

namespace devmanager {
namespace {

// 30 days in seconds: 2,592,000.
constexpr int64_t kMaxTokenTtl = 30LL * 24 * 3600;
constexpr std::chrono::milliseconds kMaxCallDelay = std::chrono::minutes(1);

// from_chars must consume the whole text, so "12x", "" and " 5" are refused, as is a value outside
// int64_t; a leading minus is accepted, so callers check the range.
util::Result<int64_t> parseNumber(const std::string& text, const std::string& option) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return util::errorf("{} needs a whole number, got '{}'", option, text);
    }
    return value;
}

// A duration as the other tools take it ("2s", "1m30s"), or milliseconds
// ("20ms"), which a delay of a call is usually counted in.
util::Result<std::chrono::milliseconds> parseCallDelay(const std::string& text) {
    std::optional<std::chrono::milliseconds> delay;
    // size > 2 keeps a bare "ms" out of this branch; "20ms" becomes 20 milliseconds, while "-5ms"
    // or "xms" leave delay empty.
    if (text.size() > 2 && text.ends_with("ms")) {
        auto millis = parseNumber(text.substr(0, text.size() - 2), "--call-delay");
        if (millis.ok() && *millis >= 0) delay = std::chrono::milliseconds(*millis);
    } else {
        // Any other form, such as "1m30s", goes to util::parseDuration, whose empty result is
        // reported below.
        delay = util::parseDuration(text);
    }
    if (!delay) return util::errorf("--call-delay needs a duration such as 20ms or 1s, got '{}'", text);
    // The limit is inclusive: "1m" and "60000ms" pass, "60001ms" fails.
    if (*delay > kMaxCallDelay) return util::errorf("--call-delay must be at most 1m, got '{}'", text);
    return *delay;
}

std::vector<std::string> splitOnCommas(const std::string& text) {
    std::vector<std::string> items;
    // Every comma starts a new item, so "a,,b" yields "a", "" and "b"; for the last item find
    // returns npos and substr takes the rest.
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// What --generate takes (SIZES): kind=count items separated by commas, each kind
// at most once.
util::Result<GenerateSizes> parseGenerate(const std::string& text) {
    GenerateSizes sizes;
    std::set<std::string> named;
    for (const std::string& item : splitOnCommas(text)) {
        const auto eq = item.find('=');
        // An item without '=', including the empty one left by a trailing comma, is refused here.
        if (eq == std::string::npos) {
            return util::errorf(
                "--generate needs kind=count items such as users=10000,networks=200, got '{}'", item);
        }
        const std::string name = item.substr(0, eq);
        // The kind must match an entry of kGeneratedKinds by exact name; the error lists every
        // known name.
        const auto kind = std::find_if(kGeneratedKinds.begin(), kGeneratedKinds.end(),
                                       [&](const GeneratedKind& k) { return k.name == name; });
        if (kind == kGeneratedKinds.end()) {
            std::vector<std::string_view> kinds;
            for (const GeneratedKind& k : kGeneratedKinds) kinds.push_back(k.name);
            return util::errorf("--generate knows no kind '{}'; the kinds are {}", name,
                                fmt::join(kinds, ", "));
        }
        // insert reports whether the name was new, catching "users=1,users=2".
        if (!named.insert(name).second) return util::errorf("--generate names {} twice", name);
        auto count = parseNumber(item.substr(eq + 1), "--generate " + name);
        if (!count.ok()) return count.error();
        // Each kind has its own upper bound, checked before the narrowing cast to int.
        if (*count < 0 || *count > kind->most) {
            return util::errorf("--generate {} must be 0-{}, got {}", name, kind->most, *count);
        }
        // count points to a GenerateSizes member, so one loop fills whichever field the kind
        // names.
        sizes.*kind->count = static_cast<int>(*count);
    }
    return sizes;
}

bool isLoopback(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Checks a request-side rule on a setting and turns its refusal into text.
util::Status check(const grpc::Status& status, const std::string& option) {
    if (status.ok()) return {};
    return util::errorf("{}: {}", option, errorReason(status));
}

}  // namespace

util::Result<ListenAddress> parseListen(const std::string& listen) {
    // Splitting at the last colon keeps IPv6 colons in the host: "[::1]:7926" gives "[::1]", and
    // the brackets are then stripped to "::1".
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) return util::errorf("--listen needs host:port, got '{}'", listen);
    ListenAddress address;
    address.host = listen.substr(0, colon);
    if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
        address.host = address.host.substr(1, address.host.size() - 2);
    }
    auto port = parseNumber(listen.substr(colon + 1), "--listen port");
    if (!port.ok()) return port.error();
    // Port 0 passes; the system then picks a free port.
    if (*port < 0 || *port > 65535) return util::errorf("--listen port must be 0-65535, got {}", *port);
    address.port = static_cast<int>(*port);
    // The loopback check follows the port parse, so a bad port is reported first.
    if (!isLoopback(address.host)) {
        return util::errorf(
            "--listen accepts loopback addresses only (localhost, 127.0.0.1, [::1]), got '{}'", address.host);
    }
    return address;
}

std::string ListenAddress::text() const {
    // A colon in the host means IPv6, which is bracketed again: "::1" and 7926 give "[::1]:7926".
    return host.find(':') == std::string::npos ? fmt::format("{}:{}", host, port)
                                               : fmt::format("[{}]:{}", host, port);
}

util::Result<Options> parseOptions(const std::vector<std::string>& args, const char* envPassword) {
    Options options;
    // An empty environment value counts as unset.
    if (envPassword && *envPassword) options.adminPassword = envPassword;
    std::map<std::string, std::string> values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help returns at once without checking later arguments, but an unknown option before it
        // has already failed.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        std::string name = arg, value;
        const auto eq = arg.find('=');
        // Only the first '=' splits, so the value may contain further '=' characters.
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static const char* const kKnown[] = {"--listen",         "--state",     "--admin-username",
                                             "--admin-password", "--token-ttl", "--call-delay",
                                             "--generate"};
        // The name is checked before a value is taken, so a misspelt option is reported as unknown
        // rather than as missing a value.
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
            return util::errorf("unknown option '{}'; see --help", arg);
        }
        if (eq == std::string::npos) {
            // A separate value is simply the next argument, so "--state --listen" makes "--listen"
            // the state path.
            if (i + 1 == args.size()) return util::errorf("{} needs a value", name);
            value = args[++i];
        }
        values[name] = value;
    }

    if (values.count("--state")) options.statePath = values["--state"];
    if (values.count("--admin-username")) options.adminUsername = values["--admin-username"];
    // The option replaces any password taken from the environment.
    if (values.count("--admin-password")) options.adminPassword = values["--admin-password"];
    if (values.count("--token-ttl")) {
        auto ttl = parseNumber(values["--token-ttl"], "--token-ttl");
        if (!ttl.ok()) return ttl.error();
        // Accepted range: 1 second to 30 days.
        if (*ttl < 1 || *ttl > kMaxTokenTtl)
            return util::errorf("--token-ttl must be 1-{} seconds", kMaxTokenTtl);
        options.tokenTtlSeconds = *ttl;
    }
    if (values.count("--call-delay")) {
        auto delay = parseCallDelay(values["--call-delay"]);
        if (!delay.ok()) return delay.error();
        options.callDelay = *delay;
    }
    if (values.count("--generate")) {
        auto sizes = parseGenerate(values["--generate"]);
        if (!sizes.ok()) return sizes.error();
        options.generate = *sizes;
    }
    if (values.count("--listen")) {
        auto address = parseListen(values["--listen"]);
        if (!address.ok()) return address.error();
        options.listen = *address;
    }

    // The username is checked even at its default; the password only when one was given, as a
    // random one is made to meet the rule.
    if (auto s = check(rules::checkUsername(options.adminUsername), "--admin-username"); !s.ok())
        return s.error();
    if (options.adminPassword) {
        if (auto s = check(rules::checkPassword(*options.adminPassword), "--admin-password"); !s.ok()) {
            return s.error();
        }
    }
    return options;
}

std::string usage() {
    return R"(Usage: kova-devmanager [options]

A development Manager: a small stand-in for the Manager that serves every
KovaManager method on a loopback address, so that kovacli can be tried on
one machine. It is NOT for production use: it keeps everything in memory or
in one JSON file, sends no e-mail or SMS (each code is returned in the reply
and written to standard error) and its service nodes are simulated.

Options:
  --listen ADDR           address to serve, loopback only (default localhost:7926;
                          port 0 picks a free port, printed at start)
  --state FILE            keep the state in FILE: loaded at start, rewritten
                          atomically after every change (default: memory only)
  --admin-username NAME   the seeded administrator (default kovaadmin)
  --admin-password PASS   its password; else $KOVA_DEV_ADMIN_PASSWORD; else a
                          random one, printed once at start. Applies to a new
                          state only.
  --token-ttl SECONDS     lifetime of access tokens (default 3600); refresh
                          tokens live 24 times as long
  --call-delay DURATION   wait this long in every call, holding no lock, as a
                          distant Manager would (20ms, 1s; default none)
  --generate SIZES        add a generated setup to a new state, e.g.
                          users=10000,user-groups=500,networks=2000,network-groups=200;
                          the start-up lines give its users' password
  -h, --help              show this text

SIGINT or SIGTERM stops the server cleanly.
)";
}

}  // namespace devmanager
