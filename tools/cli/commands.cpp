/*
 * Runs the search, render, page, entry and catalog commands on one collection. Each Run function
 * follows the same course: Prepare parses the arguments and settles the data folder, the command's
 * own options are checked, then the catalog, store or index is opened and the result goes to
 * stdout. Messages go to stderr and the return value is the exit code, so redirected output holds
 * results only. Search has the most paths: the raw result set is written straight from the index,
 * while a range or a concordance first gathers labelled ResultLine records.
 */
#include "tools/cli/commands.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "catalog/concordance.h"
#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"
#include "search/index.h"
#include "store/filelist.h"
#include "store/reporter.h"
#include "tools/cli/arguments.h"
#include "tools/cli/concordance.h"
#include "tools/cli/opendiagnosis.h"

namespace {

using Args = std::vector<std::string>;

// The two sets and the last field steer ParseArgs; the usage text is only printed. A new option
// has to be added to both, or it is either refused or undocumented.
const CommandSpec kSearch = {
    "search",
    "Usage: quvo-cli search [--or] [--no-variants] [--target whole|main|notes]\n"
    "                       [--range RECORD] [--kwic [--context N] | --json] -- KEYWORDS...\n"
    "\n"
    "Searches the collection. The keywords are joined with spaces into one query;\n"
    "\"?\" stands for one character, \"*\" for a run of at most 300 characters.\n"
    "\"-WORD\" leaves out the pages that hold WORD; \"A~B\" finds A and B with at most\n"
    "10 characters between them, in either order (\"A~20B\": at most 20, up to 300).\n"
    "\n"
    "  --or            pages with any of the words (default: pages with all of them)\n"
    "  --no-variants   do not treat variant characters as the same character\n"
    "  --target T      whole (default), main (main text only) or notes (annotations only)\n"
    "  --range RECORD  only the pages of catalog record RECORD (from 1), labelled and\n"
    "                  ordered by page, then the summary line\n"
    "  --kwic          each hit in a line of context instead of the table\n"
    "  --context N     characters of context either side with --kwic (default 20)\n"
    "  --json          one JSON object per result line\n"
    "\n"
    "Prints ENTRY<TAB>HITS per page in the index's order, or with --range\n"
    "ENTRY<TAB>HITS<TAB>CATEGORY<TAB>BOOK<TAB>VOLUME<TAB>PAGE and the summary.\n"
    "Exit 3 when the query is rejected (for example a Latin letter or a digit).\n"
    "\n"
    "Example:\n"
    "  quvo-cli search --data sample --range 1 -- 明月\n"
    "  quvo-cli search --data sample --kwic -- 明月~故鄉 -床\n",
    {"--target", "--range", "--context"},
    {"--or", "--no-variants", "--kwic", "--json"},
    true,
};

// takesWords is true because the keywords decide what gets marked; CheckedKeywords refuses a call
// without any.
const CommandSpec kRender = {
    "render",
    "Usage: quvo-cli render --entry N [--target whole|main|notes] [--no-variants] -- KEYWORDS...\n"
    "\n"
    "Prints page-store entry N (from 0) as the reader shows a search result: the\n"
    "complete HTML document with every hit marked and anchored. The number of\n"
    "anchors goes to stderr as \"anchors: N\". Keywords that search refuses are\n"
    "refused the same way (exit 3, the same message, no page).\n"
    "\n"
    "  --entry N       the page-store entry, counted from 0\n"
    "  --target T      whole (default), main or notes: where hits are marked\n"
    "  --no-variants   mark only the keywords as written\n"
    "\n"
    "Example:\n"
    "  quvo-cli render --data sample --entry 0 -- 明月 > page.html\n",
    {"--entry", "--target"},
    {"--no-variants"},
    true,
};

// Takes no words, so a bare page number without --page is refused instead of being overlooked.
const CommandSpec kPage = {
    "page",
    "Usage: quvo-cli page --record RECORD [--page PAGE]\n"
    "\n"
    "Prints a stored page of catalog record RECORD (from 1) exactly as stored:\n"
    "page number PAGE, or the record's first page. Exit 4 when none of the\n"
    "record's own entries carries that page number.\n"
    "\n"
    "Example:\n"
    "  quvo-cli page --data sample --record 3 --page 2 > page.html\n",
    {"--record", "--page"},
    {},
    false,
};

const CommandSpec kEntry = {
    "entry",
    "Usage: quvo-cli entry --entry N\n"
    "\n"
    "Prints page-store entry N (from 0) unscrambled, exactly as stored.\n"
    "\n"
    "Example:\n"
    "  quvo-cli entry --data sample --entry 0\n",
    {"--entry"},
    {},
    false,
};

const CommandSpec kCatalog = {
    "catalog",
    "Usage: quvo-cli catalog\n"
    "\n"
    "Prints the catalog listing, the text the reader writes to quvo.txt: one line\n"
    "per record, volumes indented by two tabs and books by one.\n"
    "\n"
    "Example:\n"
    "  quvo-cli catalog --data sample | head\n",
    {},
    {},
    false,
};

// The search help states this number as well, so the two have to change together.
constexpr size_t kDefaultContext = 20;
const char* const kDataNotOpened = "データを開けませんでした。";

void Write(std::string_view bytes) {
    // A short count means the write failed. Where SIGPIPE is not ignored, the signal ends the
    // process before the test below is reached.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return;
    // The reader of the pipe has gone ("| head"): the rest is not wanted.
    if (errno == EPIPE) std::exit(kExitOk);
}

void Error(std::string_view message) {
    // The precision carries the length, because a string_view need not be null-terminated.
    std::fprintf(stderr, "quvo-cli: %.*s\n", int(message.size()), message.data());
}

// Returns the exit code so that a caller can report and leave in one statement.
int UsageError(const CommandSpec& command, const std::string& message) {
    std::fprintf(stderr, "quvo-cli %s: %s\n\n%s", command.name, message.c_str(), command.usage);
    return kExitUsage;
}

// What every command does first. An exit code means: stop with it.
std::optional<int> Prepare(const CommandSpec& command, const Args& args, ParsedArgs& parsed,
                           DataSettings& settings) {
    std::string error;
    if (!ParseArgs(command, args, parsed, error)) return UsageError(command, error);
    // Answered before the data settings are resolved, so help works even with a bad mask in the
    // options or the environment.
    if (parsed.help) {
        Write(command.usage);
        return kExitOk;
    }
    if (!ResolveDataSettings(parsed, settings, error)) return UsageError(command, error);
    return std::nullopt;
}

// After the reader's own message, a line that says what is wrong and what to do.
void ExplainFailure(const DataSettings& settings, const OpenProblem& problem) {
    Error(ExplainOpenFailure(settings, problem));
}

bool DataFolderExists(const DataSettings& settings) {
    std::error_code error;
    if (std::filesystem::is_directory(settings.folder, error)) return true;
    ReportMessage(kDataNotOpened);
    // The folder itself is missing, so there is no problem from an open call to pass on.
    ExplainFailure(settings, {});
    return false;
}

bool OpenStore(const DataSettings& settings, CFileList& store) {
    if (!DataFolderExists(settings)) return false;
    // Set before Open, so the store has the mask of these settings from the start.
    store.SetMask(settings.mask);
    if (store.Open(settings.folder, "Index")) return true;
    ReportMessage(kDataNotOpened);
    ExplainFailure(settings, store.GetOpenProblem());
    return false;
}

// CIndex::Open reports its own failure.
bool OpenIndex(const DataSettings& settings, int target, CIndex& index) {
    if (!DataFolderExists(settings)) return false;
    index.SetStoreMask(settings.mask);
    // The target picks one of three index files; 1 is the only result that counts as success.
    if (index.Open(settings.folder, "Index", IndexKindForTarget(target)) == 1) return true;
    ExplainFailure(settings, index.GetOpenProblem());
    return false;
}

// CContentsModel::Load reports a missing catalog itself, as the reader shows it.
bool LoadCatalog(const DataSettings& settings, CContentsModel& model) {
    if (!DataFolderExists(settings)) return false;
    if (model.Load(settings.folder / "quvo.dir")) return true;
    ExplainFailure(settings, model.GetLoadProblem());
    return false;
}

// The number an option gives; an error when the option is missing or not a number.
std::optional<uint32_t> NumberOption(const ParsedArgs& parsed, const char* name, std::string& error) {
    const std::string* text = parsed.Value(name);
    if (!text) {
        error = std::string(name) + " is required";
        return std::nullopt;
    }
    std::optional<uint32_t> number = ParseUnsigned(*text);
    // Digits alone that failed to parse must exceed UINT32_MAX, which deserves a different message
    // from a text that is no number.
    if (!number && IsDigits(*text))
        error =
            std::string(name) + " " + *text + " is out of range (at most " + std::to_string(UINT32_MAX) + ")";
    else if (!number)
        error = std::string(name) + " takes a number, not \"" + *text + "\"";
    return number;
}

std::optional<int> TargetOption(const ParsedArgs& parsed, std::string& error) {
    const std::string* text = parsed.Value("--target");
    // A missing option means the whole text; an empty result is kept for a word that is not a
    // target.
    if (!text) return 0;
    std::optional<int> target = ParseTarget(*text);
    if (!target) error = "--target takes whole, main or notes, not \"" + *text + "\"";
    return target;
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            // Six characters and the null byte fit the buffer of eight, since the value is below
            // 0x20.
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Appends n in decimal, as std::to_string writes it, without a temporary string.
template <typename Number>
void AppendNumber(std::string& out, Number n) {
    // Enough for any 64-bit integer: at most 20 characters, sign included. to_chars writes no null
    // byte, so the text is cut at the pointer it returns.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// One page of a search as the output shows it.
struct ResultLine {
    // Filled by position in RunSearch. entry and hits have the same type, so swapping them here
    // would still compile and exchange the two columns.
    uint32_t entry = 0;
    uint32_t hits = 0;
    // Empty when no category of the catalog covers the entry.
    std::optional<SearchNodeTag> label;
};

// One page of the output: "entry<TAB>hits" (then category, book, volume and page
// when labelled) or the same as a JSON object.
void AppendResult(std::string& out, uint32_t entry, uint32_t hits, const SearchNodeTag* label, bool json) {
    // For entry 12 with 3 hits and no label this gives {"entry":12,"hits":3}, and the plain form
    // below gives 12, a tab and 3. Both end in a line feed, so results can simply be appended one
    // after another.
    if (json) {
        out += "{\"entry\":";
        AppendNumber(out, entry);
        out += ",\"hits\":";
        AppendNumber(out, hits);
        if (label) {
            // The names come from the catalog and may hold quotes or backslashes, so each goes
            // through JsonString.
            out += ",\"category\":" + JsonString(NameUtf8(label->category)) +
                   ",\"book\":" + JsonString(NameUtf8(label->book)) +
                   ",\"volume\":" + JsonString(NameUtf8(label->volume)) + ",\"page\":";
            AppendNumber(out, label->page);
        }
        out += "}\n";
        return;
    }
    AppendNumber(out, entry);
    out += '\t';
    AppendNumber(out, hits);
    if (label) {
        // An empty book or volume still leaves its tabs, so a labelled line keeps six columns.
        out += "\t" + NameUtf8(label->category) + "\t" + NameUtf8(label->book) + "\t" +
               NameUtf8(label->volume) + "\t";
        AppendNumber(out, label->page);
    }
    out += '\n';
}

// The label of an entry outside any chosen range: as if its category were the range.
std::optional<SearchNodeTag> LabelOfEntry(const CContentsModel& model, uint32_t entry) {
    for (const auto& category : model.Root()->children) {
        // Entries count from 0 but the catalog's runs count from 1, so entry 0 is looked up as 1.
        // The first category that covers the entry supplies the label.
        if (!category->RunContains(entry + 1)) continue;
        // One-element arrays let BuildSearchResults, made for whole result sets, label a single
        // page. The count of 0 is only a filler: the caller takes the hits from the index.
        uint32_t docs[] = {entry}, counts[] = {0};
        std::vector<SearchNodeTag> records;
        BuildSearchResults(*category, docs, counts, records);
        // Relies on the builder giving a record for an entry that lies inside the category's run.
        return records.front();
    }
    return std::nullopt;
}

std::string LabelText(const ResultLine& line) {
    std::string text;
    if (line.label) {
        for (const std::u16string* name : {&line.label->category, &line.label->book, &line.label->volume}) {
            // Empty names are skipped together with their separator. A page with a category and a
            // book but no volume reads "CATEGORY / BOOK / p.3  (entry 12, 1 hit)"; one without a
            // label starts at the parenthesis.
            if (!name->empty()) text += NameUtf8(*name) + " / ";
        }
        text += "p." + std::to_string(line.label->page) + "  ";
    }
    return text + "(entry " + std::to_string(line.entry) + ", " + std::to_string(line.hits) +
           (line.hits == 1 ? " hit)" : " hits)");
}

// The query of the command's words, checked as a search checks it: render
// marks only what search would find (an ASCII word would mark inside the
// page's tags). The exit status when the words cannot be searched.
std::optional<int> CheckedKeywords(const CommandSpec& command, const ParsedArgs& parsed,
                                   std::u16string& keywords) {
    // A missing query is a usage error and shows the help; a query that cannot be searched gives
    // kExitQuery and only the message.
    if (parsed.words.empty()) return UsageError(command, "no keywords");
    std::string error;
    if (!KeywordText(parsed.words, keywords, error)) {
        Error(error);
        return kExitQuery;
    }
    // Needs the joined text from KeywordText, where every U+3000 is already an ordinary space.
    QueryProblem problem = CheckQuery(keywords);
    if (problem.kind != QueryProblem::kNone) {
        ReportMessage(problem.Message());
        return kExitQuery;
    }
    return std::nullopt;
}

void PrintConcordance(CIndex& index, const std::vector<ResultLine>& lines, const std::u16string& keywords,
                      int target, bool useVariants, size_t context) {
    // getenv is tested for presence only, so even an empty NO_COLOR turns the escape codes off.
    // Output to a pipe or file gets the bracket marks instead, which survive as plain text.
    bool terminal = isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
    MarkStyle style = terminal ? MarkStyle{"\x1b[1;31m", "\x1b[0m"} : MarkStyle{"【", "】"};
    // Prepared once for all pages, since the keywords and the variant setting do not change
    // between them.
    const RenderKeywords marked(MarkedKeywordText(index, keywords, useVariants));
    CPageText page;
    for (const ResultLine& line : lines) {
        // Has to come before ConcordanceLines, which reads its context lines from the page
        // rendered here.
        page.Render(index.FileList(), line.entry, marked, target);
        std::string out = terminal ? "\x1b[1m" + LabelText(line) + "\x1b[0m\n" : LabelText(line) + "\n";
        for (const std::string& text : ConcordanceLines(page, context, style)) out += "  " + text + "\n";
        // Written page by page, not gathered, so a closed pipe can end the program before the
        // remaining pages are rendered.
        Write(out);
    }
}

}  // namespace

int RunSearch(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kSearch, args, parsed, settings)) return *stop;
    std::string error;
    // All options are checked before any file is opened, so a usage error is reported the same way
    // whether or not the collection can be read.
    std::optional<int> target = TargetOption(parsed, error);
    if (!target) return UsageError(kSearch, error);
    const bool kwic = parsed.Has("--kwic");
    const bool json = parsed.Has("--json");
    // Both decide what a result line looks like, so neither could give way to the other.
    if (kwic && json) return UsageError(kSearch, "--kwic and --json exclude each other");
    size_t context = kDefaultContext;
    // Checked even without --kwic, so a bad number is refused although nothing would use it.
    if (parsed.Value("--context")) {
        std::optional<uint32_t> n = NumberOption(parsed, "--context", error);
        if (!n) return UsageError(kSearch, error);
        context = *n;
    }
    std::optional<uint32_t> range;
    if (parsed.Value("--range")) {
        const std::string& text = *parsed.Value("--range");
        range = ParseUnsigned(text);
        // A number too large for 32 bits is told the highest possible record; 0 and texts that are
        // not numbers get the plainer message below.
        if (!range && IsDigits(text))
            return UsageError(kSearch, "--range " + text +
                                           " is out of range: catalog records are numbered from 1 to " +
                                           std::to_string(kMaxRecords) + " at most");
        if (!range || *range == 0) return UsageError(kSearch, "--range takes a catalog record number from 1");
    }
    std::u16string keywords;
    // Checked before the catalog and index are opened: a rejected query gives exit 3 even where
    // the data folder is missing.
    if (auto stop = CheckedKeywords(kSearch, parsed, keywords)) return *stop;

