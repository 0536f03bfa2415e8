// The whole search path on the golden collection: checking, splitting and
// merging a random query over every index kind, then rendering its first hits.
//
// Input: flags u8 (1 variants, 2 "or", kind = flags / 4 % 3), then the query:
// a byte below 0xF0 picks a character of the golden queries, a wildcard or a
// separator; a byte from 0xF0 up takes the next two bytes as one UTF-16 unit.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "text/codeconverter.h"
#include "search/index.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

// One opened index per kind, and the pieces a query byte can pick. Each piece is a string rather
// than a single unit, because a character may take two UTF-16 units and some added tokens are
// longer, such as "~300".
struct Golden {
    CIndex index[3];
    std::vector<std::u16string> alphabet;
};

// Runs the unpack script once, on the first call, and keeps the object for the life of the
// process. All inputs share these indexes, so an index still holds the results of an earlier input
// when the next one starts.
Golden& Collection() {
    static Golden* golden = [] {
        auto* g = new Golden;
        const std::filesystem::path folder = FuzzFolder() / "golden";
        const std::string command =
            "bash '" QUVO_CONFORMANCE_DIR "/run.sh' --unpack '" + folder.string() + "'";
        // Stops the process at once, since the Open checks below need the unpacked files.
        if (std::system(command.c_str()) != 0) std::abort();
        for (int kind = 0; kind < 3; ++kind) FUZZ_CHECK(g->index[kind].Open(folder, "Index", kind) == 1);
        // The set drops duplicates and sorts, so the order of the alphabet follows from the
        // contents of cases.tsv alone and a saved input picks the same characters on every run.
        std::set<std::u16string> seen;
        std::ifstream cases(QUVO_CONFORMANCE_DIR "/cases.tsv");
        for (std::string line; std::getline(cases, line);) {
            const std::u16string wide = Utf8ToUtf16(line);
            for (size_t i = 0; i < wide.size();) {
                size_t units;
                const uint32_t cp = CodePointAt(wide, i, units);
                // ASCII and Latin-1 are left out here; the few of them a query needs are added by
                // hand below.
                if (cp >= 0x100) seen.insert(wide.substr(i, units));
                i += units;
            }
        }
        g->alphabet.assign(seen.begin(), seen.end());
        for (const char16_t* token :
             {u"*", u"?", u"？", u"＊", u" ", u" ", u"\u3000", u"a", u"\t", u"-", u"~", u"~5", u"~300"}) {
            g->alphabet.push_back(token);
        }
        return g;
    }();
    return *golden;
}

