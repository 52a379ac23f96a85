#include "jq/filter.h"

// libjq's header declares C functions without saying so.
extern "C" {
#include <jq.h>
}

#include <string>
#include <utility>

#include "jq/message.h"

namespace jq {
namespace {

// An error value's message as jq shows it: a string as it is, anything else
// as JSON.
util::Error messageError(Value message) {
    if (jv_get_kind(message.get()) == JV_KIND_STRING) return jqError(message.text());
    const Value json(jv_dump_string(message.release(), 0));
    return jqError(std::string(json.text()) + " (not a string)");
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
    const Value json(jv_dump_string(result.copy(), 0));
    onResult(json.text());
}

}  // namespace

util::Result<Filter> Filter::compile(std::string_view expression) {
    if (expression.find('\0') != std::string_view::npos) return util::Error("the filter holds a NUL byte");
    Filter filter(jq_init());
    // No module search path: a filter is complete in itself.
    jq_set_attr(filter.state_, jv_string("JQ_LIBRARY_PATH"), jv_array());
    std::string firstMessage;
    jq_set_error_cb(filter.state_, keepFirstMessage, &firstMessage);
    const bool compiled = jq_compile(filter.state_, std::string(expression).c_str()) != 0;
    jq_set_error_cb(filter.state_, dropMessage, nullptr);
    jq_set_input_cb(filter.state_, noMoreInput, nullptr);
    if (!compiled) return jqError(firstMessage);
    return filter;
}

Filter::Filter(Filter&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

Filter& Filter::operator=(Filter&& other) noexcept {
    std::swap(state_, other.state_);
    return *this;
}

Filter::~Filter() {
    if (state_ != nullptr) jq_teardown(&state_);
}

util::Status Filter::run(std::string_view json, const ResultFn& onResult) {
    auto document = Value::parse(json);
    if (!document.ok()) return document.error();
    return run(std::move(*document), onResult);
}

util::Status Filter::run(Value document, const ResultFn& onResult) {
    jq_start(state_, document.release(), 0);
    for (;;) {
        Value result(jq_next(state_));
        if (!jv_is_valid(result.get())) return ending(state_, std::move(result));
        give(result, onResult);
    }
}

}  // namespace jq
