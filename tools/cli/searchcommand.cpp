// quvo-cli search: the pages of a collection or a library that hold the keywords.
#include "tools/cli/searchcommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "catalog/concordance.h"
#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"
#include "library/manifest.h"
#include "search/index.h"
#include "store/pagetext.h"
#include "text/reporter.h"
#include "tools/cli/clicommon.h"
#include "tools/cli/commands.h"
#include "tools/cli/concordance.h"
#include "tools/cli/opendiagnosis.h"

namespace {

// The option lists must agree with what RunSearch asks for: --target, --range and --context carry
// values, the other five are switches. The same specification is handed to RunLibrarySearch, so
// its usage text covers both kinds of folder.
const CommandSpec kSearch = {
    "search",
    "Usage: quvo-cli search [--or] [--no-variants] [--target whole|main|notes]\n"
    "                       [--range RECORD|NODE] [--kwic [--context N] | --json] [--count]\n"
    "                       -- KEYWORDS...\n"
    "\n"
    "Searches the collection, or every part of a library at once. The keywords are\n"
    "joined with spaces into one query; \"?\" stands for one character,\n"
    "\"*\" for a run of at most 300 characters. \"-WORD\" leaves out the pages that\n"
    "hold WORD; \"A~B\" finds A and B with at most 10 characters between them, in\n"
    "either order (\"A~20B\": at most 20, up to 300).\n"
    "\n"
    "  --or            pages with any of the words (default: pages with all of them)\n"
    "  --no-variants   do not treat variant characters as the same character\n"
    "  --target T      whole (default), main (main text only) or notes (annotations only)\n"
    "  --range RECORD  only the pages of catalog record RECORD (from 1), labelled and\n"
    "                  ordered by page, then the summary line\n"
    "  --range NODE    on a library: only the pages under a node of its tree, by the\n"
    "                  number quvo-cli catalog gives it or by its path of names\n"
    "                  (經部/四書類), labelled and ordered by page within each part\n"
    "  --kwic          each hit in a line of context instead of the table\n"
    "  --context N     characters of context either side with --kwic (default 20)\n"
    "  --json          one JSON object per result line\n"
    "  --count         only the summary: pages and hits in all (with --json\n"
    "                  {\"pages\":P,\"hits\":H})\n"
    "\n"
    "Prints ENTRY<TAB>HITS per page in the index's order, or with --range\n"
    "ENTRY<TAB>HITS<TAB>CATEGORY<TAB>BOOK<TAB>VOLUME<TAB>PAGE and the summary.\n"
    "On a library each line starts with the part's folder, PART<TAB>ENTRY<TAB>...,\n"
    "(with --json, \"part\"), parts in library order; ENTRY is the entry in that part.\n"
    "Exit 3 when the query is rejected (for example a Latin letter or a digit); exit 1\n"
    "when a part of a library could not be searched (the others' pages are printed).\n"
    "\n"
    "Example:\n"
    "  quvo-cli search --data sample --range 1 -- 明月\n"
    "  quvo-cli search --data sample --kwic -- 明月~故鄉 -床\n",
    {"--target", "--range", "--context"},
    {"--or", "--no-variants", "--kwic", "--json", "--count"},
    true,
};

}  // namespace

// Appends to out instead of returning a string, so a long answer grows in one buffer. A null label
// ends the line after the hits, and an empty part leaves out the leading field. Part "KR1-2",
// entry 12 and 3 hits without a label give "KR1-2<TAB>12<TAB>3", or
// {"part":"KR1-2","entry":12,"hits":3} as JSON.
void AppendResult(std::string& out, uint32_t entry, uint32_t hits, const SearchNodeTag* label, bool json,
                  std::string_view part) {
    if (json) {
        out += '{';
        if (!part.empty()) out += "\"part\":" + JsonString(part) + ',';
        out += "\"entry\":";
        AppendNumber(out, entry);
        out += ",\"hits\":";
        AppendNumber(out, hits);
        if (label) {
            // The names pass through JsonString for quoting; the page is appended as a bare
            // number.
            out += ",\"category\":" + JsonString(NameUtf8(label->category)) +
                   ",\"book\":" + JsonString(NameUtf8(label->book)) +
                   ",\"volume\":" + JsonString(NameUtf8(label->volume)) + ",\"page\":";
            AppendNumber(out, label->page);
        }
        out += "}\n";
        return;
    }
    if (!part.empty()) {
        out += part;
        out += '\t';
    }
    AppendNumber(out, entry);
    out += '\t';
    AppendNumber(out, hits);
    if (label) {
        out += "\t" + NameUtf8(label->category) + "\t" + NameUtf8(label->book) + "\t" +
               NameUtf8(label->volume) + "\t";
        AppendNumber(out, label->page);
    }
    out += '\n';
}

