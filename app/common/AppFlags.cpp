/*
 * Turns command-line arguments into typed values, guided by a table of FlagSpec. ParseFlags walks
 * the arguments once, looks each up in the table, hands its text to the parser for that flag's
 * kind and stores the outcome in an AppFlags, which the getters then read by name. The parsers
 * share one contract: an empty string means success with the value written to `out`, anything else
 * is the finished message for the user and `out` stays untouched. The first failure ends the walk.
 * UsageLine and HelpText build their text from the same table.
 */
#include "app/common/AppFlags.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace nagar::app {

bool AppFlags::Has(std::string_view name) const { return Find(name) != nullptr; }

// The pointer leads into entries_, so a later Set that appends may leave it dangling. The callers
// here use it at once and keep nothing.
const AppFlags::Value* AppFlags::Find(std::string_view name) const {
    for (const Entry& entry : entries_) {
        if (entry.name == name) return &entry.value;
    }
    return nullptr;
}

// Replaces the value in place when the name is already there, so a name has at most one entry and
// Find's first match is the only one. This is also how a lastWins flag drops its earlier value.
void AppFlags::Set(std::string_view name, Value value) {
    for (Entry& entry : entries_) {
        if (entry.name == name) {
            entry.value = std::move(value);
            return;
        }
    }
    entries_.push_back({std::string(name), std::move(value)});
}

namespace {

// T must be exactly the stored alternative, as get_if converts nothing: GetInt on a value stored
// as uint64_t gives the fallback. A switch holds monostate, so Has is true for it while the typed
// getters still return their fallback.
template <typename T> T GetOr(const AppFlags::Value* value, T fallback) {
    if (value == nullptr) return fallback;
    const T* typed = std::get_if<T>(value);
    return typed != nullptr ? *typed : fallback;
}

} // namespace

int64_t AppFlags::GetInt(std::string_view name, int64_t fallback) const {
    return GetOr(Find(name), fallback);
}

uint64_t AppFlags::GetUnsigned(std::string_view name, uint64_t fallback) const {
    return GetOr(Find(name), fallback);
}

double AppFlags::GetFloat(std::string_view name, double fallback) const {
    return GetOr(Find(name), fallback);
}

FlagSize AppFlags::GetSize(std::string_view name, FlagSize fallback) const {
    return GetOr(Find(name), fallback);
}

std::string AppFlags::GetText(std::string_view name, std::string_view fallback) const {
    // The fallback is made a std::string first because T is deduced from it, and string_view is
    // not one of Value's alternatives.
    return GetOr(Find(name), std::string(fallback));
}