    // Declared out here because the range node and the concordance labels are used after the
    // search, long after the branch that loads the catalog.
    CContentsModel model;
    const ContentsNodeTag* rangeNode = nullptr;
    if (range) {
        if (!LoadCatalog(settings, model)) return kExitData;
        // Tested before RangeNode, so that a number beyond the catalog and a record without a node
        // in the contents get different messages.
        if (!model.IsRecord(*range))
            return UsageError(kSearch, "no catalog record " + std::to_string(*range) +
                                           " (the catalog holds " + std::to_string(model.RecordCount()) +
                                           ")");
        rangeNode = model.RangeNode(*range);
        if (!rangeNode)
            return UsageError(kSearch,
                              "catalog record " + std::to_string(*range) + " has no place in the contents");
    } else if (kwic) {
        std::error_code exists;
        // Without a range the catalog only supplies labels, so a missing or unreadable one does
        // not stop the search. Existence is tested first because Load reports a missing catalog
        // itself, which would be noise here.
        if (std::filesystem::exists(settings.folder / "quvo.dir", exists))
            model.Load(settings.folder / "quvo.dir");
    }

    CIndex index;
    if (!OpenIndex(settings, *target, index)) return kExitData;
    bool useVariants = !parsed.Has("--no-variants");
    bool searched =
        parsed.Has("--or") ? index.SearchAny(keywords, useVariants) : index.SearchAll(keywords, useVariants);
    if (!searched) {
        // The search only says that it refused; running CheckQuery again gives the reason to
        // print.
        ReportMessage(CheckQuery(keywords).Message());
        return kExitQuery;
    }
    // A damaged index gives no answer rather than a short one.
    if (const OpenProblem& problem = index.SearchProblem()) {
        ReportMessage(SearchProblemMessage(problem));
        Error(ExplainSearchProblem(settings, problem));
        return kExitData;
    }

