/*
 * Turns the arguments after a command's name into options, flags and keywords, and turns option
 * texts into numbers, a byte mask, a search target or a query. ParseArgs fills a ParsedArgs
 * according to the command's CommandSpec; ResolveDataSettings reads that result, so it has to run
 * afterwards. The number, mask and target parsers return nullopt for a text they refuse and leave
 * the wording to their caller. Nothing is printed here: the functions that take an error string
 * put their message there and return false.
 */
#include "tools/cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "text/codeconverter.h"
#include "search/index.h"
#include "store/filelist.h"
#include "tools/common/datafolder.h"

namespace {

// ResolveDataSettings reads both, so ParseArgs accepts them for every command without a
// CommandSpec listing them.
const std::set<std::string, std::less<>> kCommonValueOptions = {"--data", "--mask"};

template <typename T>
std::optional<T> ParseNumber(std::string_view text, int base) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that does not fit, so the end check refuses "12x"; a
    // value too large for T comes back as an error code. Leading spaces and "+" are refused too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

const std::string* ParsedArgs::Value(std::string_view option) const {
    // The pointer leads into the map, so it is good only as long as parsed keeps that entry.
    auto it = values.find(option);
    return it == values.end() ? nullptr : &it->second;
}

bool ParseArgs(const CommandSpec& command, const std::vector<std::string>& args, ParsedArgs& parsed,
               std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" a word may begin with a dash, which is how an excluding keyword such as "-床"
        // gets past the option check.
        if (arg == "--") {
            if (!command.takesWords) {
                error = "takes no keywords";
                return false;
            }
            parsed.words.insert(parsed.words.end(), args.begin() + long(i) + 1, args.end());
            return true;
        }
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after the help flag, so a wrong argument further along still fails.
            parsed.help = true;
            continue;
        }
        // An empty argument and a lone "-" count as words, not options.
        if (arg.size() < 2 || arg[0] != '-') {
            if (!command.takesWords) {
                error = "unexpected argument \"" + arg + "\"";
                return false;
            }
            parsed.words.push_back(arg);
            continue;
        }
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        // A flag written with a value, such as "--json=1", does not match here and ends up as an
        // unknown option.
        if (command.flags.count(name) && equals == std::string::npos) {
            parsed.flags.insert(name);
            continue;
        }
        if (!command.valueOptions.count(name) && !kCommonValueOptions.count(name)) {
            error = "unknown option " + name;
            return false;
        }
        if (equals != std::string::npos) {
            // Only the first "=" splits, so the value may hold others. When an option is repeated,
            // the last value wins.
            parsed.values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so "--page -3" yields "-3"; the
            // increment keeps it from being parsed again.
            parsed.values[name] = args[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
    }
    return true;
}

std::optional<uint32_t> ParseUnsigned(std::string_view text) {
    return ParseNumber<uint32_t>(text, 10);
}

std::optional<int32_t> ParseSigned(std::string_view text) {
    return ParseNumber<int32_t>(text, 10);
}

bool IsDigits(std::string_view text) {
    // all_of is true for an empty range, hence the separate test.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<uint8_t> ParseMask(std::string_view text) {
    // The prefix goes only when something follows it: "0x5A" becomes "5A", while a bare "0x" stays
    // and fails at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.size() > 2) return std::nullopt;
    return ParseNumber<uint8_t>(text, 16);
}

bool ResolveDataSettings(const ParsedArgs& parsed, DataSettings& settings, std::string& error) {
    if (const std::string* data = parsed.Value("--data")) {
        settings.folder = *data;
        settings.origin = DataSettings::kOption;
    } else if (const char* env = std::getenv("QUVO_DATA"); env && *env) {
        settings.folder = env;
        settings.origin = DataSettings::kEnvironment;
    } else {
        const ProgramDataFolder program = DefaultDataFolder(ExecutableFolder());
        settings.folder = program.folder;
        settings.origin = program.installedSample ? DataSettings::kInstalledSample : DataSettings::kProgramFolder;
    }
    settings.mask = kDefaultStoreMask;
    // Starts from the default, so it ends up empty only when a mask was given and could not be
    // parsed. A bad --mask fails even if QUVO_MASK is good.
    std::optional<uint8_t> mask = settings.mask;
    if (const std::string* text = parsed.Value("--mask")) {
        mask = ParseMask(*text);
        if (!mask) error = "--mask takes one byte in hexadecimal, for example 5A";
    } else if (const char* env = std::getenv("QUVO_MASK"); env && *env) {
        mask = ParseMask(env);
        if (!mask) error = "QUVO_MASK must be one byte in hexadecimal, for example 5A";
    }
    if (!mask) return false;
    settings.mask = *mask;
    return true;
}

std::optional<int> ParseTarget(std::string_view text) {
    if (text == "whole") return 0;
    if (text == "main") return 1;
    if (text == "notes") return 2;
    return std::nullopt;
}

int IndexKindForTarget(int target) {
    // Every value other than 1 and 2 gets the whole-text index.
    return target == 1 ? kIndexContent : target == 2 ? kIndexDesc : kIndexWhole;
}

bool KeywordText(const std::vector<std::string>& words, std::u16string& text, std::string& error) {
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        if (!IsValidUtf8(words[i])) {
            error = "keyword " + std::to_string(i + 1) + " is not UTF-8 text";
            return false;
        }
        if (i) joined += ' ';
        joined += words[i];
    }
    text = Utf8ToUtf16(joined);
    // Runs on the joined text, so an ideographic space inside a single argument separates words as
    // well.
    for (char16_t& unit : text) {
        if (unit == u'\u3000') unit = u' ';
    }
    return true;
}
