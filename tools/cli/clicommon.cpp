/*
 * Gives the commands their common first steps and their common ways to fail. Prepare parses the
 * arguments and settles the data folder and mask; ResolvePart may then move that folder to one
 * part of a library, so it belongs before any of the open functions. Those print their own
 * diagnosis and return false, leaving the caller to pick an exit code. Functions that return an
 * optional exit code mean "go on" when it is empty, while the option readers mean "refused" by an
 * empty result and put the reason in error.
 */
#include "tools/cli/clicommon.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "catalog/contentsmodel.h"
#include "library/manifest.h"
#include "search/index.h"
#include "store/filelist.h"
#include "text/reporter.h"
#include "tools/cli/opendiagnosis.h"

void Write(std::string_view bytes) {
    // EPIPE can be seen here only where SIGPIPE is ignored; by default the signal ends the process
    // first.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return;
    // The reader of the pipe has gone ("| head"): the rest is not wanted.
    if (errno == EPIPE) std::exit(kExitOk);
}

void Error(std::string_view message) {
    // A string_view need not end in a null byte, so the length goes along as the precision.
    std::fprintf(stderr, "quvo-cli: %.*s\n", int(message.size()), message.data());
}

int UsageError(const CommandSpec& command, const std::string& message) {
    std::fprintf(stderr, "quvo-cli %s: %s\n\n%s", command.name, message.c_str(), command.usage);
    return kExitUsage;
}

std::optional<int> Prepare(const CommandSpec& command, const Args& args, ParsedArgs& parsed,
                           DataSettings& settings) {
    std::string error;
    if (!ParseArgs(command, args, parsed, error)) return UsageError(command, error);
    // Help comes before the data settings, so "--help --mask zz" still prints the usage and exits
    // with 0.
    if (parsed.help) {
        Write(command.usage);
        return kExitOk;
    }
    if (!ResolveDataSettings(parsed, settings, error)) return UsageError(command, error);
    return std::nullopt;
}

std::optional<int> ResolvePart(const CommandSpec& command, const ParsedArgs& parsed, DataSettings& settings) {
    const std::string* part = parsed.Value("--part");
    if (!IsLibraryFolder(settings.folder)) {
        // Refused rather than ignored, since the caller would otherwise believe a part had been
        // picked.
        if (part)
            return UsageError(command, "--part names a part of a library; " + settings.folder.string() +
                                           " is one collection");
        return std::nullopt;
    }
    LibraryManifestTag manifest;
    std::string error;
    if (!ReadManifest(settings.folder, manifest, error, ManifestContents::kParts)) {
        Error(error);
        return kExitData;
    }
    std::string folders;
    for (const LibraryPartTag& tag : manifest.parts) {
        if (part && tag.folder == *part) {
            // From here on settings names a single collection, and the open functions need not
            // know about libraries.
            settings.folder /= tag.folder;
            std::error_code missing;
            // The error_code overload returns false for a missing or unreadable path instead of
            // throwing.
            if (std::filesystem::is_directory(settings.folder, missing)) return std::nullopt;
            ReportMessage(kDataNotOpened);
            Error("part " + tag.folder + " (" + tag.name + ") of the library: its folder " +
                  settings.folder.string() +
                  " is missing; build the library again, or run quvo-cli check --data " +
                  settings.folder.parent_path().string());
            return kExitData;
        }
        // Collects the names passed over; if the loop ends without a match the list is complete
        // and serves both messages below.
        folders += (folders.empty() ? "" : ", ") + tag.folder;
    }
    if (!part)
        return UsageError(command, settings.folder.string() +
                                       " is a library: give the part with --part NAME (" + folders +
                                       "; quvo-cli catalog lists what each holds)");
    return UsageError(command, "the library has no part \"" + *part + "\" (its parts: " + folders + ")");
}

void ExplainFailure(const DataSettings& settings, const OpenProblem& problem) {
    Error(ExplainOpenFailure(settings, problem));
}

bool DataFolderExists(const DataSettings& settings) {
    std::error_code error;
    if (std::filesystem::is_directory(settings.folder, error)) return true;
    ReportMessage(kDataNotOpened);
    // Nothing has been opened yet, so the problem is empty and the explanation has only the
    // settings to go on.
    ExplainFailure(settings, {});
    return false;
}

bool OpenStore(const DataSettings& settings, CFileList& store) {
    if (!DataFolderExists(settings)) return false;
    store.SetMask(settings.mask);
    if (store.Open(settings.folder, "Index")) return true;
    // Printed here for the store; OpenIndex leaves this line out because CIndex::Open reports its
    // own failure.
    ReportMessage(kDataNotOpened);
    ExplainFailure(settings, store.GetOpenProblem());
    return false;
}

bool OpenIndex(const DataSettings& settings, int target, CIndex& index) {
    if (!DataFolderExists(settings)) return false;
    index.SetStoreMask(settings.mask);
    // Only a result of 1 counts as open.
    if (index.Open(settings.folder, "Index", IndexKindForTarget(target)) == 1) return true;
    ExplainFailure(settings, index.GetOpenProblem());
    return false;
}

bool LoadCatalog(const DataSettings& settings, CContentsModel& model) {
    if (!DataFolderExists(settings)) return false;
    if (model.Load(settings.folder / "quvo.dir")) return true;
    ExplainFailure(settings, model.GetLoadProblem());
    return false;
}

std::optional<uint32_t> NumberOption(const ParsedArgs& parsed, const char* name, std::string& error) {
    const std::string* text = parsed.Value(name);
    if (!text) {
        error = std::string(name) + " is required";
        return std::nullopt;
    }
    std::optional<uint32_t> number = ParseUnsigned(*text);
    // A text of digits that did not parse can only be too large: 4294967296 gets the range
    // message, "12x" the other one.
    if (!number && IsDigits(*text))
        error =
            std::string(name) + " " + *text + " is out of range (at most " + std::to_string(UINT32_MAX) + ")";
    else if (!number)
        error = std::string(name) + " takes a number, not \"" + *text + "\"";
    return number;
}

std::optional<int> TargetOption(const ParsedArgs& parsed, std::string& error) {
    const std::string* text = parsed.Value("--target");
    // Without the option the target is 0, the whole text, and error stays untouched.
    if (!text) return 0;
    std::optional<int> target = ParseTarget(*text);
    if (!target) error = "--target takes whole, main or notes, not \"" + *text + "\"";
    return target;
}

std::optional<int> CheckedKeywords(const CommandSpec& command, const ParsedArgs& parsed,
                                   std::u16string& keywords) {
    // No words at all is a usage error with exit 2; words that cannot be searched give exit 3.
    if (parsed.words.empty()) return UsageError(command, "no keywords");
    std::string error;
    if (!KeywordText(parsed.words, keywords, error)) {
        Error(error);
        return kExitQuery;
    }
    QueryProblem problem = CheckQuery(keywords);
    if (problem.kind != QueryProblem::kNone) {
        ReportMessage(problem.Message());
        return kExitQuery;
    }
    return std::nullopt;
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