    std::string out;
    if (!rangeNode && !kwic) {  // the raw set, the commonest and longest output: straight from the index
        const auto& entries = index.GetResultEntries();
        const auto& counts = index.GetResultCounts();
        // A rough size per line to avoid regrowing. The fixed part of a JSON line is 19 bytes,
        // which leaves 9 for digits; the plain form has a tab and a line feed, which leaves 10.
        // Longer lines merely make the string grow.
        out.reserve(entries.size() * (json ? 28 : 12));
        // Entries and counts are parallel lists; the double bound stops at the shorter one.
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
        // Leaves the pages of the range, with their labels, in records and returns the hit total
        // for the summary line.
        total = BuildSearchResults(*rangeNode, index.GetResultEntries(), index.GetResultCounts(), records);
        lines.reserve(records.size());
        // The whole record is copied in as the label, so category, book, volume and page travel
        // with the line.
        for (const SearchNodeTag& record : records) lines.push_back({record.docIndex, record.hits, record});
    } else {  // the concordance labels every page by its own category
        const auto& entries = index.GetResultEntries();
        const auto& counts = index.GetResultCounts();
        lines.reserve(std::min(entries.size(), counts.size()));
        for (size_t i = 0; i < entries.size() && i < counts.size(); ++i) {
            // Keeps the order of the index, unlike a range, whose lines follow the records. The
            // labels are looked up one page at a time.
            lines.push_back({entries[i], counts[i], LabelOfEntry(model, entries[i])});
        }
    }

