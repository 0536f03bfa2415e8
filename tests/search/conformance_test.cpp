// The golden collection: every search case without a range and every render
// case of the conformance set, run through CIndex directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "text/codeconverter.h"
#include "search/index.h"
#include "searchfixture.h"

namespace {

// Replays the cases of a tab-separated list against CIndex and compares the outcome with stored
// result files named after each case id. The suite unpacks the collection once through the set's
// own script, and every test then opens it with a fresh index. Search cases compare the result
// list, render cases the page and its anchor count, and both compare the exit code. Fixed totals
// at the end keep a missing or shortened case list from passing unnoticed.
const std::filesystem::path kConformance = QUVO_CONFORMANCE_DIR;

// Binary mode keeps line ends as stored, which the exact comparisons need. A file that cannot be
// opened reads as an empty string.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
    std::string id;
    std::string command;
    std::vector<std::string> options;  // before "--"
    std::vector<std::string> words;    // after "--"
};

// Blank lines and lines starting with # are skipped. A case line needs at least an id and a
// command. With tabs between them, the fields s1, search, --or, --, ab give id s1, command search,
// options {--or} and words {ab}.
std::vector<Case> ReadCases() {
    std::vector<Case> cases;
    std::istringstream lines(ReadText(kConformance / "cases.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            // At the last field tab is npos, and substr cuts the huge count down to the end of the
            // line. Two tabs in a row give an empty field, which is kept.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        Case c{fields[0], fields[1], {}, {}};
        bool afterDashes = false;
        for (size_t i = 2; i < fields.size(); ++i) {
            // Only the first "--" separates; a later one is a word of the query.
            if (!afterDashes && fields[i] == "--") {
                afterDashes = true;
            } else {
                (afterDashes ? c.words : c.options).push_back(fields[i]);
            }
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

bool HasOption(const Case& c, const std::string& option) {
    return std::find(c.options.begin(), c.options.end(), option) != c.options.end();
}

// An option's value is the element right after it, so {--target, main} gives "main". An absent
// option, or one standing last with no value, gives the fallback. Words after "--" are not
// searched, so a query cannot pass for an option.
std::string OptionValue(const Case& c, const std::string& option, const std::string& fallback) {
    auto it = std::find(c.options.begin(), c.options.end(), option);
    return it != c.options.end() && it + 1 != c.options.end() ? *(it + 1) : fallback;
}

// The words joined by single spaces, every U+3000 turned into U+0020 as the panel does.
std::u16string Query(const Case& c) {
    std::string joined;
    for (size_t i = 0; i < c.words.size(); ++i) joined += (i > 0 ? " " : "") + c.words[i];
    std::u16string query = Utf8ToUtf16(joined);
    // U+3000 is a single UTF-16 unit and no surrogate has that value, so replacing unit by unit
    // cannot damage a pair.
    for (char16_t& u : query) {
        if (u == u'\u3000') u = u' ';
    }
    return query;
}

// The unpacked collection is shared by the tests of the suite through static members, since
// unpacking runs an outside script.
class Conformance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaving s_dir null is the sign for SetUp to skip each test.
        if (!std::filesystem::exists(kConformance / "run.sh")) return;
        s_dir = new TempDir;
        // The single quotes keep paths with blanks whole in the shell.
        std::string command = "bash '" + (kConformance / "run.sh").string() + "' --unpack '" +
                              (s_dir->path() / "collection").string() + "'";
        s_unpacked = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        // An absent set skips the test, while a set that is there but does not unpack fails it.
        if (s_dir == nullptr) GTEST_SKIP() << "no conformance set at " << kConformance;
        ASSERT_TRUE(s_unpacked) << "the conformance collection could not be unpacked";
    }
    // Dereferences s_dir, so it may be called only once SetUp has let the test run.
    static std::filesystem::path Collection() { return s_dir->path() / "collection"; }

    static inline TempDir* s_dir = nullptr;
    static inline bool s_unpacked = false;
};

TEST_F(Conformance, VariantTable) {
    CIndex index;
    ASSERT_TRUE(index.LoadVariantTable(Collection()));
    // CRLF, a CR-only line, an empty line, an empty group, comma runs, blanks,
    // 0x, plus signs, lower case, trailing junk and a supplementary member.
    const std::vector<std::vector<uint32_t>> expected = {{0x540E, 0x5F8C},
                                                         {0x5219, 0x5247},
                                                         {0},
                                                         {0x8BF8, 0x8AF8},
                                                         {},
                                                         {0x8C13, 0x8B02},
                                                         {0x5C14, 0x723E},
                                                         {0x4F17, 0x8846, 0x773E},
                                                         {0x6076, 0x60E1},
                                                         {0x60E1, 0x60AA},
                                                         {0x9F50, 0x9F4A},
                                                         {0x5C06, 0x5C07},
                                                         {0x4ECE, 0x5F9E},
                                                         {0x571F, 0x2123D},
                                                         {0x4E27, 0x55AA}};
    EXPECT_EQ(index.VariantGroups(), expected);
    int32_t slot = 0;
    // U+60E1 stands in groups 8 and 9, counting from 0, and the first one wins. The {0} and {}
    // groups before it take up a place too; dropping either would shift the slot.
    EXPECT_TRUE(index.FoldVariant(0x60E1, slot));
    EXPECT_EQ(slot, kFirstVariantSlot + 8);
}

TEST_F(Conformance, SearchCases) {
    const std::map<std::string, int> kinds = {
        {"whole", kIndexWhole}, {"main", kIndexContent}, {"notes", kIndexDesc}};
    int checked = 0;
    for (const Case& c : ReadCases()) {
        if (c.command != "search" || HasOption(c, "--range")) continue;
        ++checked;
        CIndex index;
        // The target picks which index is opened, not a filter applied later. An unknown target
        // name makes at() throw.
        ASSERT_EQ(index.Open(Collection(), "Index", kinds.at(OptionValue(c, "--target", "whole"))), 1)
            << c.id;
        std::u16string query = Query(c);
        bool variants = !HasOption(c, "--no-variants");
        bool accepted =
            HasOption(c, "--or") ? index.SearchAny(query, variants) : index.SearchAll(query, variants);
        // One line for each result, so entry 7 with count 2 gives "7", a tab, "2" and a newline. A
        // refused query leaves this empty, and so does an accepted one without results; only the
        // exit code, 3 against 0, tells them apart.
        std::string out;
        if (accepted) {
            for (int i = 0; i < index.GetResultCount(); ++i) {
                out += std::to_string(index.GetResultEntries()[i]) + "\t" +
                       std::to_string(index.GetResultCounts()[i]) + "\n";
            }
        }
        std::string expectedRc = ReadText(kConformance / "expected" / (c.id + ".rc"));
        EXPECT_EQ(accepted ? "0" : "3", expectedRc.substr(0, expectedRc.find('\n'))) << c.id;
        EXPECT_EQ(out, ReadText(kConformance / "expected" / (c.id + ".out"))) << c.id;
    }
    EXPECT_EQ(checked, 55);
}

TEST_F(Conformance, RenderCases) {
    const std::map<std::string, int> targets = {{"whole", 0}, {"main", 1}, {"notes", 2}};
    int checked = 0;
    for (const Case& c : ReadCases()) {
        if (c.command != "render") continue;
        ++checked;
        CIndex index;
        // Unlike the search cases, the whole index is opened for every target; the target goes to
        // RenderPage as a number instead.
        ASSERT_EQ(index.Open(Collection(), "Index", kIndexWhole), 1) << c.id;
        std::string expectedRc = ReadText(kConformance / "expected" / (c.id + ".rc"));
        const uint32_t entry = uint32_t(std::stoul(OptionValue(c, "--entry", "0")));
        std::string html;
        int anchors = index.RenderPage(entry, html, Query(c), targets.at(OptionValue(c, "--target", "whole")),
                                       !HasOption(c, "--no-variants"));
        if (CheckQuery(Query(c)).kind != QueryProblem::kNone) {
            // Refused as search refuses it; the page itself stays unmarked.
            EXPECT_EQ(expectedRc.substr(0, expectedRc.find('\n')), "3") << c.id;
            std::string stored;
            ASSERT_TRUE(index.ReadEntry(entry, stored)) << c.id;
            EXPECT_EQ(anchors, 0) << c.id;
            // Compared inside EXPECT_TRUE so that a mismatch does not print two whole pages.
            EXPECT_TRUE(html == stored) << c.id;
            continue;
        }
        EXPECT_EQ(expectedRc.substr(0, expectedRc.find('\n')), "0") << c.id;
        std::string expectedAnchors = ReadText(kConformance / "expected" / (c.id + ".anchors"));
        EXPECT_EQ(std::to_string(anchors), expectedAnchors.substr(0, expectedAnchors.find('\n'))) << c.id;
        EXPECT_TRUE(html == ReadText(kConformance / "expected" / (c.id + ".out"))) << c.id;
    }
    EXPECT_EQ(checked, 27);
}

}  // namespace