namespace {

std::string Dashed(std::string_view name) { return "--" + std::string(name); }

// Whole text must be the number: from_chars alone would accept "12abc" as 12.
template <typename T> std::errc ParseNumber(std::string_view text, T& out) {
    if (text.empty()) return std::errc::invalid_argument;
    const char* end = text.data() + text.size();
    // On failure from_chars leaves `out` as it was and tells text that is no number
    // (invalid_argument) from a number too big for T (result_out_of_range). The callers word their
    // messages by that difference. Leading spaces and a leading '+' are refused as well.
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    if (ec == std::errc{} && ptr != end) return std::errc::invalid_argument;
    return ec;
}

// Takes the bounds as finished text so that whole and real numbers can share one message.
std::string RangeError(const FlagSpec& flag, std::string_view text, const std::string& low,
                       const std::string& high) {
    return Dashed(flag.name) + " must be between " + low + " and " + high + ", got '" + std::string(text) +
           "'";
}

std::string NotANumber(const FlagSpec& flag, std::string_view text, std::string_view what) {
    return Dashed(flag.name) + " expects " + std::string(what) + ", got '" + std::string(text) + "'";
}

std::string ParseInt(const FlagSpec& flag, std::string_view text, AppFlags::Value& out) {
    int64_t value = 0;
    std::errc ec = ParseNumber(text, value);
    const std::string low = std::to_string(flag.minInt);
    const std::string high = std::to_string(flag.maxInt);
    if (ec == std::errc::invalid_argument) return NotANumber(flag, text, "a whole number");
    // ec has to be tested along with the bounds: after an overflow such as "99999999999999999999"
    // value is still 0, which could lie inside the flag's range.
    if (ec != std::errc{} || value < flag.minInt || value > flag.maxInt)
        return RangeError(flag, text, low, high);
    out = value;
    return {};
}

std::string ParseUnsigned(const FlagSpec& flag, std::string_view text, AppFlags::Value& out) {
    uint64_t value = 0;
    // from_chars would take "-1" for an unsigned as invalid; say what is wanted instead.
    std::errc ec = text.starts_with('-') ? std::errc::result_out_of_range : ParseNumber(text, value);
    if (ec == std::errc::invalid_argument) return NotANumber(flag, text, "a whole number");
    if (ec != std::errc{} || value > flag.maxUnsigned) {
        return RangeError(flag, text, "0", std::to_string(flag.maxUnsigned));
    }
    out = value;
    return {};
}

// to_chars writes the shortest text that reads back as the same double, so 0.5 shows as "0.5"
// where std::to_string would give "0.500000". The shortest form of a double fits in 32 characters.
std::string FormatReal(double value) {
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return ec == std::errc{} ? std::string(buffer, ptr) : std::string("?");
}

std::string ParseFloat(const FlagSpec& flag, std::string_view text, AppFlags::Value& out) {
    double value = 0.0;
    std::errc ec = ParseNumber(text, value);
    // "nan" and "inf" parse, but no flag means them.
    if (ec == std::errc::invalid_argument || (ec == std::errc{} && !std::isfinite(value))) {
        return NotANumber(flag, text, "a number");
    }
    // A number too large for a double, such as "1e999", comes here through ec and is reported as
    // out of range, not as malformed.
    if (ec != std::errc{} || value < flag.minFloat || value > flag.maxFloat) {
        return RangeError(flag, text, FormatReal(flag.minFloat), FormatReal(flag.maxFloat));
    }
    out = value;
    return {};
}

std::string ParseSize(const FlagSpec& flag, std::string_view text, AppFlags::Value& out) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return NotANumber(flag, text, "a size WIDTHxHEIGHT such as 1280x720");
    int64_t sides[2] = {};
    // Splits at the first x only. "1280x720" gives "1280" and "720"; "1280x720x2" gives "1280" and
    // "720x2", which ParseNumber then refuses because text is left over. A side missing, as in
    // "1280x", is an empty part and refused too.
    const std::string_view parts[2] = {text.substr(0, x), text.substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        std::errc ec =
            parts[i].starts_with('+') ? std::errc::invalid_argument : ParseNumber(parts[i], sides[i]);
        if (ec == std::errc::invalid_argument) {
            return NotANumber(flag, text, "a size WIDTHxHEIGHT such as 1280x720");
        }
        if (ec != std::errc{} || sides[i] < flag.minInt || sides[i] > flag.maxInt) {
            return Dashed(flag.name) + " sides must be between " + std::to_string(flag.minInt) + " and " +
                   std::to_string(flag.maxInt) + ", got '" + std::string(text) + "'";
        }
    }
    // Sides beyond int cannot be a window; the range check above normally keeps them out.
    for (int64_t side : sides) {
        if (side < std::numeric_limits<int>::min() || side > std::numeric_limits<int>::max()) {
            return Dashed(flag.name) + " is too large: '" + std::string(text) + "'";
        }
    }
    out = FlagSize{static_cast<int>(sides[0]), static_cast<int>(sides[1])};
    return {};
}

std::string ParseChoice(const FlagSpec& flag, std::string_view text, AppFlags::Value& out) {
    std::string_view rest = flag.choices;
    // With choices "random|idle" and text "idle", bar is 6 and "random" does not match, so 7
    // characters are dropped; then bar is npos, substr takes the whole rest, and "idle" matches.
    // The comparison is exact, including case, and text containing '|' can never match a piece.
    while (true) {
        const size_t bar = rest.find('|');
        if (rest.substr(0, bar) == text) {
            out = std::string(text);
            return {};
        }
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return Dashed(flag.name) + " must be one of " + std::string(flag.choices) + ", got '" +
           std::string(text) + "'";
}

std::string ParseValue(const FlagSpec& flag, std::string_view text, AppFlags::Value& out) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when FlagKind grows. Text is stored unchecked because ParseFlags has already refused
    // empty values.
    switch (flag.kind) {
    case FlagKind::Switch:
        break;
    case FlagKind::Int:
        return ParseInt(flag, text, out);
    case FlagKind::Unsigned:
        return ParseUnsigned(flag, text, out);
    case FlagKind::Float:
        return ParseFloat(flag, text, out);
    case FlagKind::Size:
        return ParseSize(flag, text, out);
    case FlagKind::Text:
        out = std::string(text);
        return {};
    case FlagKind::Choice:
        return ParseChoice(flag, text, out);
    }
    return {};
}

// The result points into the caller's table. If two rows share a name, the first one is used.
const FlagSpec* FindSpec(std::span<const FlagSpec> specs, std::string_view name) {
    for (const FlagSpec& flag : specs) {
        if (flag.name == name) return &flag;
    }
    return nullptr;
}

