/*
 * Loads the persisted State at start or seeds a new one, and writes State back through an atomic
 * file replace.
 */
#include "state/store.h"

#include <sys/stat.h>

#include "util/file.h"

namespace devmanager {

util::Status writeState(const std::string& path, const State& state) {
    auto replaced = util::replaceFile(path, stateToJson(state), 0600, util::ModeRule::keepExisting);
    if (!replaced.ok()) return replaced;
    return util::syncDirectoryOf(path);
}

util::Result<Store> openStore(const std::string& path, const std::function<State()>& seed) {
    Store store;
    store.path = path;
    struct stat st {};
    // Any stat failure, not only a missing file, leads to seeding.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        auto text = util::readFile(path);
        if (!text.ok()) return text.error();
        auto state = stateFromJson(*text);
        if (!state.ok()) return util::errorf("{}: {}", path, state.error());
        store.state = std::move(*state);
        store.loaded = true;
        return store;
    }
    store.state = seed();
    if (path.empty()) return store;
    // A failed first write fails the open rather than running with state that was never saved.
    if (auto saved = writeState(path, store.state); !saved.ok()) return saved.error();
    return store;
}

}  // namespace devmanager
