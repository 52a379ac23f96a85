// Flag declarations and the pflag-style parser: long and one-letter flags,
// inline and separate values, grouped booleans, "--" to end the flags.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "cli/internal.h"
#include "text/utf8.h"

namespace cli {
namespace {

using detail::quote;

// Only the six spellings in each list are accepted, so "yes", "on" or "" fail, and out keeps its
// old value when they do.
util::Status parseBool(const std::string& text, bool& out) {
    static const std::vector<std::string> yes = {"1", "t", "T", "true", "TRUE", "True"};
    static const std::vector<std::string> no = {"0", "f", "F", "false", "FALSE", "False"};
    if (std::ranges::find(yes, text) != yes.end()) {
        out = true;
    } else if (std::ranges::find(no, text) != no.end()) {
        out = false;
    } else {
        return util::errorf("{} is not a boolean (use true or false)", quote(text));
    }
    return {};
}

// Decimal only: a sign for signed types, then digits and nothing else.
template <typename T>
util::Status parseInteger(const std::string& text, const char* type, T& out) {
    // Checks the text by hand before from_chars. For example, "+42" gives digits "42", and "-"
    // alone leaves no digits and reports "not a number". A non-empty digits view also means that
    // text[0] on the line below has a character to read.
    std::string_view digits = text;
    const bool hasSign = !digits.empty() && (digits[0] == '+' || digits[0] == '-');
    if (hasSign) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](unsigned char c) { return std::isdigit(c); })) {
        return util::errorf("{} is not a number", quote(text));
    }
    // Any sign, even "+0", is refused for unsigned types before from_chars sees it.
    if (hasSign && std::is_unsigned_v<T>) {
        return util::errorf("{} is not a valid unsigned number", quote(text));
    }
    // from_chars takes a minus sign but no plus sign.
    std::string_view number = text[0] == '+' ? digits : std::string_view(text);
    T value{};
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Every character is already known to be a digit or a leading sign, so overflow is the only
    // error left to report. For example, "3000000000" for int32 names the range -2147483648 to
    // 2147483647.
    if (ec == std::errc::result_out_of_range) {
        return util::errorf("{} is out of range for {} ({} to {})", quote(text), type,
                            std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
    out = value;
    return {};
}

// Fills in only the fields that every flag type shares. Each caller still sets defaultValue,
// defaultIsZero and set.
std::unique_ptr<FlagSet::Flag> newFlag(const std::string& name, const std::string& shorthand,
                                       const std::string& usage, const char* type) {
    auto flag = std::make_unique<FlagSet::Flag>();
    flag->name = name;
    flag->shorthand = shorthand;
    flag->usage = usage;
    flag->type = type;
    return flag;
}

// The default is written through target when the flag is declared, so the variable holds it even
// if the flag is never given. The lambda keeps the raw pointer, so target must outlive any
// parsing. For example, def 20 gives defaultValue "20", and help then shows "(default 20)".
template <typename T>
std::unique_ptr<FlagSet::Flag> integerFlag(T* target, const std::string& name, const std::string& shorthand,
                                           T def, const std::string& usage, const char* type) {
    *target = def;
    auto flag = newFlag(name, shorthand, usage, type);
    flag->defaultValue = std::to_string(def);
    flag->defaultIsZero = def == 0;
    flag->set = [target, type](const std::string& text) { return parseInteger(text, type, *target); };
    return flag;
}

// "-u, --username" or "--page", as messages name a flag.
std::string flagNames(const FlagSet::Flag& flag) {
    // For example, name "username" with shorthand "u" gives "-u, --username".
    std::string name = "--" + flag.name;
    if (!flag.shorthand.empty()) name = "-" + flag.shorthand + ", " + name;
    return name;
}

// Stores a value given for the flag and marks the flag as given. Text must
// be UTF-8; such a value is not quoted back, since it may be a password.
util::Status assign(FlagSet::Flag& flag, const std::string& value) {
    // Only string flags are checked for UTF-8, and this message leaves the value out. For the
    // other types, the parse error quotes the value.
    if (flag.type == "string" && !text::isValidUtf8(value)) {
        return util::errorf("invalid argument for {} flag: not valid UTF-8", quote(flagNames(flag)));
    }
    if (util::Status status = flag.set(value); !status.ok()) {
        return util::errorf("invalid argument {} for {} flag: {}", quote(value), quote(flagNames(flag)),
                            status.error());
    }
    // The flag is marked as changed only after its value is stored, so a rejected value leaves
    // changed as it was.
    flag.changed = true;
    return {};
}

// Counts a word that spells a flag's long form alone, whatever the parser
// makes of it.
void countLongWord(const FlagSet& flags, const std::string& word) {
    // Only an exact "--name" word matches: "--page=3" looks up "page=3". This also runs on words
    // that parseFlags takes as another flag's value, so in "--user --page" both user and page are
    // counted.
    if (!word.starts_with("--")) return;
    if (FlagSet::Flag* flag = flags.find(word.substr(2))) ++flag->wordCount;
}

// A long flag word: "--name" or "--name=value".
util::Result<std::vector<detail::FlagUse>> splitLongFlag(const FlagSet& flags, const std::string& word) {
    // For example, "--page=3" gives name "page" and value "3". "--page=" gives an empty value that
    // is still present, and "--page" gives no value. "--=x" and "---x" fail as bad syntax.
    const std::string body = word.substr(2);
    const size_t eq = body.find('=');
    const std::string name = body.substr(0, eq);
    if (name.empty() || name[0] == '-') return util::errorf("bad flag syntax: {}", word);
    FlagSet::Flag* flag = flags.find(name);
    if (!flag) return util::errorf("unknown flag: --{}", name);
    std::optional<std::string> value;
    if (eq != std::string::npos) value = body.substr(eq + 1);
    return std::vector<detail::FlagUse>{{flag, value, "--" + name}};
}

// A shorthand word: booleans may be grouped ("-abc"); a flag that takes a
// value ends the group, taking the rest of the word ("-uname", "-u=name") or,
// when the word ends with it, the next word.
util::Result<std::vector<detail::FlagUse>> splitShortFlags(const FlagSet& flags, const std::string& word) {
    // For example, "-vu=bob" gives v with no value, then u with "bob". "-ubob" gives u "bob" when
    // u is not boolean. "-vu" leaves u without a value, so parseFlags takes the next word. A
    // boolean letter followed by more letters keeps the group going. An unknown letter fails the
    // whole word before any flag is set.
    std::vector<detail::FlagUse> uses;
    const std::string group = word.substr(1);
    for (size_t i = 0; i < group.size(); ++i) {
        const auto letter = static_cast<unsigned char>(group[i]);
        // The spelling is built before the lookup, so an error can name both the letter and the
        // rest of the group, for example "'x' in -xyz".
        const std::string spelling = detail::quoteChar(letter) + " in -" + group.substr(i);
        FlagSet::Flag* flag = flags.findShorthand(group[i]);
        if (!flag) return util::errorf("unknown shorthand flag: {}", spelling);
        const std::string rest = group.substr(i + 1);
        if (!rest.empty() && rest[0] == '=') {
            uses.push_back({flag, rest.substr(1), spelling});
            break;
        }
        if (!flag->isBool() && !rest.empty()) {
            uses.push_back({flag, rest, spelling});
            break;
        }
        uses.push_back({flag, std::nullopt, spelling});
    }
    return uses;
}

}  // namespace