// Looks for the top-level node whose run holds the entry and builds a result list of just that one
// page from it. No match gives nullopt, and the page is then shown without a label.
std::optional<SearchNodeTag> LabelOfEntry(const CContentsModel& model, uint32_t entry) {
    for (const auto& category : model.Root()->children) {
        // RunContains counts pages from 1 while entries count from 0, hence the + 1: entry 4 is
        // asked for as 5.
        if (!category->RunContains(entry + 1)) continue;
        // The count of 0 is a filler, so the hits field of the returned label means nothing;
        // callers take the hits from the ResultLine.
        uint32_t docs[] = {entry}, counts[] = {0};
        std::vector<SearchNodeTag> records;
        BuildSearchResults(*category, docs, counts, records);
        // front() needs at least one record, which rests on BuildSearchResults giving one for an
        // entry that the category's run contains.
        return records.front();
    }
    return std::nullopt;
}

std::string SummaryLine(const LibraryCount& count, bool json) {
    if (json)
        return "{\"pages\":" + std::to_string(count.pages) + ",\"hits\":" + std::to_string(count.hits) +
               "}\n";
    return "全部で " + std::to_string(count.pages) + " 頁で、" + std::to_string(count.hits) +
           " 箇所でした。\n";
}

// Empty names are dropped together with their separator, so a page with a category and a book but
// no volume reads "category / book / p.7  (entry 6, 1 hit)". Without a label only the bracketed
// part remains.
std::string LabelText(const ResultLine& line) {
    std::string text;
    if (line.label) {
        for (const std::u16string* name : {&line.label->category, &line.label->book, &line.label->volume}) {
            if (!name->empty()) text += NameUtf8(*name) + " / ";
        }
        text += "p." + std::to_string(line.label->page) + "  ";
    }
    return text + "(entry " + std::to_string(line.entry) + ", " + std::to_string(line.hits) +
           (line.hits == 1 ? " hit)" : " hits)");
}

// Renders each page again to find its hits, since the search result holds only entry numbers and
// counts. Output is written page by page, so the first pages appear before the last ones are
// rendered.
void PrintConcordance(CIndex& index, const std::vector<ResultLine>& lines, const std::u16string& keywords,
                      int target, bool useVariants, size_t context, const std::string& labelPrefix) {
    // Colour needs a terminal and no NO_COLOR in the environment; the variable's mere presence
    // counts, even with an empty value. Piped output gets the 【 】 brackets instead, so hits stay
    // visible without escape codes.
    bool terminal = isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
    MarkStyle style = terminal ? MarkStyle{"\x1b[1;31m", "\x1b[0m"} : MarkStyle{"【", "】"};
    // The marked keywords are the same for every page, so they are prepared once, outside the
    // loop.
    const RenderKeywords marked(MarkedKeywordText(index, keywords, useVariants));
    CPageText page;
    for (const ResultLine& line : lines) {
        page.Render(index.FileList(), line.entry, marked, target);
        const std::string label = labelPrefix + LabelText(line);
        std::string out = terminal ? "\x1b[1m" + label + "\x1b[0m\n" : label + "\n";
        for (const std::string& text : ConcordanceLines(page, context, style)) out += "  " + text + "\n";
        Write(out);
    }
}

