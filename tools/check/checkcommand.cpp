#include "tools/check/checkcommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/check/collectioncheck.h"
#include "tools/common/datafolder.h"

namespace {

constexpr const char* kUsage =
    "usage: quvo-cli check [--data DIR] [--mask HEX] [--quiet]\n"
    "  Verifies every file of a collection: the page store, the catalog, the variant\n"
    "  table and the three indexes. Prints one line FILE:OFFSET: PROBLEM per problem.\n"
    "  --data DIR   the collection folder (default: $QUVO_DATA, else the folder of quvo-cli;\n"
    "               installed, <prefix>/share/quvo/sample)\n"
    "  --mask HEX   the page store's scrambling byte (default: $QUVO_MASK, else 5A)\n"
    "  --quiet      no summary on stderr\n"
    "Exit codes: 0 sound, 1 problems found, 2 bad usage.\n";

int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "quvo-cli check: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

bool ParseMask(const char* text, uint8_t& mask) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (!*text || *end || errno != 0 || value > 0xFF) return false;
    mask = uint8_t(value);
    return true;
}

std::filesystem::path DataFolderByDefault() {
    if (const char* data = std::getenv("QUVO_DATA"); data && *data) return data;
    return DefaultDataFolder(ExecutableFolder()).folder;
}

}  // namespace

int RunCheckCommand(int argc, char** argv) {
    std::filesystem::path folder;
    bool haveFolder = false, quiet = false;
    uint8_t mask = 0x5A;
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
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "quvo-cli check: %s is not a folder\n", folder.string().c_str());
        return 1;
    }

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
