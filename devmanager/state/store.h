// Where the State lives: in memory, or also in a JSON file that is replaced
// atomically after every change and read back at start.
#pragma once

#include <functional>
#include <string>

#include "state/state.h"
#include "util/error.h"

namespace devmanager {

struct Store {
    State state;
    std::string path;     // empty: in memory only
    bool loaded = false;  // the state was read from path

    // Writes the state to path (mode 0600, as it holds password hashes).
    util::Status save() const;
};

// Reads path when it names an existing file; otherwise starts from seed()
// and, with a path, writes it there at once.
util::Result<Store> openStore(const std::string& path, const std::function<State()>& seed);

}  // namespace devmanager
