// quvo-cli: the collection from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli/arguments.h"
#include "tools/cli/commands.h"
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
    "  build     build a collection from a source folder\n"
    "  check     verify every file of a collection\n"
    "\n"
    "Options of every command:\n"
    "  --data DIR   the collection folder (default: $QUVO_DATA, else the folder of quvo-cli)\n"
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

const Command kCommands[] = {
    {"search", RunSearch},      {"render", RunRender},   {"page", RunPage},
    {"entry", RunEntry},        {"catalog", RunCatalog},
    {"build", RunBuildCommand}, {"check", RunCheckCommand},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (name != command.name) continue;
        int code = command.run(argc - 1, argv + 1);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "quvo-cli: the output could not be written: %s\n", std::strerror(errno));
            return kExitData;
        }
        return code;
    }
    std::fprintf(stderr, "quvo-cli: unknown command \"%s\"\n\n%s", name.c_str(), kUsage);
    return kExitUsage;
}
