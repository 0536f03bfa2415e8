/*
 * Runs the build command: it reads the environment and the arguments, calls BuildSource once, and
 * reports the outcome on stderr. Options are collected first and a usage error returns before the
 * build is touched. During the build, BuildSource reports through two callbacks to one
 * CProgressLine, which limits how often the terminal is redrawn. Afterwards the line is cleared,
 * then come the warnings, then either the error or a summary that depends on whether a collection
 * or a library was built or updated.
 */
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
#include "tools/builder/librarybuilder.h"
#include "tools/builder/source.h"
#include "tools/common/datafolder.h"

namespace {

// The limits named here are repeated as numbers in the checks of RunBuildCommand; change both
// together.
constexpr const char* kUsage =
    "usage: quvo-cli build [--quiet] [--mask HEX] [--name-width N] [--memory MB] SOURCE OUTPUT\n"
    "  SOURCE  folder of category/book/volume.txt texts and/or Kanseki Repository clones\n"
    "          (KRxxxxxx_NNN.txt juan files; see tools/builder/README.md)\n"
    "  OUTPUT  collection folder, replaced only when the new collection is complete; a\n"
    "          source too large for one collection (9999 catalog records) becomes a\n"
    "          library: one collection per part and quvo-library.json. Building into\n"
    "          a library again rebuilds only the parts whose texts changed\n"
    "  --mask HEX        page store scrambling byte (default 5A, or env QUVO_MASK)\n"
    "  --name-width N    list-record name field width, 16 to 260 (default 100)\n"
    "  --memory MB       about what the whole build holds in memory (default 512); more is\n"
    "                    spilled to sorted runs in the temporary folder beside OUTPUT\n"
    "  --part-records N  for tests: at most N catalog records a part (default 9999), so\n"
    "                    that a small source becomes a library of several parts\n"
    "  --quiet           no progress and no summary\n";

bool ParseMask(const char* text, uint8_t& mask) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 16);
    // Refuses an empty text, trailing characters ("5G" stops at G) and more than one byte ("100"
    // is 256). mask is written only on success, so a failed parse leaves the earlier value.
    if (!*text || *end || value > 0xFF) return false;
    mask = uint8_t(value);
    return true;
}

// One status line on a terminal, rewritten at most ten times a second.
class CProgressLine {
public:
    explicit CProgressLine(bool enabled) : m_enabled(enabled) {}

    // A collection's build: its phase and how far it is.
    void Show(const BuildProgress& p) {
        if (!m_enabled) return;
        bool last = p.done == p.total;
        // The last step and a change of phase are drawn at once, however recent the previous
        // drawing. Without this the line could stay at 99% or name the old phase.
        if (!Due(last || p.phase != m_phase)) return;
        m_phase = p.phase;
        // Both tables are indexed by the value of BuildPhase, so their order must follow that
        // enum.
        static const char* const kPhases[] = {"reading", "pages", "indexes"};
        static const char* const kUnits[] = {"volumes", "pages", "indexes"};
        // An empty phase counts as finished, which also avoids a division by zero; 150 of 400
        // gives 37, rounded down.
        int percent = p.total ? int(p.done * 100 / p.total) : 100;
        // \r returns to the start of the line and \033[K erases it, so a shorter text leaves no
        // remains of a longer one.
        std::fprintf(stderr, "\r\033[K%-8s %llu/%llu %s  %3d%%", kPhases[int(p.phase)],
                     (unsigned long long)p.done, (unsigned long long)p.total, kUnits[int(p.phase)], percent);
        std::fflush(stderr);
    }

    // A library's build: parts done, speed and time left.
    void Show(const LibraryProgress& p) {
        if (!m_enabled || !Due(p.partsDone == p.partsTotal)) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double share = p.bytesTotal ? double(p.bytesDone) / double(p.bytesTotal) : 1.0;
        std::string left = "";
        // No estimate until more than 2% is done and 2 seconds have passed, as a tiny share would
        // make the quotient jump.
        if (share > 0.02 && seconds > 2) {
            // Assumes that the rest runs at the average speed so far: 30 s at a share of 0.25
            // leave 30 * 0.75 / 0.25 = 90, shown as "about 1 min 30 s left". Adding 0.5 rounds to
            // the nearest second.
            const long rest = long(seconds * (1 - share) / share + 0.5);
            char text[48];
            if (rest >= 60)
                std::snprintf(text, sizeof text, "  about %ld min %02ld s left", rest / 60, rest % 60);
            else
                std::snprintf(text, sizeof text, "  about %ld s left", rest);
            left = text;
        }
        // The speed is the average since this object was made, not the current one; GB and MB are
        // decimal.
        std::fprintf(stderr, "\r\033[Kparts %zu/%zu  %.1f of %.1f GB  %.0f MB/s%s", p.partsDone, p.partsTotal,
                     double(p.bytesDone) / 1e9, double(p.bytesTotal) / 1e9,
                     seconds > 0 ? double(p.bytesDone) / 1e6 / seconds : 0.0, left.c_str());
        std::fflush(stderr);
    }

    void End() {
        if (m_enabled) std::fputs("\r\033[K", stderr);
    }

private:
    // True if the line may be redrawn now: 100 ms after the last drawing, or regardless of time
    // when anyway is set. A true result also restarts the interval, so call it only when drawing
    // follows.
    bool Due(bool anyway) {
        auto now = std::chrono::steady_clock::now();
        if (!anyway && now - m_shown < std::chrono::milliseconds(100)) return false;
        m_shown = now;
        return true;
    }

    bool m_enabled;
    BuildPhase m_phase = BuildPhase::kReading;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_shown{};
};

