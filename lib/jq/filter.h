// jq filters over JSON documents, with jq's own library (libjq): what a
// filter means is jq's business, and so are its error messages.
//
//   auto filter = jq::Filter::compile(".networks[].id");
//   if (!filter.ok()) return filter.error();
//   auto status = filter->run(json, [&](std::string_view result) { out << result << '\n'; });
//
// Modules are not looked for (import and include fail), and nothing is read
// from standard input (input and inputs find no more input). A filter runs
// on a thread of its own, whose stack has room for values nested as deep
// as memory allows (jq/deep_stack.h): results and messages are given there,
// while the caller waits.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "jq/value.h"
#include "util/error.h"

struct jq_state;

namespace jq {

// Gets each result: a string's own text (as jq -r prints it), anything else
// as compact JSON (as jq -c prints it). The text lives until it returns.
using ResultFn = std::function<void(std::string_view result)>;

// Gets what jq's debug and stderr builtins print, as jq 1.6 prints them:
// debug a line, `["DEBUG:",<the value>]` and a line feed; stderr the value's
// compact JSON alone. The text is jq's, unescaped.
using MessageFn = std::function<void(std::string_view message)>;

class DeepStack;

// A compiled filter, to be run over any number of documents in turn.
class Filter {
public:
    // Fails with jq's message on one line, e.g. "syntax error, unexpected
    // INVALID_CHARACTER, expecting $end (Unix shell quoting issues?) at
    // <top-level>, line 1"; a module directive, which only a module has
    // use for, with "a module directive has no place in a filter". Debug
    // and stderr messages go to onMessage, or nowhere.
    static util::Result<Filter> compile(std::string_view expression, MessageFn onMessage = {});

    Filter(Filter&& other) noexcept;
    Filter& operator=(Filter&& other) noexcept;
    ~Filter();

    // Runs the filter over one JSON document, giving each result to
    // onResult as it comes. A document that is not one JSON value fails
    // with "parse error: " and jq's words; a filter that fails (`.a.b` on a
    // number, `error("x")`, `halt_error`) with jq's message on one line,
    // after the results before it were given; `input` with "No more
    // inputs". `halt` ends it quietly.
    util::Status run(std::string_view json, const ResultFn& onResult);
    // The same over a document already built.
    util::Status run(Value document, const ResultFn& onResult);

private:
    Filter(std::unique_ptr<DeepStack> stack, MessageFn onMessage);

    std::unique_ptr<DeepStack> stack_;
    // Where libjq's debug callback finds it, wherever the filter moves.
    std::unique_ptr<MessageFn> onMessage_;
    jq_state* state_;
};

}  // namespace jq
