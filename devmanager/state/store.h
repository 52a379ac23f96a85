// Where the State lives: in memory, or also in a JSON file that is replaced
// atomically after changes and read back at start.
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
};

// Replaces the file at path with state (mode 0600, as it holds password
// hashes): a synced temporary file renamed over it.
util::Status writeState(const std::string& path, const State& state);

// Reads path when it names an existing file; otherwise starts from seed()
// and, with a path, writes it there at once.
util::Result<Store> openStore(const std::string& path, const std::function<State()>& seed);

}  // namespace devmanager
