// quvo-cli: the collection from the command line.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/arguments.h"
#include "tools/cli/commands.h"
#include "tools/cli/similar.h"
#include "tools/builder/buildcommand.h"
#include "tools/check/checkcommand.h"

namespace {

const char kUsage[] =
    "Usage: quvo-cli COMMAND [OPTIONS] [-- KEYWORDS...]\n"
    "\n"
    "Searches and reads a quvo collection from the command line.\n"
    "\n"
    "Commands:\n"
    "  search    find the pages that hold the keywords\n"
    "  render    print a page with the keywords marked, as the reader shows it\n"
    "  page      print a stored page of a catalog record\n"
    "  entry     print one stored page by its entry number\n"
    "  catalog   print the catalog listing (the text of quvo.txt)\n"
    "  similar   find the places that share a passage approximately\n"
    "  build     build a collection from a source folder\n"
    "  check     verify every file of a collection\n"
    "\n"
    "Options, before or after the command's name:\n"
    "  --data DIR   the collection folder (default: $QUVO_DATA, else the folder of quvo-cli;\n"
    "               installed, <prefix>/share/quvo/sample); every command but build,\n"
    "               which reads SOURCE and writes OUTPUT\n"
    "  --mask HEX   the page store's scrambling byte (default: $QUVO_MASK, else 5A)\n"
    "  --help       the command's own help\n"
    "\n"
    "Exit codes: 0 success, 1 the collection cannot be opened, 2 bad usage,\n"
    "3 the query is rejected, 4 no such page or entry.\n"
    "\n"
    "Example:\n"
    "  quvo-cli search --data sample --range 1 -- 明月\n";

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);  // argv[0] is the command's name
};

// main looks a name up here by exact match. kUsage is written out separately, so a new command
// needs an entry in both.
const Command kCommands[] = {
    {"search", RunSearch},      {"render", RunRender},   {"page", RunPage},
    {"entry", RunEntry},        {"catalog", RunCatalog},
    {"build", RunBuildCommand}, {"check", RunCheckCommand},
    {"similar", RunSimilar},
};

// Options given before the command ("quvo-cli --data DIR search ...") are
// handed to the command after its name, where it parses its own. An exit
// code means: stop with it (bad options, or no command to run).
std::optional<int> MoveGlobalOptions(int argc, char** argv, std::vector<char*>& args) {
    // For "quvo-cli --data DIR search -- x" the loop collects --data and DIR and stops at search;
    // args then becomes quvo-cli, search, --data, DIR, --, x and a closing null.
    std::vector<char*> global;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string arg = argv[i];
        // Kept rather than answered here: when a command follows, the option is handed on to it,
        // so that the command can show its own help.
        if (arg == "--help" || arg == "-h") {
            global.push_back(argv[i]);
            continue;
        }
        // Without "=" find gives npos and substr the whole argument, so name equals arg just when
        // the value is the next argument. --data=DIR yields the name --data and carries its value
        // along.
        const std::string name = arg.substr(0, arg.find('='));
        if (name != "--data" && name != "--mask") {
            std::fprintf(stderr, "quvo-cli: unknown option %s before the command\n\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        }
        global.push_back(argv[i]);
        if (name == arg) {
            if (i + 1 == argc) {
                std::fprintf(stderr, "quvo-cli: %s needs a value\n\n%s", arg.c_str(), kUsage);
                return kExitUsage;
            }
            // The value is taken whatever it looks like, so one that begins with "-" is not read
            // as an option, nor any other as the command.
            global.push_back(argv[++i]);
        }
    }
    if (i == argc) {  // no command: "quvo-cli --help" asks for the usage, anything else lacks a command
        const bool help = std::any_of(global.begin(), global.end(), [](const char* arg) {
            return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
        });
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? kExitOk : kExitUsage;
    }
    // Comparing 6 characters matches both --data and --data=DIR.
    const bool dataGiven = std::any_of(global.begin(), global.end(),
                                       [](const char* arg) { return std::strncmp(arg, "--data", 6) == 0; });
    if (dataGiven && std::strcmp(argv[i], "build") == 0) {
        std::fprintf(stderr, "quvo-cli: build takes no --data: it reads SOURCE and writes OUTPUT\n");
        return kExitUsage;
    }
    args.assign({argv[0], argv[i]});
    // The moved options go ahead of the command's own arguments; placed behind them, they could
    // land after "--" among the keywords.
    args.insert(args.end(), global.begin(), global.end());
    args.insert(args.end(), argv + i + 1, argv + argc);
    // Ends the array with a null, as main's own argv ends; main leaves it out of the count.
    args.push_back(nullptr);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A closed pipe shows as a failed write, which ends the command quietly.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<char*> args;
    if (std::optional<int> stop = MoveGlobalOptions(argc, argv, args)) return *stop;
    // args owns the array that argv points to from here on, so it must stay alive and unchanged
    // until the command has returned.
    argc = int(args.size()) - 1;
    argv = args.data();
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        int code = command.run(argc - 1, argv + 1);
        // Output may still sit in stdio's buffer, so a full disk might show only at this flush;
        // ferror catches a write that failed earlier. In both cases the command's own code gives
        // way to the one chosen here.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            // A reader that stops early ("| head") wanted no more: not a failure.
            if (errno == EPIPE) return kExitOk;
            std::fprintf(stderr, "quvo-cli: the output could not be written: %s\n", std::strerror(errno));
            return kExitData;
        }
        return code;
    }
    std::fprintf(stderr, "quvo-cli: unknown command \"%s\"\n\n%s", name.c_str(), kUsage);
    return kExitUsage;
}