FlagSet::FlagSet() = default;
FlagSet::~FlagSet() = default;

// Throws std::logic_error for an empty name, a shorthand longer than one character, or a name or
// letter that is already taken. This keeps each long name and each shorthand letter unique.
void FlagSet::add(std::unique_ptr<Flag> flag) {
    // Declaration mistakes are programming errors, found the first time the
    // command tree is built.
    if (flag->name.empty() || flag->shorthand.size() > 1) {
        throw std::logic_error("bad flag declaration: --" + flag->name + " -" + flag->shorthand);
    }
    if (find(flag->name) || (!flag->shorthand.empty() && findShorthand(flag->shorthand[0]))) {
        throw std::logic_error("flag redefined: --" + flag->name);
    }
    // The key is copied before the move, so it is not read through the pointer being moved from.
    const std::string name = flag->name;
    flags_[name] = std::move(flag);
}

// The setter accepts any text. The UTF-8 rule for string flags is applied in assign instead.
void FlagSet::stringVar(std::string* target, const std::string& name, const std::string& shorthand,
                        const std::string& def, const std::string& usage) {
    *target = def;
    auto flag = newFlag(name, shorthand, usage, "string");
    flag->defaultValue = def;
    flag->defaultIsZero = def.empty();
    flag->set = [target](const std::string& text) {
        *target = text;
        return util::Status();
    };
    add(std::move(flag));
}

// defaultValue is "true" or "false", the spellings that parseBool also accepts.
void FlagSet::boolVar(bool* target, const std::string& name, const std::string& shorthand, bool def,
                      const std::string& usage) {
    *target = def;
    auto flag = newFlag(name, shorthand, usage, "bool");
    flag->defaultValue = def ? "true" : "false";
    flag->defaultIsZero = !def;
    flag->set = [target](const std::string& text) { return parseBool(text, *target); };
    add(std::move(flag));
}

// The type names given here appear in help and in range errors.
void FlagSet::int32Var(int32_t* target, const std::string& name, const std::string& shorthand, int32_t def,
                       const std::string& usage) {
    add(integerFlag(target, name, shorthand, def, usage, "int32"));
}

