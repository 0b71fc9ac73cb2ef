#pragma once
// Command-line flags for the executables. Each program describes its flags in a table of FlagSpec;
// ParseFlags checks the command line against it and either returns the values or one error line
// for the user. Nothing here prints or exits: the program decides (message, usage, exit code 2).

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nagar::app {

// Exit codes shared by nagar and nagar-sim.
constexpr int kExitOk = 0;
constexpr int kExitBadFlags = 2;
constexpr int kExitNoDisplay = 3;

enum class FlagKind {
    Switch,   // --name, no value
    Int,      // signed whole number
    Unsigned, // whole number >= 0, the full 64 bits (seeds)
    Float,    // finite real number
    Size,     // WIDTHxHEIGHT, both whole numbers
    Text,     // any non-empty text (names, paths)
    Choice,   // one of the words in `choices`
};

struct FlagSpec {
    std::string_view name; // without the leading dashes: "seed"
    FlagKind kind = FlagKind::Switch;
    std::string_view valueName; // how usage shows the value: "N", "WxH", "FILE"
    std::string_view help;
    // Inclusive bounds. Int and Unsigned use the whole-number pair, Size applies it to both sides,
    // Float uses the real pair.
    int64_t minInt = std::numeric_limits<int64_t>::min();
    int64_t maxInt = std::numeric_limits<int64_t>::max();
    uint64_t maxUnsigned = std::numeric_limits<uint64_t>::max();
    double minFloat = -std::numeric_limits<double>::max();
    double maxFloat = std::numeric_limits<double>::max();
    std::string_view choices; // Choice: the allowed words separated by '|', e.g. "random|idle"
    char shortName = 0;       // Switch: a one-letter alias given with one dash ('h' for -h); 0: none
    // Given again, the later value replaces the earlier instead of being refused: a launcher
    // passes its own default and the user's choice after it.
    bool lastWins = false;

    bool TakesValue() const { return kind != FlagKind::Switch; }
};

// Table builders, so a program's flags read as one line each.
constexpr FlagSpec SwitchFlag(std::string_view name, std::string_view help, char shortName = 0) {
    return {.name = name, .kind = FlagKind::Switch, .help = help, .shortName = shortName};
}
constexpr FlagSpec IntFlag(std::string_view name, std::string_view valueName, std::string_view help,
                           int64_t minValue, int64_t maxValue) {
    return {.name = name,
            .kind = FlagKind::Int,
            .valueName = valueName,
            .help = help,
            .minInt = minValue,
            .maxInt = maxValue};
}
constexpr FlagSpec UnsignedFlag(std::string_view name, std::string_view valueName, std::string_view help,
                                uint64_t maxValue = std::numeric_limits<uint64_t>::max()) {
    return {.name = name,
            .kind = FlagKind::Unsigned,
            .valueName = valueName,
            .help = help,
            .maxUnsigned = maxValue};
}
constexpr FlagSpec FloatFlag(std::string_view name, std::string_view valueName, std::string_view help,
                             double minValue, double maxValue) {
    return {.name = name,
            .kind = FlagKind::Float,
            .valueName = valueName,
            .help = help,
            .minFloat = minValue,
            .maxFloat = maxValue};
}
// A window size: the last one given counts.
constexpr FlagSpec SizeFlag(std::string_view name, std::string_view help, int64_t minSide, int64_t maxSide) {
    return {.name = name,
            .kind = FlagKind::Size,
            .valueName = "WxH",
            .help = help,
            .minInt = minSide,
            .maxInt = maxSide,
            .lastWins = true};
}
constexpr FlagSpec TextFlag(std::string_view name, std::string_view valueName, std::string_view help) {
    return {.name = name, .kind = FlagKind::Text, .valueName = valueName, .help = help};
}
constexpr FlagSpec ChoiceFlag(std::string_view name, std::string_view choices, std::string_view help) {
    return {.name = name, .kind = FlagKind::Choice, .valueName = choices, .help = help, .choices = choices};
}

struct FlagSize {
    int width = 0;
    int height = 0;
    bool operator==(const FlagSize&) const = default;
};

// The flags found on one command line. Getters take the flag's name without dashes and return
// `fallback` when the flag was not given (or, by mistake, is of another kind).
class AppFlags {
public:
    using Value = std::variant<std::monostate, int64_t, uint64_t, double, FlagSize, std::string>;

    bool Has(std::string_view name) const;
    int64_t GetInt(std::string_view name, int64_t fallback) const;
    uint64_t GetUnsigned(std::string_view name, uint64_t fallback) const;
    double GetFloat(std::string_view name, double fallback) const;
    FlagSize GetSize(std::string_view name, FlagSize fallback) const;
    // Text and Choice flags.
    std::string GetText(std::string_view name, std::string_view fallback) const;

    void Set(std::string_view name, Value value);

private:
    const Value* Find(std::string_view name) const;

    struct Entry {
        std::string name;
        Value value;
    };
    std::vector<Entry> entries_;
};

struct FlagParseResult {
    AppFlags flags;
    std::string error; // empty when the command line is good; otherwise one line for the user
    bool Ok() const { return error.empty(); }
};

// Reads `--name value` and `--name=value` forms, and `-x` for a switch with that short name. Refused, with
// the first problem as the error: unknown flags, arguments that are not flags, a flag given twice (unless its
// FlagSpec says the last wins; each value is still checked), a missing or empty value, a value on a switch,
// malformed numbers and values out of range.
FlagParseResult ParseFlags(std::span<const FlagSpec> specs, std::span<const char* const> args);
// The same for main's arguments; argv[0] is the program and is skipped.
FlagParseResult ParseFlags(std::span<const FlagSpec> specs, int argc, const char* const* argv);

// "usage: nagar [--windowed] [--size WxH] ..."
std::string UsageLine(std::string_view program, std::span<const FlagSpec> specs);
// The usage line followed by one line per flag with its help text.
std::string HelpText(std::string_view program, std::span<const FlagSpec> specs);

} // namespace nagar::app
