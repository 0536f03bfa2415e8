// quvo-cli catalog: the catalog listing of a collection, or a library's tree.
#include <sstream>

#include "catalog/contentsmodel.h"
#include "library/library.h"
#include "library/librarytree.h"
#include "library/manifest.h"
#include "text/reporter.h"
#include "tools/cli/clicommon.h"
#include "tools/cli/commands.h"

namespace {

// With both sets empty and takesWords false, ParseArgs refuses everything but --data, --mask and
// the help flags.
const CommandSpec kCatalog = {
    "catalog",
    "Usage: quvo-cli catalog\n"
    "\n"
    "Prints the catalog listing, the text the reader writes to quvo.txt: one line\n"
    "per record, volumes indented by two tabs and books by one.\n"
    "\n"
    "On a library, the tree of all its parts as one: a line per node (a branch or\n"
    "class cut over several parts shows once), indented by one tab per level below\n"
    "the branches:\n"
    "  name=NAME<TAB>node=N<TAB>pages=P<TAB>entries=PART:FIRST-LAST[,...]\n"
    "N is what search --range takes; each part's folder with the entries of its\n"
    "page store that the node covers (render and entry take them with --part).\n"
    "\n"
    "Example:\n"
    "  quvo-cli catalog --data sample | head\n",
    {},
    {},
    false,
};

// The merged tree; a part whose catalog cannot be read is named on stderr (exit 1).
int ListLibrary(const DataSettings& settings) {
    CLibrary library;
    std::string error;
    if (!library.Open(settings.folder, settings.mask, error)) {
        ReportMessage(kDataNotOpened);
        Error(error);
        return kExitData;
    }
    CLibraryTree tree;
    tree.Build(library);
    std::ostringstream out;
    tree.WriteListing(library, out);
    // The merged listing goes out before the parts are examined, so stdout holds it even when the
    // exit code turns out to be kExitData.
    Write(out.str());
    int code = kExitOk;
    for (uint32_t part = 0; part < library.PartCount(); ++part) {
        // A part without a catalog does not end the loop: each one gets its own message on stderr,
        // and a single one is enough to change the exit code.
        if (library.Catalog(part)) continue;
        ReportMessage(library.Problem(part));
        Error("part " + library.Part(part).folder + " (" + library.Part(part).name +
              ") is left out of the listing: its catalog cannot be read");
        code = kExitData;
    }
    return code;
}

}  // namespace

int RunCatalog(int argc, char** argv) {
    // argv[0] is skipped because ParseArgs expects only what follows the command name.
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kCatalog, args, parsed, settings)) return *stop;
    // Has to come after Prepare, which sets settings.folder, and before LoadCatalog, which looks
    // for quvo.dir directly in that folder. The help text and the option errors are therefore the
    // same for a library and a single collection.
    if (IsLibraryFolder(settings.folder)) return ListLibrary(settings);
    CContentsModel model;
    if (!LoadCatalog(settings, model)) return kExitData;
    std::ostringstream out;
    model.WriteListing(out);
    Write(out.str());
    return kExitOk;
}
