#include "cmdutil/json/jq.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "jq/filter.h"
#include "text/escape.h"
#include "util/fd_ostream.h"
#include "util/terminal.h"

namespace kova {
namespace {

// jq's text as it is shown: at a terminal with the rule for control
// characters, elsewhere exact.
std::string shown(std::string_view text, bool atTerminal) {
    return atTerminal ? text::escapeControls(text, text::EscapeMode::block) : std::string(text);
}

// What the filter's debug and stderr write goes to standard error, as jq
// writes it there.
void printMessage(std::string_view message) {
    static const bool atTerminal = util::isTerminal(STDERR_FILENO);
    const std::string text = shown(message, atTerminal);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Stands in for an output stream's buffer: collects each line, runs the
// filter over it (or over a document given whole, between lines) and
// writes the results to the buffer it replaced. After a failure every
// write fails. A line left unfinished (a listing cut short by a failed
// page) is never filtered: the command's own error says why.
class JqLineBuffer : public std::streambuf {
public:
    JqLineBuffer(jq::Filter filter, std::ostream& out)
        : filter_(std::move(filter)),
          out_(out),
          target_(out.rdbuf()),
          escaped_(util::isTerminal(util::descriptorOf(out))) {
        out_.rdbuf(this);
    }
    ~JqLineBuffer() override { out_.rdbuf(target_); }
    JqLineBuffer(const JqLineBuffer&) = delete;
    JqLineBuffer& operator=(const JqLineBuffer&) = delete;

    const util::Status& failure() const { return failure_; }

    bool filterValue(jq::Value document) {
        if (!failure_.ok()) return false;
        return filtered(filter_.run(std::move(document), [this](std::string_view result) { write(result); }));
    }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (!failure_.ok()) return 0;
        std::string_view rest(text, static_cast<size_t>(count));
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            if (end == std::string_view::npos) {
                line_.append(rest);
                break;
            }
            line_.append(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            if (!filterLine()) return 0;
        }
        return count;
    }

    int sync() override {
        if (!failure_.ok()) return -1;
        return target_->pubsync();
    }

private:
    bool filterLine() {
        util::Status status = filter_.run(line_, [this](std::string_view result) { write(result); });
        line_.clear();
        return filtered(std::move(status));
    }

    void write(std::string_view result) {
        const std::string text = shown(result, escaped_);
        target_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
        target_->sputc('\n');
    }

    bool filtered(util::Status status) {
        if (status.ok()) return true;
        failure_ = util::errorf("--jq: {}", status.error().message());
        return false;
    }

    jq::Filter filter_;
    std::ostream& out_;
    std::streambuf* target_;
    bool escaped_;  // results that reach a terminal
    std::string line_;
    util::Status failure_;
};

}  // namespace

util::Status filterJsonLines(App& app, std::string_view expression) {
    auto filter = jq::Filter::compile(expression, printMessage);
    if (!filter.ok()) return util::errorf("invalid --jq expression: {}", filter.error().message());
    auto buffer = std::make_shared<JqLineBuffer>(std::move(*filter), app.out);
    app.outputFailure = [buffer] { return buffer->failure(); };
    return {};
}

bool filtersJson(const std::ostream& out) { return dynamic_cast<JqLineBuffer*>(out.rdbuf()) != nullptr; }

void filterJsonValue(std::ostream& out, jq::Value document) {
    auto* filter = dynamic_cast<JqLineBuffer*>(out.rdbuf());
    if (filter == nullptr || !filter->filterValue(std::move(document))) out.setstate(std::ios::badbit);
}

}  // namespace kova
