// kova-devmanager: the development Manager. Starts the server, prints where
// it listens and how to sign in, and runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>

#include "crypto/crypto.h"
#include "options.h"
#include "server.h"
#include "state/generate.h"
#include "state/seed.h"

namespace {

// Writes the message to standard error under the program name and yields exit status 1 for main to
// return.
int fail(const std::string& message) {
    std::cerr << "kova-devmanager: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace devmanager;
    // The environment value is handed to parseOptions, where --admin-password overrides it.
    auto options =
        parseOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv(kAdminPasswordEnv));
    if (!options.ok()) return fail(options.error().message());
    if (options->help) {
        std::cout << usage();
        return 0;
    }

    // Blocked before gRPC starts its threads, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created later inherit this mask, so the two signals stay pending until sigwait takes
    // them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // With no password from the option or the environment, a random one is made and printed once
    // below.
    const bool generated = !options->adminPassword;
    const std::string password = generated ? crypto::randomPassword() : *options->adminPassword;
    // The callback seeds the administrator and, with --generate, a generated setup; when
    // store->loaded is set the state file's contents are used instead, as the messages below
    // report.
    auto store = openStore(options->statePath, [&] {
        const int64_t now = systemNow();
        State state = seedState(options->adminUsername, password, now);
        if (options->generate) generateSetup(state, *options->generate, now);
        return state;
    });
    if (!store.ok()) return fail(store.error().message());

    Settings settings;
    // Session lifetimes are derived from the single access-token TTL option.
    settings.lifetimes = sessions::Lifetimes::fromAccessTtl(options->tokenTtlSeconds);
    settings.callDelay = options->callDelay;
    // systemNow serves as the server's clock, the same one that stamps the seeded state.
    auto server = DevServer::start(*store, options->listen, settings, systemNow);
    if (!server.ok()) return fail(server.error().message());

    // The printed port comes from the server, so with --listen port 0 it shows the port actually
    // chosen.
    std::cout << "kova-devmanager " << KOVA_DEVMANAGER_VERSION
              << ": development Manager, not for production use\n"
              << "listening on " << options->listen.host << ":" << (*server)->port() << "\n"
              << "state: " << (store->path.empty() ? "in memory, lost at exit" : store->path) << "\n";
    if (store->loaded) {
        std::cout << "administrators and their passwords come from the state file\n";
        if (options->generate) std::cout << "--generate not applied: the state comes from the state file\n";
    } else {
        std::cout << "administrator: " << options->adminUsername << "\n";
        // The password is printed only for a new state; a loaded state keeps the administrators it
        // already has.
        if (generated) std::cout << "generated password (shown once): " << password << "\n";
        if (options->generate) {
            std::cout << "generated setup: " << describe(*options->generate)
                      << "; generated users sign in with " << kGeneratedPassword << "\n";
        }
    }
    std::cout << "stop with Ctrl-C or SIGTERM" << std::endl;

    int signal = 0;
    // Blocks the main thread until SIGINT or SIGTERM arrives; which of the two it was is not used.
    sigwait(&stopSignals, &signal);
    std::cout << "stopping" << std::endl;
    (*server)->shutdown();
    // The DevServer destructor calls shutdown once more when server goes out of scope.
    return 0;
}
