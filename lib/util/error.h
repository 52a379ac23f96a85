// Errors as values: an operation that can fail returns a Status or a
// Result<T> whose error carries the whole message up to the caller that
// reports it.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace util {

class Error {
public:
    explicit Error(std::string message, int errnoValue = 0)
        : message_(std::move(message)), errno_(errnoValue) {}
    const std::string& message() const { return message_; }
    // The errno of the failed system call (util::osError), 0 for any other
    // error, so callers tell causes apart without reading the words.
    int errnoValue() const { return errno_; }

private:
    std::string message_;
    int errno_;
};

// fmt-style constructor: errorf("failed to get network list: {}", err).
template <typename... Args>
Error errorf(fmt::format_string<Args...> format, Args&&... args) {
    return Error(fmt::format(format, std::forward<Args>(args)...));
}

// Success, or the error that ended an operation.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

    bool ok() const { return !error_.has_value(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

// A value, or the error that prevented it.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
    Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit by design

    bool ok() const { return std::holds_alternative<T>(v_); }
    const Error& error() const { return std::get<Error>(v_); }
    Status status() const { return ok() ? Status() : Status(error()); }

    T& value() & { return std::get<T>(v_); }
    const T& value() const& { return std::get<T>(v_); }
    T&& value() && { return std::get<T>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, Error> v_;
};

}  // namespace util

// An Error formats as its message, so "{}" plays the part of %v.
template <>
struct fmt::formatter<util::Error> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const util::Error& e, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(e.message(), ctx);
    }
};
