// quvo-cli search on a library: every part under the range searched at once,
// each part's pages printed as soon as it and the parts before it are done.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"
#include "library/library.h"
#include "library/librarysearch.h"
#include "library/librarytree.h"
#include "search/index.h"
#include "text/reporter.h"
#include "tools/cli/clicommon.h"
#include "tools/cli/opendiagnosis.h"
#include "tools/cli/searchcommand.h"

namespace {

// PrintPlain starts a row only while its buffer holds less than this, so the buffer is this size
// plus room for one more row: 1048576 + 4096 = 1052672 bytes.
constexpr size_t kFlushBytes = size_t(1) << 20;
constexpr size_t kMostPerRow = 4096;  // a row of PrintPlain: the part's prefix and two numbers

// The node --range names: its number in quvo-cli catalog's listing, or its path.
const LibraryNode* RangeNode(const CLibraryTree& tree, const std::string& text, std::string& error) {
    // Digits are taken as a number only and never tried as a path. A number that does not parse is
    // refused like one out of range, and so is 0: a tree of 5 nodes accepts 1 to 4.
    if (IsDigits(text)) {
        std::optional<uint32_t> number = ParseUnsigned(text);
        if (number && *number >= 1 && *number < tree.NodeCount()) return tree.Node(*number);
        error = "--range " + text + ": the library's tree has nodes 1 to " +
                std::to_string(tree.NodeCount() - 1) + " (quvo-cli catalog lists them)";
        return nullptr;
    }
    const LibraryNode* node = tree.Find(text);
    if (!node || node == &tree.Root()) {
        error = "--range " + text + ": no such node in the library's tree (quvo-cli catalog lists them)";
        return nullptr;
    }
    return node;
}

// Prints each part's pages as they come.
class Printer : public LibrarySearchSink {
public:
    // Keeps references to the library, options and query and a bare pointer to the range node, so
    // all of them must outlive the printer.
    Printer(CLibrary& library, const LibrarySearchOptions& options, const LibraryQuery& query,
            const LibraryNode* range)
        : m_library(library), m_options(options), m_query(query), m_range(range) {}

    void OnPart(uint32_t part, std::span<const LibraryRow> rows) override {
        if (rows.empty()) return;
        const std::string& folder = m_library.Part(part).folder;
        // Rows have three ways out: plain with neither range nor --kwic, as context lines with
        // --kwic, and labelled with a range alone. Only the plain way needs no ResultLine for each
        // row.
        if (!m_range && !m_options.kwic) {
            PrintPlain(folder, rows);
            return;
        }
        std::vector<ResultLine> lines = Labelled(part, rows);
        if (m_options.kwic) {
            if (LibraryIndex index = m_library.Index(part, KindOf(m_query.target)))
                PrintConcordance(*index, lines, m_query.keywords, m_query.target, m_query.useVariants,
                                 m_options.context, folder + ": ");
            return;
        }
        std::string out;
        for (const ResultLine& line : lines) {
            AppendResult(out, line.entry, line.hits, line.label ? &*line.label : nullptr, m_options.json,
                         folder);
            if (out.size() >= kFlushBytes) Flush(out);
        }
        Flush(out);
    }
    void OnEnd(const LibrarySearchStatus& status) override { m_status = status; }
    const LibrarySearchStatus& Status() const { return m_status; }

private:
    static int KindOf(int target) {
        return target == 1 ? kIndexContent : target == 2 ? kIndexDesc : kIndexWhole;
    }

    static void Flush(std::string& out) {
        Write(out);
        out.clear();
    }

    // The commonest and longest output, straight from the rows into a
    // large buffer written at once.
    void PrintPlain(const std::string& folder, std::span<const LibraryRow> rows) {
        const std::string prefix =
            m_options.json ? "{\"part\":" + JsonString(folder) + ",\"entry\":" : folder + "\t";
        const std::string_view between = m_options.json ? ",\"hits\":" : "\t";
        const std::string_view end = m_options.json ? "}\n" : "\n";
        // The 40 covers the rest of a row: two numbers of up to 10 digits, and in JSON 8
        // characters between them and 2 at the end, 30 in all. A longer prefix could overrun the
        // room kept for one row, so those rows go through a growing string instead.
        if (prefix.size() + 40 > kMostPerRow) {  // a part folder name of absurd length
            std::string text;
            for (const LibraryRow& row : rows)
                AppendResult(text, row.entry, row.hits, nullptr, m_options.json, folder);
            Write(text);
            return;
        }
        // Not cleared: only what is written is written out.
        if (!m_buffer) m_buffer.reset(new char[kFlushBytes + kMostPerRow]);
        char* const start = m_buffer.get();
        char* out = start;
        auto append = [&out](std::string_view text) {
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        };
        for (const LibraryRow& row : rows) {
            append(prefix);
            // Ten places hold the largest 32-bit number, 4294967295. to_chars adds no closing null
            // and returns where it stopped, which is where the next piece goes.
            out = std::to_chars(out, out + 10, row.entry).ptr;
            append(between);
            out = std::to_chars(out, out + 10, row.hits).ptr;
            append(end);
            // Checked after the row is complete, so the buffer passes the mark by one row at most.
            // The allocation is kept and filled again from the front.
            if (size_t(out - start) >= kFlushBytes) {
                Write({start, size_t(out - start)});
                out = start;
            }
        }
        Write({start, size_t(out - start)});
    }

