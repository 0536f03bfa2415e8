// quvo-cli render, page and entry: one page of a collection, or of a part of a
// library named with --part.
#include <cstdio>
#include <optional>

#include "catalog/contentsmodel.h"
#include "search/index.h"
#include "store/filelist.h"
#include "tools/cli/clicommon.h"
#include "tools/cli/commands.h"

namespace {

// The two lists split the options: the first names those that take a value, the second the bare
// switches. The closing true goes with a command that takes words after "--"; page and entry,
// which take none, have false there. An option added to the usage text has to be added to its list
// as well.
const CommandSpec kRender = {
    "render",
    "Usage: quvo-cli render [--part NAME] --entry N [--target whole|main|notes] [--no-variants]\n"
    "                       -- KEYWORDS...\n"
    "\n"
    "Prints page-store entry N (from 0) as the reader shows a search result: the\n"
    "complete HTML document with every hit marked and anchored. The number of\n"
    "anchors goes to stderr as \"anchors: N\". Keywords that search refuses are\n"
    "refused the same way (exit 3, the same message, no page).\n"
    "\n"
    "  --part NAME     the part of a library the entry is in (its folder: KR1-2)\n"
    "  --entry N       the page-store entry, counted from 0\n"
    "  --target T      whole (default), main or notes: where hits are marked\n"
    "  --no-variants   mark only the keywords as written\n"
    "\n"
    "Example:\n"
    "  quvo-cli render --data sample --entry 0 -- 明月 > page.html\n",
    {"--part", "--entry", "--target"},
    {"--no-variants"},
    true,
};

const CommandSpec kPage = {
    "page",
    "Usage: quvo-cli page [--part NAME] --record RECORD [--page PAGE]\n"
    "\n"
    "Prints a stored page of catalog record RECORD (from 1) exactly as stored:\n"
    "page number PAGE, or the record's first page. Exit 4 when none of the\n"
    "record's own entries carries that page number. On a library, --part NAME\n"
    "names the part (its folder: KR1-2) whose catalog record it is.\n"
    "\n"
    "Example:\n"
    "  quvo-cli page --data sample --record 3 --page 2 > page.html\n",
    {"--part", "--record", "--page"},
    {},
    false,
};

const CommandSpec kEntry = {
    "entry",
    "Usage: quvo-cli entry [--part NAME] --entry N\n"
    "\n"
    "Prints page-store entry N (from 0) unscrambled, exactly as stored. On a library,\n"
    "--part NAME names the part (its folder: KR1-2) the entry is in.\n"
    "\n"
    "Example:\n"
    "  quvo-cli entry --data sample --entry 0\n",
    {"--part", "--entry"},
    {},
    false,
};

}  // namespace

// Every option and the keywords are checked before the index is opened, so a mistyped command ends
// with its usage error or query refusal and not with a complaint about the data. Each helper that
// returns an optional exit code has already decided the outcome when it holds a value, so the
// command returns it at once.
int RunRender(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kRender, args, parsed, settings)) return *stop;
    if (auto stop = ResolvePart(kRender, parsed, settings)) return *stop;
    std::string error;
    std::optional<uint32_t> entry = NumberOption(parsed, "--entry", error);
    if (!entry) return UsageError(kRender, error);
    std::optional<int> target = TargetOption(parsed, error);
    if (!target) return UsageError(kRender, error);
    std::u16string keywords;
    if (auto stop = CheckedKeywords(kRender, parsed, keywords)) return *stop;

    CIndex index;
    if (!OpenIndex(settings, *target, index)) return kExitData;
    uint32_t count = index.FileList().GetEntryCount();
    // The message widens the count before subtracting: with an empty store it says "0 to -1",
    // where unsigned arithmetic would give 4294967295.
    if (*entry >= count) {
        Error("no entry " + std::to_string(*entry) + " in the page store (entries 0 to " +
              std::to_string(int64_t(count) - 1) + ")");
        return kExitNotFound;
    }
    std::string html;
    int anchors = index.RenderPage(*entry, html, keywords, *target, !parsed.Has("--no-variants"));
    // The page goes out through Write and the anchor count to stderr, so redirecting the output to
    // a file stores the HTML without the count.
    Write(html);
    std::fprintf(stderr, "anchors: %d\n", anchors);
    return kExitOk;
}

