// The fixture collection read back through the reader's own classes: the page
// store, the catalog model and the index give back what the source holds.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "catalog/contentsmodel.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "store/filelist.h"
#include "tools/builder/sourcereader.h"

namespace {

namespace fs = std::filesystem;

// The built files under kFixture are what the tests check; the text under kSource, parsed afresh,
// supplies the expected values. Both must come from the same collection.
const fs::path kFixture = QUVO_FIXTURE_DIR;
const fs::path kSource = fs::path(QUVO_SOURCE_DIR) / "tests" / "fixtures" / "source";

// The source is parsed once for the whole suite and shared through a static pointer. Tests must
// only read it, because a change would leak into whichever test runs next.
class FixtureReadBack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_content = new CollectionContent;
        SourceStats stats;
        std::string error;
        ASSERT_TRUE(ReadSource(kSource, *s_content, stats, error)) << error;
    }
    static void TearDownTestSuite() {
        delete s_content;
        s_content = nullptr;
    }
    static CollectionContent* s_content;
};
CollectionContent* FixtureReadBack::s_content = nullptr;

// Entry e of the store must be page e of the source, so order is checked along with content. The
// counts are asserted before the loop because it uses one index for both sides.
TEST_F(FixtureReadBack, PageStoreHoldsEveryPageUnderItsName) {
    CFileList store;
    ASSERT_TRUE(store.Open(kFixture, "Index"));
    const auto& pages = s_content->pages;
    ASSERT_EQ(store.GetEntryCount(), pages.size());
    EXPECT_EQ(store.GetTotal(), int32_t(pages.size()));
    EXPECT_EQ(store.GetNameLength(), 100);
    for (uint32_t e = 0; e < pages.size(); ++e) {
        std::string bytes, name;
        ASSERT_TRUE(store.ReadEntry(e, bytes));
        ASSERT_TRUE(store.GetEntryName(e, name));
        EXPECT_EQ(bytes, RenderStoredPage(pages[e])) << e;
        EXPECT_EQ(name, pages[e].name);
        int32_t page = 0;
        ASSERT_TRUE(CFileList::PageNumberOfName(name, page));
        EXPECT_EQ(page, pages[e].pageNumber);
    }
}

// Record numbers and docID count from 1, while store entries and the records vector count from 0,
// hence the many "- 1". Records are walked in ascending order, which the check of the prev links
// depends on.
TEST_F(FixtureReadBack, CatalogGivesTheTreeAndEveryVolumePage) {
    CContentsModel model;
    ASSERT_TRUE(model.Load(kFixture / "quvo.dir"));
    const auto& records = s_content->records;
    ASSERT_EQ(model.RecordCount(), records.size());
    CFileList store;
    ASSERT_TRUE(store.Open(kFixture, "Index"));
    const ContentsNodeTag* lastVolume = nullptr;
    for (uint32_t r = 1; r <= records.size(); ++r) {
        const CatalogEntry& expected = records[r - 1];
        const ContentsNodeTag* node = model.NodeForRecord(r);
        ASSERT_NE(node, nullptr) << r;
        EXPECT_EQ(NameUtf8(node->name), expected.name);
        EXPECT_EQ(node->level, expected.level);
        EXPECT_EQ(uint32_t(node->docID), expected.docID);
        EXPECT_EQ(uint32_t(node->docNo), expected.docNo);
        EXPECT_EQ(model.RangeNode(r), node) << r;  // no two records alike
        ASSERT_NE(node->parent, nullptr);
        EXPECT_EQ(node->parent->level, node->level - 1);
        // A node's run lies inside its parent's.
        if (node->parent->level > 0) {
            // The end may coincide with the parent's: a parent with docID 10 and docNo 5 covers 10
            // to 14, and a child with docID 13 and docNo 2 ends at 15 just as it does.
            EXPECT_GE(node->docID, node->parent->docID);
            EXPECT_LE(node->docID + node->docNo, node->parent->docID + node->parent->docNo);
        }
        if (node->level == 3) {
            // Every page of the volume is found by its number from the volume's first entry.
            for (int32_t k = 0; k < node->docNo; ++k) {
                // Page numbers run on from curFileName: with curFileName 5 and docNo 12 the loop
                // asks for pages 5 to 16 and expects consecutive entries.
                int32_t entry = -1;
                ASSERT_TRUE(store.FindEntryByPage(node->docID - 1, node->curFileName + k, entry));
                EXPECT_EQ(entry, node->docID - 1 + k);
            }
            // The expected predecessor is the level 3 node met last, but only under the same
            // parent; the first volume of each book must have none.
            bool sameBook = lastVolume && lastVolume->parent == node->parent;
            EXPECT_EQ(node->prev, sameBook ? lastVolume : nullptr);
            lastVolume = node;
        }
    }
    // The tests of the other parts rely on these (tests/fixtures/README.md).
    EXPECT_EQ(NameUtf8(model.NodeForRecord(64)->name), "千字文");
    EXPECT_EQ(model.NodeForRecord(64)->docNo, 12);
    EXPECT_EQ(model.NodeForRecord(64)->curFileName, 5);
    EXPECT_EQ(NameUtf8(model.NodeForRecord(36)->name), "四書");
}

