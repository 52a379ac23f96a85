// Parsing: the text checked, then yaml-cpp's events built into the nodes
// (never yaml-cpp's own YAML::Node, which resolves aliases into the node
// they name and keeps no trace of them, and whose loader recurses without a
// bound of ours).
#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <istream>
#include <memory>
#include <streambuf>
#include <utility>

#include "text/escape.h"
#include "text/utf8.h"
#include "yaml/internal.h"

namespace yaml {
namespace {

using detail::Item;
using detail::Kind;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The first character that YAML or this reader refuses written as it is:
// a byte that is not UTF-8, a control or invisible character (tab and line
// ends aside), a carriage return alone (yaml-cpp drops it, where other
// readers end a line).
std::optional<Problem> badCharacter(std::string_view text) {
    Mark mark{1, 1};
    for (std::string_view rest = text; !rest.empty();) {
        const text::DecodedRune decoded = text::decodeRune(rest);
        const char32_t rune = decoded.rune;
        if (rune == text::kRuneError && decoded.size == 1) return Problem{mark, "", "not valid UTF-8"};
        if (rune == U'\r' && !rest.substr(1).starts_with('\n')) {
            return Problem{mark, "", "a carriage return without a line feed after it"};
        }
        if (rune != U'\t' && rune != U'\n' && rune != U'\r' && detail::needsEscape(rune)) {
            std::string escape;
            detail::appendEscape(escape, rune);
            return Problem{mark, "",
                           fmt::format("control or invisible character {}: write it as that escape in a "
                                       "double-quoted string",
                                       escape)};
        }
        rest.remove_prefix(decoded.size);
        ++mark.column;
        if (rune == U'\n') mark = {mark.line + 1, 1};
    }
    return std::nullopt;
}

// yaml-cpp gives the escapes \N and \_ (U+0085, U+00A0) as the bare bytes
// 0x85 and 0xA0, where every other escape gives UTF-8. The text being
// UTF-8, those are the only bytes of a value that are not: each is made the
// character it stands for.
std::string asUtf8(std::string_view value) {
    if (text::isValidUtf8(value)) return std::string(value);
    std::string out;
    while (!value.empty()) {
        const text::DecodedRune decoded = text::decodeRune(value);
        if (decoded.rune == text::kRuneError && decoded.size == 1) {
            out += text::encodeRune(static_cast<unsigned char>(value.front()));
        } else {
            out.append(value.substr(0, decoded.size));
        }
        value.remove_prefix(decoded.size);
    }
    return out;
}

// The text as yaml-cpp reads it, a slice at a time. Its scanner holds every
// token of a flow collection until the collection ends, some 240 bytes for
// each "[" of "[[[[...": so a slice is refused, as if the text ended there,
// once the text yaml-cpp has read runs on for more than kMaxSpanBytes past
// the latest node it reported. Comment and blank lines do not count: they
// make no tokens.
class Feed : public std::streambuf {
public:
    explicit Feed(std::string_view text) : text_(text) {
        std::size_t content = 0;
        enum { lineStart, comment, body } line = lineStart;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\n') {
                line = lineStart;
            } else if (line == lineStart && c == '#') {
                line = comment;
            } else if (line == body || (line == lineStart && c != ' ' && c != '\t' && c != '\r')) {
                line = body;
                ++content;
            }
            if ((i + 1) % kSlice == 0) contentBefore_.push_back(content);
        }
    }

    // The byte offset of the latest node reported.
    void reached(std::size_t offset) { reached_ = offset; }
    // Whether a slice was refused.
    bool cut() const { return cut_; }

protected:
    int_type underflow() override {
        if (next_ == text_.size()) return traits_type::eof();
        const std::size_t reached = std::min(reached_, next_);
        if (contentBefore_[next_ / kSlice] - contentBefore_[reached / kSlice] > kMaxSpanBytes) {
            cut_ = true;
            return traits_type::eof();
        }
        // Nothing is written through the get area: yaml-cpp puts back only
        // what it read.
        char* slice = const_cast<char*>(text_.data()) + next_;
        const std::size_t size = std::min(kSlice, text_.size() - next_);
        setg(slice, slice, slice + size);
        next_ += size;
        return traits_type::to_int_type(*slice);
    }

private:
    static constexpr std::size_t kSlice = 4096;

