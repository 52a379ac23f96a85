// A looked-up record, or the status that refuses the lookup.
#pragma once

#include <grpcpp/support/status.h>

namespace devmanager {

template <typename T>
struct Lookup {
    T* item = nullptr;
    grpc::Status status;
    bool ok() const { return item != nullptr; }
    T& operator*() const { return *item; }
    T* operator->() const { return item; }
};

}  // namespace devmanager
