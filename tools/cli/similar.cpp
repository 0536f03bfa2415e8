/*
 * Finds passages in a collection that resemble a given text or a given page, and prints each with
 * its alignment. RunSimilar turns the options into a passage and search limits, lets
 * CSimilarSearch do the matching over an opened index, and then looks up labels for the matches in
 * the catalog. The index must be open before the search object is built on it, and a page given by
 * number must be read through that object before Find can run. The catalog is required only when
 * the search is limited to a record; otherwise its absence just leaves the labels out.
 */
#include "tools/cli/similar.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "similar/similarpassages.h"
#include "text/reporter.h"
#include "tools/cli/arguments.h"
#include "tools/cli/clicommon.h"
#include "tools/cli/opendiagnosis.h"

namespace {

const CommandSpec kSimilar = {
    "similar",
    "Usage: quvo-cli similar [--no-variants] [--range RECORD] [--max N] [--json]\n"
    "                        (--entry N | -- TEXT...)\n"
    "\n"
    "Finds the places that share a passage approximately (parallel passages):\n"
    "with variant characters, characters left out or added, punctuation and notes\n"
    "in between. The passage is TEXT (the words joined with spaces; only the\n"
    "characters the index holds count, punctuation does not) or the text of a\n"
    "page; it needs at least 8 characters. Each page gives its best stretch;\n"
    "the places are ranked by their alignment score (+2 for a character the\n"
    "page has as the passage has it or in another written form, -1 for another\n"
    "character in its place, -2 for one left out or added, 0 for a character of\n"
    "a note), and listed when it reaches the cut-off: half the passage's\n"
    "characters matched, at least 4 and at most 12 of them.\n"
    "\n"
    "  --entry N       the passage is page-store entry N (from 0); that page is left out\n"
    "  --range RECORD  only the pages of catalog record RECORD (from 1)\n"
    "  --max N         at most N places (default 50)\n"
    "  --no-variants   variant characters count as different characters\n"
    "  --json          one JSON object per place\n"
    "\n"
    "Prints per place PERCENT<TAB>SCORE<TAB>ENTRY<TAB>CATEGORY<TAB>BOOK<TAB>VOLUME<TAB>PAGE,\n"
    "then the passage and the page's stretch aligned, one line each (\"＿\" where\n"
    "one has no character), then a summary line. PERCENT is the score against\n"
    "that of the passage found whole. Exit 3 when the passage is too short.\n"
    "\n"
    "Example:\n"
    "  quvo-cli similar --data sample -- 床前明月光疑是地上霜舉頭望明月\n",
    {"--entry", "--range", "--max"},
    {"--no-variants", "--json"},
    true,
};

// Applies only when --max is absent; an explicit --max 0 is passed on as 0.
constexpr size_t kDefaultMax = 50;

// Goes through UTF-16 because the converter takes that form. A character above U+FFFF becomes a
// surrogate pair on the way: U+20000 is D840 DC00, then four bytes of UTF-8.
std::string Utf8Of(uint32_t cp) {
    std::u16string unit;
    AppendUtf16(unit, cp);
    std::string out;
    Utf16ToUtf8(unit, out, true);
    return out;
}

// These letters form the "kinds" string of the JSON output, so changing one changes the format for
// whoever reads it. The switch has no default, which lets a compiler warn about a kind without a
// letter; the '?' after it covers a value outside the enumeration.
char KindLetter(AlignKind kind) {
    switch (kind) {
        case AlignKind::kSame:
            return 's';
        case AlignKind::kVariant:
            return 'v';
        case AlignKind::kDifferent:
            return 'd';
        case AlignKind::kOmitted:
            return 'o';
        case AlignKind::kInserted:
            return 'i';
        case AlignKind::kNote:
            return 'n';
    }
    return '?';
}

// The two rows of an alignment, "＿" where one side has no character.
std::pair<std::string, std::string> AlignedRows(const SimilarMatch& match) {
    // The gap is a full-width character, so that it takes the same width as the Chinese characters
    // around it and the two rows stay in line.
    const std::string gap = "＿";
    std::string passage, page;
    for (const AlignedColumn& column : match.columns) {
        // A code of 0 marks the side that has no character. Each column adds exactly one character
        // to both rows, so the rows are equally long in characters, though not always in bytes.
        passage += column.passage ? Utf8Of(column.passage) : gap;
        page += column.page ? Utf8Of(column.page) : gap;
    }
    return {passage, page};
}

// An absent option and a malformed one both return nullopt; only error tells them apart. It is
// written on failure and never cleared, so RunSimilar can read three options in a row and test
// once. If two are malformed, the later one's message is shown.
std::optional<uint32_t> NumberValue(const ParsedArgs& parsed, const char* name, std::string& error) {
    const std::string* text = parsed.Value(name);
    if (!text) return std::nullopt;
    std::optional<uint32_t> n = ParseUnsigned(*text);
    if (!n) error = std::string(name) + " takes a number, not \"" + *text + "\"";
    return n;
}

}  // namespace