    // With a range, the part's pages under it, labelled and ordered by page
    // as a search of a collection's record gives them; without one (--kwic),
    // in the index's order, each labelled by its own branch or category.
    std::vector<ResultLine> Labelled(uint32_t part, std::span<const LibraryRow> rows) {
        std::vector<ResultLine> lines;
        lines.reserve(rows.size());
        const LibrarySpan* span = m_range ? m_range->SpanOf(part) : nullptr;
        // The part's node under the range supplies labels and order. Entries and counts belong
        // together by position, so both vectors must grow in step. Without such a node the rows go
        // on to the catalog below.
        if (span && span->node) {
            std::vector<uint32_t> entries, counts;
            for (const LibraryRow& row : rows) {
                entries.push_back(row.entry);
                counts.push_back(row.hits);
            }
            std::vector<SearchNodeTag> records;
            BuildSearchResults(*span->node, entries, counts, records);
            // The two numbers are read before the record is moved from, since a braced list is
            // evaluated left to right.
            for (SearchNodeTag& record : records)
                lines.push_back({record.docIndex, record.hits, std::move(record)});
            return lines;
        }
        const CContentsModel* catalog = m_library.Catalog(part);
        for (const LibraryRow& row : rows) {
            lines.push_back(
                {row.entry, row.hits, catalog ? LabelOfEntry(*catalog, row.entry) : std::nullopt});
        }
        return lines;
    }

    CLibrary& m_library;
    const LibrarySearchOptions& m_options;
    const LibraryQuery& m_query;
    const LibraryNode* m_range;
    LibrarySearchStatus m_status;
    std::unique_ptr<char[]> m_buffer;  // PrintPlain's, kFlushBytes + kMostPerRow
};

// Why a part gave no answer, in the user's words and the maintainer's.
void ExplainPart(const CLibrary& library, uint32_t part) {
    const LibraryPart& info = library.Part(part);
    std::string problem = library.Problem(part);
    if (!problem.empty()) ReportMessage(problem);
    const OpenProblem open = library.PartOpenProblem(part);
    DataSettings settings;
    settings.folder = info.path;
    std::string why;
    std::error_code error;
    // The folder is looked at first, because a missing one explains the failure better than any
    // file in it. Cut-short files and broken lists are worded as a failed search, other problems
    // as a failed opening.
    if (!std::filesystem::is_directory(info.path, error))
        why = "its folder " + info.path.string() + " is missing; build the library again";
    else if (open.kind == OpenProblem::kCutShort || open.kind == OpenProblem::kBrokenList)
        why = ExplainSearchProblem(settings, open);
    else
        why = ExplainOpenFailure(settings, open);
    Error("part " + info.folder + " (" + info.name + ") was not searched: " + why);
}

}  // namespace

// Checks the keywords before opening anything, so a bad query costs no opening. Library, range and
// search follow in that order, each failure returning at once with its own exit code.
int RunLibrarySearch(const CommandSpec& command, const ParsedArgs& parsed, const DataSettings& settings,
                     const LibrarySearchOptions& options) {
    std::u16string keywords;
    if (auto stop = CheckedKeywords(command, parsed, keywords)) return *stop;
    CLibrary library;
    std::string error;
    if (!library.Open(settings.folder, settings.mask, error)) {
        ReportMessage(kDataNotOpened);
        Error(error);
        return kExitData;
    }
    CLibraryTree tree;
    const LibraryNode* range = nullptr;
    if (options.range) {
        // The tree is needed only for --range. The range points into it, so the tree has to live
        // as long as the search and the printer.
        tree.Build(library);
        range = RangeNode(tree, *options.range, error);
        if (!range) return UsageError(command, error);
    }

    const LibraryQuery query{keywords, parsed.Has("--or"), !parsed.Has("--no-variants"), options.target,
                             options.count};
    // Locals are destroyed in reverse order, so the search, declared last, goes before the
    // printer, query and tree it was given.
    Printer printer(library, options, query, range);
    CLibrarySearch search(library);
    search.Start(query, range, printer);
    search.Wait();
    // The printer gets its status in OnEnd, so it is read only after Wait.
    const LibrarySearchStatus& status = printer.Status();
    if (status.kind == LibrarySearchStatus::kRejected) {
        ReportMessage(status.query.Message());
        return kExitQuery;
    }
    // --count gets the summary in either form; a ranged search gets it only as plain text, which
    // keeps JSON rows and context lines free of an extra line.
    if (options.count || (range && !options.json && !options.kwic))
        Write(SummaryLine({status.pages, status.hits}, options.json));
    // A failed part does not hold back the others' pages, which are printed by now, but the exit
    // code still reports the failure.
    for (uint32_t part : status.failedParts) ExplainPart(library, part);
    return status.failedParts.empty() ? kExitOk : kExitData;
}
