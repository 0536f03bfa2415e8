#include "tools/builder/buildcommand.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tools/builder/collectionwriter.h"
#include "tools/builder/interruption.h"
#include "tools/builder/source.h"

namespace {

constexpr const char* kUsage =
    "usage: quvo-cli build [--quiet] [--mask HEX] [--name-width N] [--memory MB] SOURCE OUTPUT\n"
    "  SOURCE  folder of category/book/volume.txt texts and/or Kanseki Repository clones\n"
    "          (KRxxxxxx_NNN.txt juan files; see tools/builder/README.md)\n"
    "  OUTPUT  collection folder, replaced only when the new collection is complete\n"
    "  --mask HEX        page store scrambling byte (default 5A, or env QUVO_MASK)\n"
    "  --name-width N    list-record name field width, 16 to 260 (default 100)\n"
    "  --memory MB       about what the build holds in memory (default 512); more is spilled\n"
    "                    to sorted runs in the temporary folder beside OUTPUT\n"
    "  --quiet           no progress and no summary\n";

bool ParseMask(const char* text, uint8_t& mask) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 16);
    if (!*text || *end || value > 0xFF) return false;
    mask = uint8_t(value);
    return true;
}

// One status line on a terminal, rewritten at most ten times a second.
class CProgressLine {
public:
    explicit CProgressLine(bool enabled) : m_enabled(enabled) {}

    void Show(const BuildProgress& p) {
        if (!m_enabled) return;
        auto now = std::chrono::steady_clock::now();
        bool last = p.done == p.total;
        if (!last && p.phase == m_phase && now - m_shown < std::chrono::milliseconds(100)) return;
        m_phase = p.phase;
        m_shown = now;
        static const char* const kPhases[] = {"reading", "pages", "indexes"};
        static const char* const kUnits[] = {"volumes", "pages", "indexes"};
        int percent = p.total ? int(p.done * 100 / p.total) : 100;
        std::fprintf(stderr, "\r\033[K%-8s %llu/%llu %s  %3d%%", kPhases[int(p.phase)],
                     (unsigned long long)p.done, (unsigned long long)p.total, kUnits[int(p.phase)], percent);
        std::fflush(stderr);
    }

    void End() {
        if (m_enabled) std::fputs("\r\033[K", stderr);
    }

private:
    bool m_enabled;
    BuildPhase m_phase = BuildPhase::kReading;
    std::chrono::steady_clock::time_point m_shown{};
};

}  // namespace

int RunBuildCommand(int argc, char** argv) {
    // Before any thread starts: an interruption removes the unfinished collection.
    CInterruptCleanup cleanup;
    bool quiet = false;
    WriteOptions options;
    if (const char* env = std::getenv("QUVO_MASK"); env && *env && !ParseMask(env, options.mask)) {
        std::fprintf(stderr, "quvo-cli build: QUVO_MASK must be one hex byte, not \"%s\"\n", env);
        return 2;
    }
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--mask" && i + 1 < argc) {
            if (!ParseMask(argv[++i], options.mask)) {
                std::fprintf(stderr, "quvo-cli build: --mask needs one hex byte, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (arg == "--name-width" && i + 1 < argc) {
            char* end = nullptr;
            long width = std::strtol(argv[++i], &end, 10);
            if (*end || width < 16 || width > 260) {
                std::fprintf(stderr, "quvo-cli build: --name-width needs a number from 16 to 260\n");
                return 2;
            }
            options.nameLength = int(width);
        } else if (arg == "--memory" && i + 1 < argc) {
            char* end = nullptr;
            long long megabytes = std::strtoll(argv[++i], &end, 10);
            if (!*argv[i] || *end || megabytes < 1 || megabytes > 1048576) {
                std::fprintf(stderr,
                             "quvo-cli build: --memory needs a number of megabytes from 1 to 1048576\n");
                return 2;
            }
            options.memoryBytes = uint64_t(megabytes) << 20;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "quvo-cli build: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    auto start = std::chrono::steady_clock::now();
    CProgressLine line(!quiet && isatty(STDERR_FILENO));
    options.progress = [&](const BuildProgress& p) { line.Show(p); };
    std::string error;
    BuildSummary summary;
    std::unique_ptr<CSource> source;
    bool ok = CheckBuildFolders(paths[0], paths[1], error) && (source = OpenSource(paths[0], error)) &&
              WriteCollection(*source, paths[1], options, error, &summary);
    line.End();
    // Dropped markup is worth a look, but a long list would bury the result.
    constexpr size_t kShownWarnings = 50;
    for (size_t w = 0; w < summary.warnings.size() && w < kShownWarnings; ++w)
        std::fprintf(stderr, "warning: %s\n", summary.warnings[w].c_str());
    if (summary.warnings.size() > kShownWarnings)
        std::fprintf(stderr, "warning: %zu more warnings\n", summary.warnings.size() - kShownWarnings);
    if (!ok) {
        std::fprintf(stderr, "quvo-cli build: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr,
                     "built %s: %zu pages, %zu catalog records, %zu variant groups from %.1f MB in %.1f s\n",
                     paths[1].c_str(), size_t(summary.pages), source->Records().size(),
                     source->VariantGroups().size(), summary.textBytes / 1e6, seconds);
    }
    return 0;
}
