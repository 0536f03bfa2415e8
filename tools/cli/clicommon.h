// What the quvo-cli commands share: output, errors, the options every command
// reads, and opening what --data names (a collection, or a part of a library).
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/openproblem.h"
#include "tools/cli/arguments.h"

class CContentsModel;
class CFileList;
class CIndex;

using Args = std::vector<std::string>;

inline constexpr size_t kDefaultContext = 20;
inline constexpr const char* kDataNotOpened = "データを開けませんでした。";

// Writes to stdout; a closed pipe ("| head") ends the program quietly.
void Write(std::string_view bytes);
// "quvo-cli: message" on stderr.
void Error(std::string_view message);
// The message and the command's usage on stderr; returns kExitUsage.
int UsageError(const CommandSpec& command, const std::string& message);

// What every command does first. An exit code means: stop with it.
std::optional<int> Prepare(const CommandSpec& command, const Args& args, ParsedArgs& parsed,
                           DataSettings& settings);

// --part NAME for commands that read one collection: on a library, the part
// it names becomes the data folder (and is required); on a collection --part
// is refused. An exit code means: stop with it.
std::optional<int> ResolvePart(const CommandSpec& command, const ParsedArgs& parsed, DataSettings& settings);

// After the reader's own message, a line that says what is wrong and what to do.
void ExplainFailure(const DataSettings& settings, const OpenProblem& problem);
bool DataFolderExists(const DataSettings& settings);
bool OpenStore(const DataSettings& settings, CFileList& store);
// CIndex::Open reports its own failure.
bool OpenIndex(const DataSettings& settings, int target, CIndex& index);
// CContentsModel::Load reports a missing catalog itself, as the reader shows it.
bool LoadCatalog(const DataSettings& settings, CContentsModel& model);

// The number an option gives; an error when the option is missing or not a number.
std::optional<uint32_t> NumberOption(const ParsedArgs& parsed, const char* name, std::string& error);
std::optional<int> TargetOption(const ParsedArgs& parsed, std::string& error);

// The query of the command's words, checked as a search checks it. The exit
// status when the words cannot be searched.
std::optional<int> CheckedKeywords(const CommandSpec& command, const ParsedArgs& parsed,
                                   std::u16string& keywords);

std::string JsonString(std::string_view utf8);

// Appends n in decimal, as std::to_string writes it, without a temporary string.
template <typename Number>
void AppendNumber(std::string& out, Number n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}