// "KR1-2 (經部 2), KR3-1 (子部 1)"; a long list shortened.
std::string PartList(const std::vector<std::string>& folders, const std::vector<std::string>& names = {}) {
    constexpr size_t kShown = 12;
    std::string text;
    // With 15 folders, 12 are listed and "and 3 more" follows. names runs parallel to folders;
    // where it is shorter, the folder stands without brackets.
    for (size_t k = 0; k < folders.size() && k < kShown; ++k) {
        if (k) text += ", ";
        text += folders[k];
        if (k < names.size()) text += " (" + names[k] + ")";
    }
    if (folders.size() > kShown) text += " and " + std::to_string(folders.size() - kShown) + " more";
    return text;
}

}  // namespace

// Returns 0 after a build or --help, 1 when the build fails and 2 for wrong usage. Parsing starts
// at argv[1], and options and paths may be mixed.
int RunBuildCommand(int argc, char** argv) {
    // Before any thread starts: an interruption removes the unfinished collection.
    CInterruptCleanup cleanup;
    bool quiet = false;
    WriteOptions options;
    uint64_t partRecords = 0;
    // Read before the arguments, so that --mask overrides it. An empty variable counts as unset,
    // but a malformed one ends the command even if --mask is given.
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
            // An empty argument needs no check of its own: strtol gives 0, which the lower limit
            // refuses.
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
            // Megabytes of 2^20 bytes: 512 becomes 536870912. The upper limit above gives 2^40,
            // far from overflowing.
            options.memoryBytes = uint64_t(megabytes) << 20;
        } else if (arg == "--part-records" && i + 1 < argc) {
            char* end = nullptr;
            long long records = std::strtoll(argv[++i], &end, 10);
            if (!*argv[i] || *end || records < 1 || records > 9999) {
                std::fprintf(stderr, "quvo-cli build: --part-records needs a number from 1 to 9999\n");
                return 2;
            }
            partRecords = uint64_t(records);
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

    // quvo's table beside the program, for this build only.
    struct DefaultTable {
        DefaultTable() { SetDefaultVariantTable(DefaultVariantTable(ExecutableFolder())); }
        // Runs on each return below, a failed build included, so the table does not outlast this
        // call.
        ~DefaultTable() { SetDefaultVariantTable({}); }
    } defaultTable;
    auto start = std::chrono::steady_clock::now();
    // Only a terminal gets the progress line; redirected stderr stays free of its control
    // sequences.
    CProgressLine line(!quiet && isatty(STDERR_FILENO));
    SourceBuildOptions build;
    build.write = options;
    // The callbacks hold line by reference, so line must outlive build; it is declared first for
    // that reason.
    build.write.progress = [&](const BuildProgress& p) { line.Show(p); };
    build.libraryProgress = [&](const LibraryProgress& p) { line.Show(p); };
    build.partRecords = partRecords;
    std::string error;
    SourceBuildReport report;
    bool ok = BuildSource(paths[0], paths[1], build, report, error);
    // Must come before anything else is printed, or the first message would be joined to the
    // progress text.
    line.End();
    // Dropped markup is worth a look, but a long list would bury the result.
    constexpr size_t kShownWarnings = 50;
    // Warnings are printed for failed builds and under --quiet too; --quiet drops only the
    // progress, the note and the summary.
    for (size_t w = 0; w < report.warnings.size() && w < kShownWarnings; ++w)
        std::fprintf(stderr, "warning: %s\n", report.warnings[w].c_str());
    if (report.warnings.size() > kShownWarnings)
        std::fprintf(stderr, "warning: %zu more warnings\n", report.warnings.size() - kShownWarnings);
    if (!ok) {
        std::fprintf(stderr, "quvo-cli build: %s\n", error.c_str());
        return 1;
    }
    if (quiet) return 0;
    if (!report.variantsNote.empty()) std::fprintf(stderr, "note: %s\n", report.variantsNote.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The order of the tests matters: updated, built and removed are consulted only for a library,
    // and the "up to date" line needs both lists empty.
    if (!report.library) {
        std::fprintf(stderr,
                     "built %s: %zu pages, %zu catalog records, %zu variant groups from %.1f MB in %.1f s\n",
                     paths[1].c_str(), size_t(report.pages), size_t(report.records), report.variantGroups,
                     report.textBytes / 1e6, seconds);
    } else if (!report.updated) {
        std::fprintf(stderr,
                     "built library %s: %zu parts, %zu pages, %zu catalog records from %.1f MB in %.1f s "
                     "(%.1f MB/s)\n",
                     paths[1].c_str(), report.parts, size_t(report.pages), size_t(report.records),
                     report.textBytes / 1e6, seconds, seconds > 0 ? report.textBytes / 1e6 / seconds : 0.0);
    } else if (report.built.empty() && report.removed.empty()) {
        std::fprintf(stderr, "library %s is up to date: %zu parts kept\n", paths[1].c_str(), report.parts);
    } else {
        std::fprintf(stderr, "updated library %s in %.1f s: %zu parts, %zu pages\n", paths[1].c_str(), seconds,
                     report.parts, size_t(report.pages));
        if (!report.built.empty())
            std::fprintf(stderr, "  rebuilt %zu: %s\n", report.built.size(),
                         PartList(report.built, report.builtNames).c_str());
        if (!report.kept.empty())
            std::fprintf(stderr, "  kept %zu: %s\n", report.kept.size(), PartList(report.kept).c_str());
        if (!report.removed.empty())
            std::fprintf(stderr, "  removed %zu: %s\n", report.removed.size(), PartList(report.removed).c_str());
    }
    return 0;
}