    // Serves both cases, with and without a range, and returns before the summary, so a
    // concordance never ends in one.
    if (kwic) {
        PrintConcordance(index, lines, keywords, *target, useVariants, context);
        return kExitOk;
    }
    out.reserve(lines.size() * 16);
    // Only a range without --kwic gets this far, since the raw set and the concordance have
    // returned; each line therefore has a label.
    for (const ResultLine& line : lines) {
        AppendResult(out, line.entry, line.hits, line.label ? &*line.label : nullptr, json);
    }
    // Left out with --json, where each line of the output has to be an object.
    if (rangeNode && !json)
        out += "全部で " + std::to_string(records.size()) + " 頁で、" + std::to_string(total) +
               " 箇所でした。\n";
    Write(out);
    return kExitOk;
}

int RunRender(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kRender, args, parsed, settings)) return *stop;
    std::string error;
    std::optional<uint32_t> entry = NumberOption(parsed, "--entry", error);
    if (!entry) return UsageError(kRender, error);
    std::optional<int> target = TargetOption(parsed, error);
    if (!target) return UsageError(kRender, error);
    std::u16string keywords;
    // Render applies the same check as search, so a query gets the same exit code and message from
    // both.
    if (auto stop = CheckedKeywords(kRender, parsed, keywords)) return *stop;

    CIndex index;
    if (!OpenIndex(settings, *target, index)) return kExitData;
    // The store behind the index is the one RenderPage is asked about, so its count sets the limit
    // and can be read only after OpenIndex succeeded.
    uint32_t count = index.FileList().GetEntryCount();
    if (*entry >= count) {
        Error("no entry " + std::to_string(*entry) + " in the page store (entries 0 to " +
              std::to_string(int64_t(count) - 1) + ")");
        return kExitNotFound;
    }
    std::string html;
    int anchors = index.RenderPage(*entry, html, keywords, *target, !parsed.Has("--no-variants"));
    Write(html);
    // Goes to stderr, so that "> page.html" holds nothing but the document.
    std::fprintf(stderr, "anchors: %d\n", anchors);
    return kExitOk;
}

