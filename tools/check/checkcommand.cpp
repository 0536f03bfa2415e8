/*
 * Runs the check subcommand from the environment and arguments to the exit code. RunCheckCommand
 * settles the mask and the folder, then hands a library to CheckLibrary and a plain collection
 * straight to CheckCollection. CheckLibrary compares the manifest's figures with what
 * CheckCollection counted in a part and puts the part's folder before its file names. Problem
 * lines go to stdout and the closing summary to stderr, so the list can be piped on its own.
 */
#include "tools/check/checkcommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "library/manifest.h"
#include "tools/check/collectioncheck.h"
#include "tools/common/datafolder.h"

namespace {

constexpr const char* kUsage =
    "usage: quvo-cli check [--data DIR] [--mask HEX] [--quiet]\n"
    "  Verifies every file of a collection: the page store, the catalog, the variant\n"
    "  table and the three indexes. Prints one line FILE:OFFSET: PROBLEM per problem.\n"
    "  On a library, its manifest and every part: PART/FILE:OFFSET: PROBLEM, PART\n"
    "  being the part's folder.\n"
    "  --data DIR   the collection folder (default: $QUVO_DATA, else the folder of quvo-cli;\n"
    "               installed, <prefix>/share/quvo/sample)\n"
    "  --mask HEX   the page store's scrambling byte (default: $QUVO_MASK, else 5A)\n"
    "  --quiet      no summary on stderr\n"
    "Exit codes: 0 sound, 1 problems found, 2 bad usage.\n";

// Returns the bad-usage exit code itself, so a caller can write return Usage(...); a null problem
// prints the usage text alone.
int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "quvo-cli check: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Takes one hexadecimal byte and leaves mask untouched on failure: 5A gives 90, while an empty
// text, 5G and 100 are refused.
bool ParseMask(const char* text, uint8_t& mask) {
    char* end = nullptr;
    // strtoul never clears errno, so a value left from an earlier call would look like an overflow
    // here.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (!*text || *end || errno != 0 || value > 0xFF) return false;
    mask = uint8_t(value);
    return true;
}

std::filesystem::path DataFolderByDefault() {
    // An empty QUVO_DATA counts as unset.
    if (const char* data = std::getenv("QUVO_DATA"); data && *data) return data;
    return DefaultDataFolder(ExecutableFolder()).folder;
}

// Copies the UTF-8 bytes one by one, since C++20 has no conversion from u8string to string.
std::string Shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The manifest, then each part as a collection; each problem names its part.
int CheckLibrary(const std::filesystem::path& folder, uint8_t mask, bool quiet) {
    LibraryManifestTag manifest;
    std::string error;
    if (!ReadManifest(folder, manifest, error)) {
        std::printf("%s\n", FormatProblem({kManifestFileName, 0, error}).c_str());
        if (!quiet)
            std::fprintf(stderr, "%s: the library's manifest cannot be read\n", Shown(folder).c_str());
        return 1;
    }
    size_t lines = 0;
    uint64_t pages = 0, records = 0;
    std::string broken;
    for (const LibraryPartTag& part : manifest.parts) {
        const std::filesystem::path path = folder / part.folder;
        // A fresh report per part gives each part its own per-file limit on listed problems.
        CheckReport report;
        // The error_code overload makes a failed lookup return false instead of throwing.
        std::error_code exists;
        if (!std::filesystem::is_directory(path, exists)) {
            // An empty file name marks a problem of the part as a whole; the loop below then
            // prints only the part's folder.
            report.Add("", 0, "the part's folder is missing (" + part.name + "); build the library again");
        } else {
            const CheckSummary summary = CheckCollection(path, mask, report);
            if (summary.entries != part.pages)
                report.Add("", 0,
                           "the manifest gives " + std::to_string(part.pages) + " pages, the part holds " +
                               std::to_string(summary.entries));
            if (summary.records != part.records)
                report.Add("", 0,
                           "the manifest gives " + std::to_string(part.records) +
                               " catalog records, the part holds " + std::to_string(summary.records));
            // The totals add up what was found in the parts, not what the manifest claims.
            pages += summary.entries;
            records += summary.records;
        }
        // Taken by value because the file name is rewritten: quvo.dir in part folder p1 is printed
        // as p1/quvo.dir.
        for (CheckProblem problem : report.Problems()) {
            problem.file = problem.file.empty() ? part.folder : part.folder + "/" + problem.file;
            std::printf("%s\n", FormatProblem(problem).c_str());
        }
        if (!report.Clean()) broken += (broken.empty() ? "" : ", ") + part.folder + " (" + part.name + ")";
        lines += report.Problems().size();
    }
    if (!quiet) {
        if (broken.empty())
            std::fprintf(stderr, "%s: sound library (%zu parts, %llu pages, %llu catalog records)\n",
                         Shown(folder).c_str(), manifest.parts.size(), (unsigned long long)pages,
                         (unsigned long long)records);
        else
            std::fprintf(stderr, "%s: %zu problem lines in the parts %s\n", Shown(folder).c_str(), lines,
                         broken.c_str());
    }
    return broken.empty() ? 0 : 1;
}

}  // namespace

int RunCheckCommand(int argc, char** argv) {
    std::filesystem::path folder;
    bool haveFolder = false, quiet = false;
    uint8_t mask = 0x5A;
    // Read before the options, so a valid --mask replaces it; a malformed QUVO_MASK ends the run
    // even when --mask is given.
    if (const char* env = std::getenv("QUVO_MASK"); env && *env && !ParseMask(env, mask)) {
        return Usage("QUVO_MASK is not a byte in hexadecimal");
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(arg, "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(arg, "--data") == 0 || std::strcmp(arg, "--mask") == 0) {
            if (i + 1 >= argc) return Usage((std::string(arg) + " needs a value").c_str());
            const char* value = argv[++i];
            // The third character tells --data from --mask, the two options that reach this
            // branch.
            if (arg[2] == 'd') {
                folder = value;
                haveFolder = true;
            } else if (!ParseMask(value, mask)) {
                return Usage("--mask needs a byte in hexadecimal, for example 5A");
            }
        } else {
            return Usage((std::string("unknown argument \"") + arg + "\"").c_str());
        }
    }
    if (!haveFolder) folder = DataFolderByDefault();
    std::error_code error;
    // A missing folder counts as a found problem, exit code 1, not as bad usage.
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "quvo-cli check: %s is not a folder\n", folder.string().c_str());
        return 1;
    }

    if (IsLibraryFolder(folder)) return CheckLibrary(folder, mask, quiet);
    CheckReport report;
    const CheckSummary summary = CheckCollection(folder, mask, report);
    for (const CheckProblem& problem : report.Problems()) std::printf("%s\n", FormatProblem(problem).c_str());
    if (!quiet) {
        if (report.Clean()) {
            std::fprintf(stderr, "%s: sound (%u pages, %u catalog records, %u variant groups)\n",
                         folder.string().c_str(), summary.entries, summary.records, summary.groups);
        } else {
            std::fprintf(stderr, "%s: %zu problem lines\n", folder.string().c_str(),
                         report.Problems().size());
        }
    }
    return report.Clean() ? 0 : 1;
}