// Counts the steps from a separator into a word. One unit below U+0100 other than space, "*" or
// "?" makes the whole query count as 0: "之 *" gives 2, "之a" gives 0.
int PlainCountKeywords(std::u16string_view query) {
    int words = 0;
    bool inWord = false;
    for (char16_t u : query) {
        if (u == u' ' || u == u'\u3000') {
            inWord = false;
        } else if (u >= 0x100 || u == u'*' || u == u'?') {
            words += !inWord;
            inWord = true;
        } else {
            return 0;
        }
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentReporter();
    Golden& golden = Collection();
    FuzzInput in(data, size);
    const uint8_t flags = in.U8();
    const bool useVariants = flags & 1, any = flags & 2;
    // The two low bits are the switches, so the kind starts at bit 2: flags 6 means "or" without
    // variants on kind 1.
    CIndex& index = golden.index[flags / 4 % 3];
    std::u16string query;
    // The length is tested before each append, so a last token of several units can carry the
    // query slightly past 2000.
    while (!in.AtEnd() && query.size() < 2000) {
        const uint8_t b = in.U8();
        // A raw unit can be half of a surrogate pair, so malformed UTF-16 reaches the search too.
        if (b >= 0xF0)
            query += char16_t(in.U16());
        else
            query += golden.alphabet[b % golden.alphabet.size()];
    }

    // "-", "~" and digits mark the syntax (search/querysyntax.h), whose own
    // oracle is tests/search/nearnot_test.cpp: here such a query must only be
    // searched exactly when it is accepted, and render.
    if (query.find_first_of(u"-~0123456789") != std::u16string::npos) {
        const QueryProblem problem = CheckQuery(query);
        if (problem.kind != QueryProblem::kNone) FUZZ_CHECK(!problem.Message().empty());
        // The search may rewrite its argument, so it gets a copy, and rendering below uses the
        // rewritten form.
        std::u16string searched = query;
        const bool accepted =
            any ? index.SearchAny(searched, useVariants) : index.SearchAll(searched, useVariants);
        FUZZ_CHECK(accepted == (problem.kind == QueryProblem::kNone));
        const std::vector<uint32_t> entries = index.GetResultEntries();
        FUZZ_CHECK(std::set<uint32_t>(entries.begin(), entries.end()).size() == entries.size());
        // After a refused query the entries may still be those of an earlier search, hence the
        // test of accepted.
        for (size_t i = 0; accepted && i < entries.size() && i < 2; ++i) {
            std::string html;
            const int target = flags / 4 % 3 == 0 ? 0 : flags / 4 % 3 == 2 ? 1 : 2;
            FUZZ_CHECK(index.RenderPage(entries[i], html, searched, target, useVariants) >= 0);
        }
        return 0;
    }

    const int words = CountKeywords(query);
    FUZZ_CHECK(words == PlainCountKeywords(query));
    const QueryProblem problem = CheckQuery(query);
    std::vector<std::u16string> split;
    bool tooLong = false;
    for (size_t start = 0; start <= query.size();) {
        const size_t end = std::min(query.find(u' ', start), query.size());
        if (end > start) split.push_back(query.substr(start, end - start));
        tooLong |= end - start > size_t(kTermBufferUnits);
        start = end + 1;
    }
    // A query is refused for two reasons only: it has no countable word, or one piece between
    // ASCII spaces exceeds the term buffer.
    FUZZ_CHECK((problem.kind == QueryProblem::kNone) == (words > 0 && !tooLong));
    if (problem.kind != QueryProblem::kNone) FUZZ_CHECK(!problem.Message().empty());

    // The expected result set, merged word by word from MatchTerm.
    std::vector<uint32_t> expectedEntries, expectedCounts;
    // The first word has to fill the empty result under "and" as well; intersecting with nothing
    // would keep it empty.
    bool first = true;
    for (const std::u16string& word : split) {
        std::vector<uint32_t> entries, counts;
        index.MatchTerm(word, useVariants, entries, counts);
        FUZZ_CHECK(std::is_sorted(entries.begin(), entries.end()));
        // If one word hits entries 3 and 5 with counts 2 and 1, and the next hits 5 and 9 with 4
        // and 1, "or" gives 3, 5, 9 with 2, 5, 1 and "and" gives 5 with 5. Under "or" new entries
        // go to the end, so the result need not be sorted.
        if (any || first) {
            for (size_t i = 0; i < entries.size(); ++i) {
                auto it = std::find(expectedEntries.begin(), expectedEntries.end(), entries[i]);
                if (it == expectedEntries.end()) {
                    expectedEntries.push_back(entries[i]);
                    expectedCounts.push_back(counts[i]);
                } else {
                    expectedCounts[size_t(it - expectedEntries.begin())] += counts[i];
                }
            }
        } else {
            std::vector<uint32_t> keptEntries, keptCounts;
            for (size_t i = 0; i < entries.size(); ++i) {
                auto it = std::find(expectedEntries.begin(), expectedEntries.end(), entries[i]);
                if (it == expectedEntries.end()) continue;
                keptEntries.push_back(entries[i]);
                keptCounts.push_back(counts[i] + expectedCounts[size_t(it - expectedEntries.begin())]);
            }
            expectedEntries.swap(keptEntries);
            expectedCounts.swap(keptCounts);
        }
        first = false;
    }

    // Taken before the search, because a refused query must leave both the query text and the
    // previous results as they were.
    const std::vector<uint32_t> before = index.GetResultEntries();
    std::u16string searched = query;
    const bool accepted =
        any ? index.SearchAny(searched, useVariants) : index.SearchAll(searched, useVariants);
    FUZZ_CHECK(accepted == (problem.kind == QueryProblem::kNone));
    if (!accepted) {
        FUZZ_CHECK(searched == query && index.GetResultEntries() == before);
        return 0;
    }
    std::u16string rewritten = query;
    std::replace(rewritten.begin(), rewritten.end(), u' ', u'\u3000');
    FUZZ_CHECK(searched == rewritten);
    // Compares order as well as content, so the index must merge words in the order they stand in
    // the query.
    FUZZ_CHECK(index.GetResultEntries() == expectedEntries && index.GetResultCounts() == expectedCounts);

    for (size_t i = 0; i < expectedEntries.size() && i < 2; ++i) {
        std::string html;
        const int target = flags / 4 % 3 == 0 ? 0 : flags / 4 % 3 == 2 ? 1 : 2;
        FUZZ_CHECK(index.RenderPage(expectedEntries[i], html, searched, target, useVariants) >= 0);
        FUZZ_CHECK(!html.empty() && IsValidUtf8(html.substr(0, 88)));
    }
    return 0;
}
