#include "jq/filter.h"

// libjq's header declares C functions without saying so.
extern "C" {
#include <jq.h>
}

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "jq/deep_stack.h"
#include "jq/message.h"

namespace jq {
namespace {

// What the stderr defined below hands to debug beside its value.
constexpr std::string_view kStderrMark = "kovacli: stderr";

// Definitions put before every filter, shadowing jq's own. libjq 1.6's
// stderr writes to the process's standard error itself, where nothing
// could escape its text, so it goes through debug, marked. Its input says
// "break" when no more input comes, the word its inputs stops at. The
// filter's own definitions shadow these in turn.
const std::string kPrelude =
    fmt::format(R"(def input: try _input catch if . == "break" then error("No more inputs") else error end; )"
                R"(def stderr: ["{}", .] | debug | .[1]; )",
                kStderrMark);

Value compactJson(const Value& value) { return Value(jv_dump_string(value.copy(), 0)); }

// An error value's message as jq shows it: a string as it is, anything else
// as JSON.
util::Error messageError(Value message) {
    if (jv_get_kind(message.get()) == JV_KIND_STRING) return jqError(message.text());
    return jqError(std::string(compactJson(message).text()) + " (not a string)");
}

// jq reports "jq: error: <what> at <top-level>, line 1:\n<the program>",
// then "jq: 1 compile error"; the first line of the first report says it.
void keepFirstMessage(void* data, jv message) {
    auto* first = static_cast<std::string*>(data);
    const Value owned(message);
    if (!first->empty() || jv_get_kind(owned.get()) != JV_KIND_STRING) return;
    std::string_view text = owned.text();
    constexpr std::string_view kPrefix = "jq: error: ";
    if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
    if (const auto end = text.find('\n'); end != std::string_view::npos) {
        text = text.substr(0, end);
        if (text.ends_with(':')) text.remove_suffix(1);
    }
    *first = text;
}

void dropMessage(void* /*data*/, jv message) { jv_free(message); }

// Compiles program into state; when it fails, jq's first message.
std::optional<std::string> compileFailure(jq_state* state, const std::string& program) {
    // No module search path: a filter is complete in itself.
    jq_set_attr(state, jv_string("JQ_LIBRARY_PATH"), jv_array());
    std::string firstMessage;
    jq_set_error_cb(state, keepFirstMessage, &firstMessage);
    const bool compiled = jq_compile(state, program.c_str()) != 0;
    jq_set_error_cb(state, dropMessage, nullptr);
    if (compiled) return std::nullopt;
    return firstMessage;
}

// Why expression does not compile, told of expression as written: the
// prelude before it is no business of the writer's.
util::Error compileError(std::string_view expression) {
    jq_state* state = jq_init();
    const auto message = compileFailure(state, std::string(expression));
    jq_teardown(&state);
    // What compiles alone but not after definitions opens with the module
    // directive, whose metadata only a module has use for.
    if (!message) return util::Error("a module directive has no place in a filter");
    return jqError(*message);
}

// Debug's value, or stderr's marked one, as jq 1.6 prints it.
void passMessage(void* data, jv message) {
    const Value value(message);
    const auto& onMessage = *static_cast<const MessageFn*>(data);
    if (!onMessage) return;
    const bool fromStderr = jv_get_kind(value.get()) == JV_KIND_ARRAY && jv_array_length(value.copy()) == 2 &&
                            jv_equal(jv_array_get(value.copy(), 0), Value::string(kStderrMark).release());
    if (fromStderr) {
        onMessage(compactJson(Value(jv_array_get(value.copy(), 1))).text());
        return;
    }
    Value line = Value::array();
    line.append(Value::string("DEBUG:"));
    line.append(Value(value.copy()));
    onMessage(std::string(compactJson(line).text()) + "\n");
}

// Documents come one at a time through run(), so input and inputs find
// the end of the inputs, told as jq's own reader tells it. Without a
// callback libjq 1.6 calls through a null pointer.
jv noMoreInput(jq_state* /*state*/, void* /*data*/) { return jv_invalid(); }

// How a run ended, given the invalid value jq_next returned.
util::Status ending(jq_state* state, Value last) {
    if (jq_halted(state)) {
        // halt gives no message; halt_error gives its input.
        Value message(jq_get_error_message(state));
        if (!jv_is_valid(message.get())) return {};
        return messageError(std::move(message));
    }
    // The end of the results, or error(null), which jq passes over too.
    if (!jv_invalid_has_msg(last.copy())) return {};
    return messageError(Value(jv_invalid_get_msg(last.release())));
}

void give(const Value& result, const ResultFn& onResult) {
    if (jv_get_kind(result.get()) == JV_KIND_STRING) {
        onResult(result.text());
        return;
    }
    onResult(compactJson(result).text());
}

util::Status giveResults(jq_state* state, const ResultFn& onResult) {
    for (;;) {
        Value result(jq_next(state));
        if (!jv_is_valid(result.get())) return ending(state, std::move(result));
        give(result, onResult);
    }
}

}  // namespace

util::Result<Filter> Filter::compile(std::string_view expression, MessageFn onMessage) {
    if (expression.find('\0') != std::string_view::npos) return util::Error("the filter holds a NUL byte");
    auto stack = DeepStack::start();
    if (!stack.ok()) return stack.error();
    Filter filter(std::move(*stack), std::move(onMessage));
    if (compileFailure(filter.state_, kPrelude + std::string(expression))) return compileError(expression);
    jq_set_input_cb(filter.state_, noMoreInput, nullptr);
    jq_set_debug_cb(filter.state_, passMessage, filter.onMessage_.get());
    return filter;
}

Filter::Filter(std::unique_ptr<DeepStack> stack, MessageFn onMessage)
    : stack_(std::move(stack)),
      onMessage_(std::make_unique<MessageFn>(std::move(onMessage))),
      state_(jq_init()) {}

Filter::Filter(Filter&& other) noexcept
    : stack_(std::move(other.stack_)),
      onMessage_(std::move(other.onMessage_)),
      state_(std::exchange(other.state_, nullptr)) {}

Filter& Filter::operator=(Filter&& other) noexcept {
    std::swap(stack_, other.stack_);
    std::swap(onMessage_, other.onMessage_);
    std::swap(state_, other.state_);
    return *this;
}

Filter::~Filter() {
    // What the last run left behind may be as deep as it made it.
    if (state_ != nullptr) stack_->run([this] { jq_teardown(&state_); });
}

util::Status Filter::run(std::string_view json, const ResultFn& onResult) {
    auto document = Value::parse(json);
    if (!document.ok()) return document.error();
    return run(std::move(*document), onResult);
}

util::Status Filter::run(Value document, const ResultFn& onResult) {
    util::Status status;
    stack_->run([&] {
        jq_start(state_, document.release(), 0);
        status = giveResults(state_, onResult);
    });
    return status;
}

}  // namespace jq