    std::string_view text_;
    // The bytes of comment-free, non-blank lines before each slice.
    std::vector<std::size_t> contentBefore_{0};
    std::size_t next_ = 0;
    std::size_t reached_ = 0;
    bool cut_ = false;
};

// Thrown from an event, once its problem is reported, to end the parse.
struct Stop {};

// Builds the nodes from yaml-cpp's events, refusing what the file may not
// use as it comes.
class Builder : public YAML::EventHandler {
public:
    Builder(std::string_view text, Feed& feed, Problems& problems)
        : text_(text), feed_(feed), problems_(problems) {}

    // The nodes; a null one for a file without a document.
    detail::Tree take() {
        if (tree_.items.empty()) tree_.items.push_back(Item{Kind::null, true, Mark{1, 1}, 1});
        return std::move(tree_);
    }

    // yaml-cpp's mark (0-based, its column in bytes) as ours.
    Mark markOf(const YAML::Mark& at) {
        const std::size_t pos = std::clamp<std::size_t>(std::max(at.pos, 0), 0, text_.size());
        const std::size_t lineStart = pos - std::min<std::size_t>(std::max(at.column, 0), pos);
        // The marks come mostly in order along a line: counting goes on
        // from the latest one there.
        if (lineStart != column_.lineStart || pos < column_.pos) column_ = {lineStart, lineStart, 0};
        column_.characters += text::runeCount(text_.substr(column_.pos, pos - column_.pos));
        column_.pos = pos;
        return Mark{std::max(at.line, 0) + 1, static_cast<int>(column_.characters) + 1};
    }

    // Where reading stopped when yaml-cpp was refused a slice of the text.
    void reportCut() {
        problems_.add(markOf(latest_), nextPath(),
                      fmt::format("more than {} KiB in one value or flow collection ([...], {{...}}); write "
                                  "long lists one item a line",
                                  kMaxSpanBytes / 1024));
    }

    void OnDocumentStart(const YAML::Mark& at) override {
        if (documents_++ > 0) stop(at, "a second document: a file holds one");
    }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& at, YAML::anchor_t anchor) override {
        checkProperties(at, "?", anchor);
        add(Kind::null, true, at);
    }
    void OnAlias(const YAML::Mark& at, YAML::anchor_t /*anchor*/) override {
        refuse(at, "aliases (*name) are not allowed");
        add(Kind::null, true, at);
    }
    void OnScalar(const YAML::Mark& at, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        checkProperties(at, tag, anchor);
        const bool plain = tag == "?";
        if (plain && value == "<<" && nextIsKey()) refuse(at, "merge keys (<<) are not allowed");
        add(Kind::scalar, plain, at, asUtf8(value));
    }
    void OnSequenceStart(const YAML::Mark& at, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value /*style*/) override {
        open(Kind::list, at, tag, anchor);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark& at, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value /*style*/) override {
        open(Kind::map, at, tag, anchor);
    }
    void OnMapEnd() override { close(); }