// The code points of a segment; every one that has no slot or is a line break
// breaks a term, as it does in the index.
std::u32string CodePoints(std::string_view utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    std::u32string out;
    // The step is the number of units CodePointAt consumed: a surrogate pair takes two units but
    // yields one element, so later comparisons go by whole character.
    for (size_t i = 0; i < units.size();) {
        size_t n;
        out += char32_t(CodePointAt(units, i, n));
        i += n;
    }
    return out;
}

// Parallel arrays: counts[i] belongs to entries[i]. Scan fills them in ascending entry order and
// leaves out pages without a hit, and the test compares MatchTerm's results with them element by
// element.
struct Occurrences {
    std::vector<uint32_t> entries, counts;
};

// Brute force: the pages where the term stands inside one segment of the
// kind, and how often. fold maps a character to what it is compared as.
template <typename Fold>
Occurrences Scan(const CollectionContent& content, const std::u32string& term, int kind, Fold fold) {
    Occurrences out;
    for (uint32_t e = 0; e < content.pages.size(); ++e) {
        const CollectionPage& page = content.pages[e];
        // The remainder takes the sign of the dividend, so this skips negative odd page numbers
        // only: -3 gives -1, while -2 gives 0 and 3 gives 1.
        if (page.pageNumber % 2 == -1) continue;
        uint32_t count = 0;
        for (const PageSegment& s : page.segments) {
            // The whole index matches neither condition and so takes in every segment.
            if ((kind == kIndexDesc && s.type != SegmentType::kAnnotation) ||
                (kind == kIndexContent && s.type != SegmentType::kMain))
                continue;
            std::u32string text = CodePoints(s.text);
            // Adding on the left avoids an unsigned wrap when the text is shorter than the term.
            // The start moves by one, so overlapping hits count: 关关 stands twice in 关关关.
            for (size_t at = 0; at + term.size() <= text.size(); ++at) {
                size_t k = 0;
                while (k < term.size() && fold(text[at + k]) == fold(term[k])) ++k;
                count += k == term.size();
            }
        }
        if (count) out.entries.push_back(e), out.counts.push_back(count);
    }
    return out;
}