// Checks the options first, then hands a library over to RunLibrarySearch; the rest handles a
// single collection. There the query is checked, the catalog loaded if needed, the index searched,
// and the answer printed in one of four forms: count, raw list, concordance or labelled range.
int RunSearch(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kSearch, args, parsed, settings)) return *stop;
    std::string error;
    std::optional<int> target = TargetOption(parsed, error);
    if (!target) return UsageError(kSearch, error);
    const bool kwic = parsed.Has("--kwic");
    const bool json = parsed.Has("--json");
    if (kwic && json) return UsageError(kSearch, "--kwic and --json exclude each other");
    const bool count = parsed.Has("--count");
    if (kwic && count) return UsageError(kSearch, "--kwic and --count exclude each other");
    size_t context = kDefaultContext;
    // NumberOption is called only when the option was given, so its absence keeps kDefaultContext
    // and a bad value still ends in a usage error.
    if (parsed.Value("--context")) {
        std::optional<uint32_t> n = NumberOption(parsed, "--context", error);
        if (!n) return UsageError(kSearch, error);
        context = *n;
    }
    // This branch must come before --range is parsed as a number, because on a library the value
    // may also be a path of names. The text is passed on as given, through a pointer that is null
    // when the option is absent.
    if (IsLibraryFolder(settings.folder)) {
        LibrarySearchOptions options{*target, kwic, json, count, context, parsed.Value("--range")};
        return RunLibrarySearch(kSearch, parsed, settings, options);
    }
    std::optional<uint32_t> range;
    if (parsed.Value("--range")) {
        const std::string& text = *parsed.Value("--range");
        range = ParseUnsigned(text);
        // A failed parse has two causes, and IsDigits tells them apart: "99999999999" is a number
        // too large to hold and gets the range message, while "abc" falls through to the next
        // check, as does 0.
        if (!range && IsDigits(text))
            return UsageError(kSearch, "--range " + text +
                                           " is out of range: catalog records are numbered from 1 to " +
                                           std::to_string(kMaxRecords) + " at most");
        if (!range || *range == 0) return UsageError(kSearch, "--range takes a catalog record number from 1");
    }
    std::u16string keywords;
    if (auto stop = CheckedKeywords(kSearch, parsed, keywords)) return *stop;

    CContentsModel model;
    const ContentsNodeTag* rangeNode = nullptr;
    // With --range the catalog decides which pages count, so failing to load it ends the command.
    // With --kwic alone it only supplies labels, so the result of Load is ignored. Any other
    // search does not load it at all.
    if (range) {
        if (!LoadCatalog(settings, model)) return kExitData;
        if (!model.IsRecord(*range))
            return UsageError(kSearch, "no catalog record " + std::to_string(*range) +
                                           " (the catalog holds " + std::to_string(model.RecordCount()) +
                                           ")");
        rangeNode = model.RangeNode(*range);
        if (!rangeNode)
            return UsageError(kSearch,
                              "catalog record " + std::to_string(*range) + " has no place in the contents");
    } else if (kwic) {
        // The error_code form of exists keeps a file system error from throwing; such an error
        // just means no labels.
        std::error_code exists;
        if (std::filesystem::exists(settings.folder / "quvo.dir", exists))
            model.Load(settings.folder / "quvo.dir");
    }

    CIndex index;
    if (!OpenIndex(settings, *target, index)) return kExitData;
    bool useVariants = !parsed.Has("--no-variants");
    bool searched =
        parsed.Has("--or") ? index.SearchAny(keywords, useVariants) : index.SearchAll(keywords, useVariants);
    // A false return means the query was refused, and CheckQuery is run again on the same keywords
    // to obtain the message. It has to be told apart from damage found during the search, which is
    // tested next and has its own exit code.
    if (!searched) {
        ReportMessage(CheckQuery(keywords).Message());
        return kExitQuery;
    }
    // A damaged index gives no answer rather than a short one.
    if (const OpenProblem& problem = index.SearchProblem()) {
        ReportMessage(SearchProblemMessage(problem));
        Error(ExplainSearchProblem(settings, problem));
        return kExitData;
    }

    if (count) {
        LibraryCount total;
        const auto& entries = index.GetResultEntries();
        const auto& counts = index.GetResultCounts();
        // Entries and counts are parallel arrays, and the loop stops at the shorter one so that
        // neither is read past its end. With a range, a page outside the node's run adds to
        // neither total.
        for (size_t i = 0; i < entries.size() && i < counts.size(); ++i) {
            if (rangeNode && !rangeNode->RunContains(entries[i] + 1)) continue;
            ++total.pages;
            total.hits += counts[i];
        }
        Write(SummaryLine(total, json));
        return kExitOk;
    }

    std::string out;
    if (!rangeNode && !kwic) {  // the raw set, the commonest and longest output: straight from the index
        const auto& entries = index.GetResultEntries();
        const auto& counts = index.GetResultCounts();
        // The reserve is an estimate per line, not a limit: "1234567<TAB>123" with its line feed
        // fills 12 bytes, and the shortest JSON line takes 21 of the 28. Longer lines merely make
        // the string grow.
        out.reserve(entries.size() * (json ? 28 : 12));
        for (size_t i = 0; i < entries.size() && i < counts.size(); ++i) {
            AppendResult(out, entries[i], counts[i], nullptr, json);
        }
        Write(out);
        return kExitOk;
    }

    std::vector<ResultLine> lines;
    std::vector<SearchNodeTag> records;
    uint64_t total = 0;
    if (rangeNode) {
        // With a range, BuildSearchResults both selects the pages and labels them, and its return
        // value is the hit total for the summary below.
        total = BuildSearchResults(*rangeNode, index.GetResultEntries(), index.GetResultCounts(), records);
        lines.reserve(records.size());
        for (const SearchNodeTag& record : records) lines.push_back({record.docIndex, record.hits, record});
    } else {  // the concordance labels every page by its own category
        const auto& entries = index.GetResultEntries();
        const auto& counts = index.GetResultCounts();
        lines.reserve(std::min(entries.size(), counts.size()));
        for (size_t i = 0; i < entries.size() && i < counts.size(); ++i) {
            // A page that no category covers keeps an empty label and is still listed.
            lines.push_back({entries[i], counts[i], LabelOfEntry(model, entries[i])});
        }
    }

    if (kwic) {
        PrintConcordance(index, lines, keywords, *target, useVariants, context, {});
        return kExitOk;
    }
    // Only a ranged search without --kwic or --count gets this far, the other forms having
    // returned above. Its lines carry labels, and the 16 bytes per line are just a starting size.
    out.reserve(lines.size() * 16);
    for (const ResultLine& line : lines) {
        AppendResult(out, line.entry, line.hits, line.label ? &*line.label : nullptr, json);
    }
    // JSON output gets no summary here, so each line stays one result object; the totals are
    // available through --count.
    if (rangeNode && !json)
        out += "全部で " + std::to_string(records.size()) + " 頁で、" + std::to_string(total) +
               " 箇所でした。\n";
    Write(out);
    return kExitOk;
}