private:
    // An open list or mapping.
    struct Frame {
        std::uint32_t item;
        std::uint32_t children = 0;
        // A mapping's latest key.
        std::uint32_t key = 0;
    };

    bool nextIsKey() const {
        return !frames_.empty() && tree_.items[frames_.back().item].kind == Kind::map &&
               frames_.back().children % 2 == 0;
    }

    // The path of the node to come: in each open collection, the child being
    // read, and in the innermost one the next.
    std::string nextPath() const {
        std::string path;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& frame = frames_[i];
            const bool innermost = i + 1 == frames_.size();
            const std::uint32_t child = innermost ? frame.children : frame.children - 1;
            if (tree_.items[frame.item].kind == Kind::list) {
                path = detail::itemPath(path, child);
            } else if (child % 2 == 1) {
                path = detail::keyPath(path, tree_.textOf(tree_.items[frame.key]));
            } else {
                break;  // a key, which has the mapping's path
            }
        }
        return path;
    }

    std::uint32_t add(Kind kind, bool plain, const YAML::Mark& at, std::string_view text = {}) {
        feed_.reached(static_cast<std::size_t>(std::max(at.pos, 0)));
        latest_ = at;
        const auto index = static_cast<std::uint32_t>(tree_.items.size());
        Mark mark = markOf(at);
        if (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (nextIsKey()) {
                frame.key = index;
            } else if (kind == Kind::null && tree_.items[frame.item].kind == Kind::map) {
                // yaml-cpp places a missing value at the next token, often a
                // line below: it belongs to its key.
                mark = tree_.items[frame.key].mark;
            }
            ++frame.children;
        }
        tree_.items.push_back(Item{kind, plain, mark, index + 1,
                                   static_cast<std::uint32_t>(tree_.text.size()),
                                   static_cast<std::uint32_t>(text.size())});
        tree_.text += text;
        return index;
    }

    void open(Kind kind, const YAML::Mark& at, const std::string& tag, YAML::anchor_t anchor) {
        checkProperties(at, tag, anchor);
        if (frames_.size() == kMaxDepth) {
            stop(at, fmt::format("lists and mappings nested deeper than {} levels", kMaxDepth));
        }
        frames_.push_back(Frame{add(kind, false, at)});
    }

    void close() {
        tree_.items[frames_.back().item].end = static_cast<std::uint32_t>(tree_.items.size());
        frames_.pop_back();
    }

    // yaml-cpp gives a node without a tag the tag "?", or "!" when quoted,
    // and so it does for the tags "!" and "!<?>": a tag shows in the text,
    // where the node starts, or as any other tag after an anchor.
    void checkProperties(const YAML::Mark& at, const std::string& tag, YAML::anchor_t anchor) {
        if (anchor != YAML::NullAnchor) refuse(at, "anchors (&name) are not allowed");
        const auto pos = static_cast<std::size_t>(std::max(at.pos, 0));
        const bool startsWithTag = pos < text_.size() && text_[pos] == '!';
        if (startsWithTag || (tag != "?" && tag != "!")) refuse(at, "tags (!name, !!type) are not allowed");
    }

    // A block mapping starts where its first key does: a tag there is
    // reported once.
    void refuse(const YAML::Mark& at, std::string message) {
        const Mark mark = markOf(at);
        const auto& found = problems_.list();
        if (!found.empty() && found.back().mark == mark && found.back().message == message) return;
        problems_.add(mark, nextPath(), std::move(message));
    }

    [[noreturn]] void stop(const YAML::Mark& at, std::string message) {
        refuse(at, std::move(message));
        throw Stop{};
    }

    std::string_view text_;
    Feed& feed_;
    Problems& problems_;
    detail::Tree tree_;
    std::vector<Frame> frames_;
    YAML::Mark latest_;
    int documents_ = 0;
    struct {
        std::size_t lineStart = 0;
        std::size_t pos = 0;
        std::size_t characters = 0;
    } column_;
};

}  // namespace

std::optional<Document> parse(std::string_view text, Problems& problems) {
    if (text.size() > kMaxFileBytes) {
        problems.add(Mark{1, 1}, "", fmt::format("larger than {} MiB", kMaxFileBytes / 1024 / 1024));
        return std::nullopt;
    }
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    if (auto bad = badCharacter(text)) {
        problems.add(bad->mark, std::move(bad->path), std::move(bad->message));
        return std::nullopt;
    }

    const std::size_t known = problems.list().size();
    Feed feed(text);
    std::istream in(&feed);
    Builder builder(text, feed, problems);
    try {
        YAML::Parser parser(in);
        while (parser.HandleNextDocument(builder)) {
        }
    } catch (const Stop&) {
        return std::nullopt;  // what ended the reading is reported
    } catch (const YAML::Exception& e) {
        // Past a refused slice, yaml-cpp's complaint is about the text cut
        // short.
        if (!feed.cut()) {
            problems.add(builder.markOf(e.mark), "",
                         "not valid YAML: " + text::escapeControls(e.msg, text::EscapeMode::line));
        }
    }
    if (feed.cut()) builder.reportCut();
    if (problems.list().size() != known) return std::nullopt;
    return Document(std::make_shared<const detail::Tree>(builder.take()));
}

}  // namespace yaml