// "-h" for a switch whose short name is 'h'; anything else with one dash is no flag.
const FlagSpec* FindShort(std::span<const FlagSpec> specs, std::string_view arg) {
    // Exactly one letter is accepted, so switches cannot be bundled: "-hv" is no alias and ends up
    // as an unexpected argument.
    if (arg.size() != 2 || arg[0] != '-' || arg[1] == '-') return nullptr;
    for (const FlagSpec& flag : specs) {
        if (flag.shortName != 0 && flag.shortName == arg[1] && !flag.TakesValue()) return &flag;
    }
    return nullptr;
}

} // namespace

FlagParseResult ParseFlags(std::span<const FlagSpec> specs, std::span<const char* const> args) {
    FlagParseResult result;
    // Drops the flags gathered so far, so a failed result never carries a half-read command line.
    auto fail = [&result](std::string error) {
        result.error = std::move(error);
        result.flags = {};
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i] != nullptr ? args[i] : "";
        if (const FlagSpec* alias = FindShort(specs, arg)) {
            if (result.flags.Has(alias->name)) return fail(Dashed(alias->name) + " is given more than once");
            // Stored under the long name, so "-h" and "--help" count as the same flag and giving
            // both is refused as a repeat.
            result.flags.Set(alias->name, std::monostate{});
            continue;
        }
        if (!arg.starts_with("--") || arg.size() == 2)
            return fail("unexpected argument '" + std::string(arg) + "'");
        const size_t equals = arg.find('=');
        // For "--seed=7" equals is 6, so 4 characters from position 2 give "seed". The test above
        // guarantees two leading dashes, so equals is at least 2 here and the subtraction cannot
        // wrap.
        const std::string_view name = arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
        const FlagSpec* flag = FindSpec(specs, name);
        if (flag == nullptr) return fail("unknown flag " + Dashed(name));
        if (result.flags.Has(flag->name) && !flag->lastWins)
            return fail(Dashed(flag->name) + " is given more than once");

        if (!flag->TakesValue()) {
            if (equals != std::string_view::npos) return fail(Dashed(flag->name) + " takes no value");
            result.flags.Set(flag->name, std::monostate{});
            continue;
        }
        std::string_view text;
        if (equals != std::string_view::npos) {
            // Only the first '=' separates, so a value may contain more of them. This form is also
            // the way to pass a value that itself starts with "--".
            text = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && args[i + 1] != nullptr &&
                   !std::string_view(args[i + 1]).starts_with("--")) {
            // A following flag is not taken as the value: "--scene --seed 3" is a forgotten name.
            text = args[++i];
        }
        // Catches a value that is absent, an empty argument and a bare "--name=" alike.
        if (text.empty())
            return fail(Dashed(flag->name) + " needs a value (" + std::string(flag->valueName) + ")");
        AppFlags::Value value;
        std::string error = ParseValue(*flag, text, value);
        if (!error.empty()) return fail(std::move(error));
        result.flags.Set(flag->name, std::move(value));
    }
    return result;
}

FlagParseResult ParseFlags(std::span<const FlagSpec> specs, int argc, const char* const* argv) {
    // No arguments is a good command line: the default result has no flags and an empty error, so
    // Ok() is true.
    if (argc <= 1 || argv == nullptr) return {};
    return ParseFlags(specs, std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)));
}

// A switch with a short name appears as "[-h|--help]", a flag with a value as "[--seed N]".
std::string UsageLine(std::string_view program, std::span<const FlagSpec> specs) {
    std::string line = "usage: " + std::string(program);
    for (const FlagSpec& flag : specs) {
        line += " [";
        if (flag.shortName != 0) line += std::string("-") + flag.shortName + "|";
        line += Dashed(flag.name);
        if (flag.TakesValue()) line += " " + std::string(flag.valueName);
        line += "]";
    }
    return line;
}

std::string HelpText(std::string_view program, std::span<const FlagSpec> specs) {
    std::string text = UsageLine(program, specs) + "\n";
    constexpr size_t kHelpColumn = 24;
    for (const FlagSpec& flag : specs) {
        std::string left = "  ";
        if (flag.shortName != 0) left += std::string("-") + flag.shortName + ", ";
        left += Dashed(flag.name);
        if (flag.TakesValue()) left += " " + std::string(flag.valueName);
        // Pads to column 24: "  --seed N" is 10 characters and gets 14 spaces. Past 22 characters
        // the help follows after two spaces instead, which also keeps the unsigned subtraction
        // from wrapping.
        left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ') : "  ";
        text += left + std::string(flag.help) + "\n";
    }
    return text;
}

} // namespace nagar::app