void FlagSet::int64Var(int64_t* target, const std::string& name, const std::string& shorthand, int64_t def,
                       const std::string& usage) {
    add(integerFlag(target, name, shorthand, def, usage, "int64"));
}

void FlagSet::uint32Var(uint32_t* target, const std::string& name, const std::string& shorthand, uint32_t def,
                        const std::string& usage) {
    add(integerFlag(target, name, shorthand, def, usage, "uint32"));
}

void FlagSet::uint64Var(uint64_t* target, const std::string& name, const std::string& shorthand, uint64_t def,
                        const std::string& usage) {
    add(integerFlag(target, name, shorthand, def, usage, "uint64"));
}

// A name that was never declared is a declaration mistake, so it throws rather than returning a
// status.
void FlagSet::markRequired(const std::string& name) {
    Flag* flag = find(name);
    if (!flag) throw std::logic_error("markRequired: no flag --" + name);
    flag->required = true;
}

// An unknown name gives false instead of an error.
bool FlagSet::changed(const std::string& name) const {
    const Flag* flag = find(name);
    return flag && flag->changed;
}

// An unknown name counts as 0.
int FlagSet::wordCount(const std::string& name) const {
    const Flag* flag = find(name);
    return flag ? flag->wordCount : 0;
}

// Goes through assign, so a value set here gets the same UTF-8 check and changed mark as one from
// the command line.
util::Status FlagSet::set(const std::string& name, const std::string& value) {
    Flag* flag = find(name);
    if (!flag) return util::errorf("unknown flag: --{}", name);
    return assign(*flag, value);
}

// Returns non-owning pointers in the iteration order of flags_. They stay valid only while this
// set owns the flags.
std::vector<const FlagSet::Flag*> FlagSet::sorted() const {
    std::vector<const Flag*> out;
    for (const auto& [name, flag] : flags_) out.push_back(flag.get());
    return out;
}

// Returns a mutable Flag from a const set, which is how countLongWord can update counters through
// a const reference.
FlagSet::Flag* FlagSet::find(const std::string& name) const {
    auto it = flags_.find(name);
    return it == flags_.end() ? nullptr : it->second.get();
}

// A linear scan. add keeps letters unique, so the first match is the only one.
FlagSet::Flag* FlagSet::findShorthand(char shorthand) const {
    for (const auto& [name, flag] : flags_) {
        if (flag->shorthand.size() == 1 && flag->shorthand[0] == shorthand) return flag.get();
    }
    return nullptr;
}

namespace detail {

// A lone "-" is positional. "--" counts as a flag word, so callers must test for it first.
bool isFlagWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

util::Result<std::vector<FlagUse>> splitFlagWord(const FlagSet& flags, const std::string& word) {
    return word.starts_with("--") ? splitLongFlag(flags, word) : splitShortFlags(flags, word);
}

// For example, "-vu", where u takes a value, returns u. "--page=3", boolean flags, unknown names
// and "--" return nullptr.
const FlagSet::Flag* flagAwaitingValue(const FlagSet& flags, const std::string& word) {
    if (!isFlagWord(word) || word == "--") return nullptr;
    auto uses = splitFlagWord(flags, word);
    if (!uses.ok() || uses->empty()) return nullptr;
    const FlagUse& last = uses->back();
    return !last.value && !last.flag->isBool() ? last.flag : nullptr;
}

// Flags are assigned in the order they appear, and positional words keep their order. On an error,
// flags assigned from earlier words stay set.
util::Result<Args> parseFlags(FlagSet& flags, const Args& words) {
    Args positional;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Counting happens before the "--" test, so the count also covers the terminator word
        // itself.
        countLongWord(flags, word);
        if (word == "--") {
            positional.insert(positional.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              words.end());
            break;
        }
        if (!isFlagWord(word)) {
            positional.push_back(word);
            continue;
        }
        auto uses = splitFlagWord(flags, word);
        if (!uses.ok()) return uses.error();
        for (const FlagUse& use : *uses) {
            std::string value;
            if (use.value) {
                value = *use.value;
            } else if (use.flag->isBool()) {
                value = "true";
            } else if (i + 1 < words.size()) {
                // The next word is taken even if it starts with "-", so "--name -x" sets name to
                // "-x".
                value = words[++i];
                countLongWord(flags, value);
            } else {
                // For example, "-u" as the last word gives "flag needs an argument: 'u' in -u".
                return util::errorf("flag needs an argument: {}", use.spelling);
            }
            if (util::Status set = assign(*use.flag, value); !set.ok()) return set.error();
        }
    }
    return positional;
}

}  // namespace detail
}  // namespace cli