int RunPage(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kPage, args, parsed, settings)) return *stop;
    std::string error;
    std::optional<uint32_t> recordNo = NumberOption(parsed, "--record", error);
    // For 0 the parse succeeded and error is empty, so this supplies a message; otherwise
    // NumberOption has already written one.
    if (!recordNo || *recordNo == 0)
        return UsageError(kPage, error.empty() ? "--record counts from 1" : error);
    std::optional<int32_t> page;
    if (const std::string* text = parsed.Value("--page")) {
        // Signed, because page numbers are compared as int32_t; a negative number is accepted here
        // and simply has to match an entry.
        page = ParseSigned(*text);
        if (!page) return UsageError(kPage, "--page takes a page number, not \"" + *text + "\"");
    }

    CContentsModel model;
    if (!LoadCatalog(settings, model)) return kExitData;
    // Has to come before Record below, which is called with this number.
    if (!model.IsRecord(*recordNo))
        return UsageError(kPage, "no catalog record " + std::to_string(*recordNo) + " (the catalog holds " +
                                     std::to_string(model.RecordCount()) + ")");
    CFileList store;
    if (!OpenStore(settings, store)) return kExitData;

    // The page is looked up from the record's first entry on, as the reader
    // does, but only among the record's own entries docID-1 .. docID+docNo-2.
    const CatalogRecordTag& record = model.Record(*recordNo);
    // Without --page the record's own first page number is looked for, by the same scan as a given
    // number.
    int32_t wanted = page.value_or(record.curFileName);
    // docID counts from 1 and entries from 0. With docID 5 and docNo 3 the record owns entries 4
    // to 6: 5 - 1 up to 5 + 3 - 2. The sums are done in 64 bits so that large values cannot
    // overflow.
    int64_t first = int64_t(record.docID) - 1;
    // Cut to the store's last entry when the catalog claims more than the store holds. An empty
    // run or an empty store puts last below the start, and the loop does not run.
    int64_t last =
        std::min<int64_t>(int64_t(record.docID) + record.docNo - 2, int64_t(store.GetEntryCount()) - 1);
    for (int64_t entry = std::max<int64_t>(first, 0); entry <= last; ++entry) {
        std::string name;
        int32_t number = 0;
        if (!store.GetEntryName(uint32_t(entry), name)) break;
        // Names that carry no page number are passed over. If several entries carry the wanted
        // number, the first one is printed.
        if (!CFileList::PageNumberOfName(name, number) || number != wanted) continue;
        std::string bytes;
        // The page exists but its bytes cannot be had, so this is a data error and not exit 4.
        if (!store.ReadEntry(uint32_t(entry), bytes)) {
            Error("entry " + std::to_string(entry) + " cannot be read from the page store");
            return kExitData;
        }
        Write(bytes);
        return kExitOk;
    }
    // Names the run as the catalog gives it, not cut to the store, so a run that reaches past the
    // store shows in the message.
    Error("record " + std::to_string(*recordNo) + " (" + NameUtf8(record.Name()) + ") has no page " +
          std::to_string(wanted) + " among its page-store entries " + std::to_string(first) + " to " +
          std::to_string(int64_t(record.docID) + record.docNo - 2));
    return kExitNotFound;
}