// Runs in the order options, passage text, index, catalog, search, labels, output. Everything is
// collected in one string and written at the end, so an error exit along the way leaves no partial
// list.
int RunSimilar(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ParsedArgs parsed;
    DataSettings settings;
    if (auto stop = Prepare(kSimilar, args, parsed, settings)) return *stop;
    std::string error;
    const std::optional<uint32_t> entry = NumberValue(parsed, "--entry", error);
    const std::optional<uint32_t> record = NumberValue(parsed, "--range", error);
    const std::optional<uint32_t> max = NumberValue(parsed, "--max", error);
    if (!error.empty()) return UsageError(kSimilar, error);
    // Equality here means both or neither: with --entry and TEXT it compares true with true, with
    // neither false with false. Exactly one of the two makes the sides differ and passes.
    if (entry.has_value() == !parsed.words.empty())
        return UsageError(kSimilar, "give the passage either as --entry N or as TEXT after \"--\"");
    if (record && *record == 0) return UsageError(kSimilar, "--range takes a catalog record number from 1");

    std::u16string text;
    if (!parsed.words.empty() && !KeywordText(parsed.words, text, error)) {
        Error(error);
        return kExitQuery;
    }

    CIndex index;
    index.SetStoreMask(settings.mask);
    std::error_code exists;
    // The folder is tested first, so Open is not tried on a missing one. Anything but 1 from Open
    // is a failure.
    if (!std::filesystem::is_directory(settings.folder, exists) ||
        index.Open(settings.folder, "Index", kIndexWhole) != 1) {
        // The general message is reported here only for a missing folder, where Open has not run.
        // The explanation that follows covers both cases.
        if (!std::filesystem::is_directory(settings.folder, exists)) ReportMessage("データを開けませんでした。");
        Error(ExplainOpenFailure(settings, index.GetOpenProblem()));
        return kExitData;
    }
    CContentsModel model;
    // The result is kept rather than acted on, because only --range depends on the catalog. A
    // failed load without --range means places are printed without labels.
    const bool catalog = model.Load(settings.folder / "quvo.dir");
    SimilarOptions options;
    options.useVariants = !parsed.Has("--no-variants");
    options.maxResults = max.value_or(kDefaultMax);
    if (record) {
        if (!catalog) {
            Error(ExplainOpenFailure(settings, model.GetLoadProblem()));
            return kExitData;
        }
        // A number outside the catalog and a record without a node in the contents both end as
        // null and share one message.
        const ContentsNodeTag* node = model.IsRecord(*record) ? model.RangeNode(*record) : nullptr;
        if (!node) return UsageError(kSimilar, "no catalog record " + std::to_string(*record) + " with a place in the contents");
        // Turns the node's run, counted from 1, into inclusive entry limits counted from 0: docID
        // 5 with docNo 3 gives 4 to 6. The lower bounds keep a negative value from wrapping round
        // to a huge number in the cast.
        options.firstEntry = uint32_t(std::max(node->docID, 1) - 1);
        options.lastEntry = uint32_t(std::max<int64_t>(int64_t(node->docID) + node->docNo - 2, 0));
    }
    CSimilarSearch search(index);
    // The page's text replaces the empty one left above, and skipEntry leaves the page out of the
    // search, where it would otherwise match itself.
    if (entry) {
        if (*entry >= index.FileList().GetEntryCount()) {
            Error("no entry " + std::to_string(*entry) + " in the page store (entries 0 to " +
                  std::to_string(int64_t(index.FileList().GetEntryCount()) - 1) + ")");
            return kExitNotFound;
        }
        text = search.PageText(*entry);
        options.skipEntry = *entry;
    }

    // The steady clock is not moved by changes to the system time. Only Find is timed; opening the
    // files and building labels are not in the figure.
    const auto started = std::chrono::steady_clock::now();
    const SimilarResult result = search.Find(text, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Length is judged by Find and not when the options are read, since only the characters that
    // count are measured. A short page given with --entry is refused here just like a short text.
    if (result.tooShort) {
        Error("the passage has " + std::to_string(result.passageChars) +
              " characters that count; parallel passages need at least " + std::to_string(kMinPassageChars));
        return kExitQuery;
    }

    // Labels: each page as a search of its top-level node labels it.
    std::map<uint32_t, SearchNodeTag> labels;
    if (catalog && !result.matches.empty()) {
        std::vector<uint32_t> entries, zero;
        for (const SimilarMatch& match : result.matches) entries.push_back(match.entry);
        // Matches come ranked by score, so their entries are copied, sorted and stripped of
        // repeats before the label lookup: 9, 4, 9 becomes 4, 9. The matches keep their order, and
        // the map finds each label by entry when printing.
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        // The hit counts play no part here, but the array has to be as long as entries, so it is
        // filled with zeros.
        zero.assign(entries.size(), 0);
        std::vector<SearchNodeTag> records;
        BuildCollectionResults(*model.Root(), entries, zero, records);
        for (const SearchNodeTag& r : records) labels.emplace(r.docIndex, r);
    }

    const bool json = parsed.Has("--json");
    std::string out;
    for (const SimilarMatch& match : result.matches) {
        const auto label = labels.find(match.entry);
        const auto [passage, page] = AlignedRows(match);
        if (json) {
            std::string kinds;
            for (const AlignedColumn& column : match.columns) kinds += KindLetter(column.kind);
            out += "{\"entry\":" + std::to_string(match.entry) + ",\"score\":" + std::to_string(match.score) +
                   ",\"percent\":" + std::to_string(match.percent);
            // Without a label the four keys are left out altogether, not written empty, so a
            // reader of the JSON must treat them as optional.
            if (label != labels.end()) {
                out += ",\"category\":" + JsonString(NameUtf8(label->second.category)) +
                       ",\"book\":" + JsonString(NameUtf8(label->second.book)) +
                       ",\"volume\":" + JsonString(NameUtf8(label->second.volume)) +
                       ",\"page\":" + std::to_string(label->second.page);
            }
            // The kinds string needs no JsonString, as KindLetter yields only plain letters or
            // "?". It has one letter per column and so lines up with the characters of "passage"
            // and "text".
            out += ",\"first\":" + std::to_string(match.firstPosition) + ",\"last\":" +
                   std::to_string(match.lastPosition) + ",\"passage\":" + JsonString(passage) +
                   ",\"text\":" + JsonString(page) + ",\"kinds\":\"" + kinds + "\"}\n";
            continue;
        }
        out += std::to_string(match.percent) + "%\t" + std::to_string(match.score) + "\t" +
               std::to_string(match.entry);
        // An unlabelled place ends its first line after the entry number. The two rows below start
        // with a tab, which sets them apart from the line of figures.
        if (label != labels.end()) {
            out += "\t" + NameUtf8(label->second.category) + "\t" + NameUtf8(label->second.book) + "\t" +
                   NameUtf8(label->second.volume) + "\t" + std::to_string(label->second.page);
        }
        out += "\n\t" + passage + "\n\t" + page + "\n";
    }
    // The summary is printed even when nothing was found, so the user still sees the cut-off and
    // the number of candidate pages. JSON output has no summary, and no matches then means empty
    // output.
    if (!json) {
        char timing[32];
        std::snprintf(timing, sizeof timing, "%.2f", seconds);
        out += "全部で " + std::to_string(result.matches.size()) + " 箇所でした（本文 " +
               std::to_string(result.passageChars) + " 字、基準点 " + std::to_string(result.cutoff) + "、候補 " +
               std::to_string(result.candidates) + " 頁、" + timing + " 秒）。\n";
    }
    Write(out);
    return kExitOk;
}