TEST_F(FixtureReadBack, IndexFindsExactlyWhatAScanOfThePagesFinds) {
    const CollectionContent& content = *s_content;
    // A character's fold: its first variant group, or itself; characters
    // without a slot match nothing.
    std::map<char32_t, int64_t> group;
    // try_emplace keeps the first group of a character listed in several. Keys are negative, -1
    // for group 0 and -5 for group 4, so they never equal a code point.
    for (size_t g = 0; g < content.variantGroups.size(); ++g)
        for (uint32_t cp : content.variantGroups[g]) group.try_emplace(char32_t(cp), -int64_t(g) - 1);
    // Characters without a slot go to -1000000 and below, apart from both the code points and the
    // group keys, so one can equal nothing but itself.
    auto plain = [](char32_t c) { return CharToSlot(c) < 0 ? -1000000 - int64_t(c) : int64_t(c); };
    // The slot test keeps a character that has no slot from matching through its variant group.
    auto folded = [&](char32_t c) {
        auto it = group.find(c);
        return it != group.end() && CharToSlot(c) >= 0 ? it->second : plain(c);
    };
    // Terms: runs of 1 to 4 indexed characters taken from random pages, plus fixed ones.
    std::mt19937 random(11);
    // Seven fixed terms, among them a repeated character and characters beyond the 16-bit range;
    // random ones fill the list up to 60. The fixed seed draws the same terms on each run over the
    // same source.
    std::vector<std::u32string> terms = {U"之", U"明月", U"关关", U"關關雎鳩", U"𠀋", U"𪚥者", U"之乎者也"};
    while (terms.size() < 60) {
        const CollectionPage& page = content.pages[random() % content.pages.size()];
        // Empty pages and empty texts are passed over, as the remainder by their size would divide
        // by zero.
        if (page.segments.empty()) continue;
        std::u32string text = CodePoints(page.segments[random() % page.segments.size()].text);
        if (text.empty()) continue;
        // substr clips at the end of the text, so a length of 4 drawn at the last character gives
        // a term of 1.
        size_t at = random() % text.size(), length = 1 + random() % 4;
        std::u32string term = text.substr(at, length);
        if (std::all_of(term.begin(), term.end(), [](char32_t c) { return CharToSlot(c) >= 0; }))
            terms.push_back(term);
    }
    for (int kind : {kIndexWhole, kIndexDesc, kIndexContent}) {
        CIndex index;
        ASSERT_EQ(index.Open(kFixture, "Index", kind), 1);
        for (const std::u32string& term : terms) {
            std::u16string term16;
            for (char32_t c : term) AppendUtf16(term16, c);
            for (bool variants : {false, true}) {
                Occurrences found;
                index.MatchTerm(term16, variants, found.entries, found.counts);
                // The choice is made between two calls because the lambdas have different types,
                // and one of them captures, so a conditional could not pick the fold itself.
                Occurrences expected =
                    variants ? Scan(content, term, kind, folded) : Scan(content, term, kind, plain);
                std::string shown;
                Utf16ToUtf8(term16, shown, true);
                EXPECT_EQ(found.entries, expected.entries)
                    << shown << " kind " << kind << " variants " << variants;
                EXPECT_EQ(found.counts, expected.counts)
                    << shown << " kind " << kind << " variants " << variants;
                // The page view marks each hit where the index found it (terms
                // whose occurrences cannot overlap: all characters distinct).
                if (variants || std::set<char32_t>(term.begin(), term.end()).size() != term.size()) continue;
                // RenderPage numbers its targets in its own way, so the index kind is translated
                // and not passed on.
                const int target = kind == kIndexWhole ? 0 : kind == kIndexContent ? 1 : 2;
                // Five pages per term at most are rendered. The counts they are held to have just
                // been compared with the scan.
                for (size_t k = 0; k < found.entries.size() && k < 5; ++k) {
                    std::string html;
                    EXPECT_EQ(index.RenderPage(found.entries[k], html, term16, target, false),
                              int(found.counts[k]))
                        << shown << " entry " << found.entries[k] << " kind " << kind;
                }
            }
        }
    }
}

TEST_F(FixtureReadBack, FactsTheOtherTestsRelyOn) {
    CIndex index;
    ASSERT_EQ(index.Open(kFixture, "Index", kIndexWhole), 1);
    std::vector<uint32_t> entries, counts;
    // The same two vectors serve all the queries below; the exact comparison with {1111} further
    // down relies on MatchTerm replacing their old contents.
    index.MatchTerm(u"之", false, entries, counts);
    EXPECT_EQ(entries.size(), 531u);
    EXPECT_EQ(
        std::count_if(entries.begin(), entries.end(), [](uint32_t e) { return e >= 305 && e < 305 + 519; }),
        272);
    index.MatchTerm(u"明月", false, entries, counts);
    auto at = std::find(entries.begin(), entries.end(), 1110u);
    // Fatal on purpose: the next line turns the iterator into an index into counts, which would be
    // out of range for an entry that was not found.
    ASSERT_NE(at, entries.end());
    EXPECT_EQ(counts[at - entries.begin()], 3u);
    std::string html;
    EXPECT_EQ(index.RenderPage(1110, html, u"明月", 0, false), 3);  // the hits are marked where they are
    index.MatchTerm(u"\U0002000B", false, entries, counts);
    EXPECT_EQ(entries, (std::vector<uint32_t>{1111}));
    index.MatchTerm(u"关关雎鸠", true, entries, counts);
    EXPECT_TRUE(std::find(entries.begin(), entries.end(), 1112u) != entries.end());
    EXPECT_EQ(counts[std::find(entries.begin(), entries.end(), 1112u) - entries.begin()], 2u);
}

}  // namespace