int RunEntry(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kEntry, args, parsed, settings)) return *stop;
    std::string error;
    std::optional<uint32_t> entry = NumberOption(parsed, "--entry", error);
    if (!entry) return UsageError(kEntry, error);
    CFileList store;
    if (!OpenStore(settings, store)) return kExitData;
    // Tested ahead of ReadEntry to keep two failures apart: an entry that does not exist gives
    // kExitNotFound, one that cannot be read kExitData.
    if (*entry >= store.GetEntryCount()) {
        Error("no entry " + std::to_string(*entry) + " in the page store (entries 0 to " +
              std::to_string(int64_t(store.GetEntryCount()) - 1) + ")");
        return kExitNotFound;
    }
    std::string bytes;
    if (!store.ReadEntry(*entry, bytes)) {
        Error("entry " + std::to_string(*entry) + " cannot be read from the page store");
        return kExitData;
    }
    // The bytes go out as read, with no conversion and no line feed added.
    Write(bytes);
    return kExitOk;
}

int RunCatalog(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kCatalog, args, parsed, settings)) return *stop;
    CContentsModel model;
    if (!LoadCatalog(settings, model)) return kExitData;
    // The listing is built in memory and handed over in one piece, so it passes through Write and
    // its handling of a closed pipe.
    std::ostringstream out;
    model.WriteListing(out);
    Write(out.str());
    return kExitOk;
}