// Finds the page in two steps: the catalog record gives a run of store entries, then the entry
// names in that run are compared with the wanted page number. Both the catalog and the store must
// open, and the record number is checked against the catalog before the store is touched.
int RunPage(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kPage, args, parsed, settings)) return *stop;
    if (auto stop = ResolvePart(kPage, parsed, settings)) return *stop;
    std::string error;
    std::optional<uint32_t> recordNo = NumberOption(parsed, "--record", error);
    // Two cases share this exit. A missing or malformed number leaves its reason in error; a 0
    // parses without one, so the empty error selects the message about counting from 1.
    if (!recordNo || *recordNo == 0)
        return UsageError(kPage, error.empty() ? "--record counts from 1" : error);
    std::optional<int32_t> page;
    // The number is parsed as signed, and page stays empty when the option is absent, so "not
    // given" remains distinct from every number the user can type, 0 included.
    if (const std::string* text = parsed.Value("--page")) {
        page = ParseSigned(*text);
        if (!page) return UsageError(kPage, "--page takes a page number, not \"" + *text + "\"");
    }

    CContentsModel model;
    if (!LoadCatalog(settings, model)) return kExitData;
    if (!model.IsRecord(*recordNo))
        return UsageError(kPage, "no catalog record " + std::to_string(*recordNo) + " (the catalog holds " +
                                     std::to_string(model.RecordCount()) + ")");
    CFileList store;
    if (!OpenStore(settings, store)) return kExitData;

    // The page is looked up from the record's first entry on, as the reader
    // does, but only among the record's own entries docID-1 .. docID+docNo-2.
    const CatalogRecordTag& record = model.Record(*recordNo);
    // Without --page the record's own curFileName is the number looked for, and the same loop
    // serves both cases.
    int32_t wanted = page.value_or(record.curFileName);
    int64_t first = int64_t(record.docID) - 1;
    // With docID 5 and docNo 3 the run is entries 4 to 6. The sums are done in 64 bits so that
    // large catalog values cannot overflow, and the end is cut to the last entry in the store. A
    // docNo of 0 puts last below first, and the loop does not run.
    int64_t last =
        std::min<int64_t>(int64_t(record.docID) + record.docNo - 2, int64_t(store.GetEntryCount()) - 1);
    // The start is raised to 0 because a docID of 0 gives first = -1, which the cast to uint32_t
    // would turn into a huge entry number.
    for (int64_t entry = std::max<int64_t>(first, 0); entry <= last; ++entry) {
        std::string name;
        int32_t number = 0;
        if (!store.GetEntryName(uint32_t(entry), name)) break;
        // Entries whose names give no page number are passed over. The first entry with the wanted
        // number is printed, so a later one with the same number in this run is not reached.
        if (!CFileList::PageNumberOfName(name, number) || number != wanted) continue;
        std::string bytes;
        if (!store.ReadEntry(uint32_t(entry), bytes)) {
            Error("entry " + std::to_string(entry) + " cannot be read from the page store");
            return kExitData;
        }
        Write(bytes);
        return kExitOk;
    }
    // The range named here is the one the catalog claims, not cut to the size of the store, so the
    // message can show entries that the store does not have.
    Error("record " + std::to_string(*recordNo) + " (" + NameUtf8(record.Name()) + ") has no page " +
          std::to_string(wanted) + " among its page-store entries " + std::to_string(first) + " to " +
          std::to_string(int64_t(record.docID) + record.docNo - 2));
    return kExitNotFound;
}

// Works on the page store alone: neither the catalog nor the index is opened, so an entry can be
// printed without them.
int RunEntry(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kEntry, args, parsed, settings)) return *stop;
    if (auto stop = ResolvePart(kEntry, parsed, settings)) return *stop;
    std::string error;
    std::optional<uint32_t> entry = NumberOption(parsed, "--entry", error);
    if (!entry) return UsageError(kEntry, error);
    CFileList store;
    if (!OpenStore(settings, store)) return kExitData;
    if (*entry >= store.GetEntryCount()) {
        Error("no entry " + std::to_string(*entry) + " in the page store (entries 0 to " +
              std::to_string(int64_t(store.GetEntryCount()) - 1) + ")");
        return kExitNotFound;
    }
    std::string bytes;
    // An entry number within the store that still cannot be read is a data error, kept apart from
    // the not-found exit above for a number past the end.
    if (!store.ReadEntry(*entry, bytes)) {
        Error("entry " + std::to_string(*entry) + " cannot be read from the page store");
        return kExitData;
    }
    Write(bytes);
    return kExitOk;
}
