// Command-line parsing shared by the quvo-cli commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

enum ExitCode {
    kExitOk = 0,
    kExitData = 1,  // the collection cannot be opened or read
    kExitUsage = 2,
    kExitQuery = 3,     // the query is rejected
    kExitNotFound = 4,  // no such page or entry
};

struct CommandSpec {
    const char* name;
    const char* usage;                                // full help text, ends with a line feed
    std::set<std::string, std::less<>> valueOptions;  // besides --data and --mask
    std::set<std::string, std::less<>> flags;
    bool takesWords;  // keywords, after "--" or as plain arguments
};

struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> flags;
    std::vector<std::string> words;
    bool help = false;

    bool Has(std::string_view flag) const { return flags.count(flag) > 0; }
    const std::string* Value(std::string_view option) const;
};

// args follow the command name. Options come as "--name
// value" or "--name=value"; everything after "--" is a word.
bool ParseArgs(const CommandSpec& command, const std::vector<std::string>& args, ParsedArgs& parsed,
               std::string& error);

// Strict decimal numbers, the whole text, within range.
std::optional<uint32_t> ParseUnsigned(std::string_view text);
std::optional<int32_t> ParseSigned(std::string_view text);
// Whether the text is one or more decimal digits and nothing else.
bool IsDigits(std::string_view text);
// One byte in hexadecimal, with or without "0x": "5A", "0x5a", "7".
std::optional<uint8_t> ParseMask(std::string_view text);

// Where the collection lies and how its pages are scrambled.
struct DataSettings {
    enum Origin { kOption, kEnvironment, kProgramFolder, kInstalledSample };
    std::filesystem::path folder;
    Origin origin = kOption;  // where the folder came from
    uint8_t mask = 0;
};
// --data, else QUVO_DATA, else the folder of the executable (installed: the
// sample collection in <prefix>/share/quvo/sample); --mask, else
// QUVO_MASK, else 0x5A. False with an error for a mask that is not one hex byte.
bool ResolveDataSettings(const ParsedArgs& parsed, DataSettings& settings, std::string& error);

// "whole", "main", "notes" to the panel's search target (0, 1, 2).
std::optional<int> ParseTarget(std::string_view text);
// The index kind that serves a search target: main text "_content", notes "_desc".
int IndexKindForTarget(int target);

// The keyword text as the panel would read it: the words joined by U+0020,
// every U+3000 turned into U+0020. False when a word is not UTF-8.
bool KeywordText(const std::vector<std::string>& words, std::u16string& text, std::string& error);
