// Term lookup on collections written by the builder: wildcards, gaps, variants.
#include <gtest/gtest.h>

#include "builtcollection.h"
#include "search/index.h"

namespace {

using Hits = std::vector<std::pair<uint32_t, uint32_t>>;

Hits Match(const CIndex& index, std::u16string_view term, bool variants = false) {
    std::vector<uint32_t> entries, counts;
    index.MatchTerm(term, variants, entries, counts);
    Hits hits;
    for (size_t i = 0; i < entries.size(); ++i) hits.emplace_back(entries[i], counts[i]);
    return hits;
}

class TermLookupOnPages : public ::testing::Test {
protected:
    void Build(const CollectionContent& content, int kind = kIndexWhole) {
        ASSERT_EQ(index.Open(WriteTo(dir, content), "Index", kind), 1);
    }
    TempDir dir;
    CIndex index;
};

TEST_F(TermLookupOnPages, StarGapIsAtMost300Characters) {
    Build(TextPages({
        "甲" + Repeat("丁", 300) + "乙",  // 300 between: a hit
        "甲" + Repeat("丁", 301) + "乙",  // 301: none
        "乙甲",                           // wrong order
        "甲甲乙",                         // two occurrences of 甲 reach 乙
        "甲乙",                           // nothing between
        "甲" + Repeat("，", 300) + "乙",  // unindexed characters take positions too
        "甲" + Repeat("，", 301) + "乙",
        "甲" + Repeat("x", 900) + "乙",  // ASCII: one position per three bytes, as "?" in the page view
        "甲" + Repeat("x", 903) + "乙",
    }));
    const Hits expected = {{0, 1}, {3, 2}, {4, 1}, {5, 1}, {7, 1}};
    for (const char16_t* term : {u"甲*乙", u"**甲***乙*", u"甲*乙*", u"*甲*乙"}) {
        EXPECT_EQ(Match(index, term), expected) << "term " << std::u16string_view(term).size();
    }
}

TEST_F(TermLookupOnPages, LiteralsAndQuestionMarks) {
    Build(TextPages({"甲乙丙甲乙", "甲丁乙", "乙丙", "甲x丙", "甲？丙"}));
    EXPECT_EQ(Match(index, u"甲"), (Hits{{0, 2}, {1, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(Match(index, u"甲乙"), (Hits{{0, 2}}));
    EXPECT_EQ(Match(index, u"?甲乙"), (Hits{{0, 2}}));  // a "?" at either end only shifts
    EXPECT_EQ(Match(index, u"甲乙?"), (Hits{{0, 2}}));
    EXPECT_EQ(Match(index, u"甲?乙"), (Hits{{1, 1}}));
    EXPECT_EQ(Match(index, u"甲？乙"), (Hits{{1, 1}}));  // the full-width "?" too
    EXPECT_EQ(Match(index, u"甲?丙"), (Hits{{0, 1}, {4, 1}}));
    EXPECT_EQ(Match(index, u"甲???丙"), (Hits{{3, 1}}));  // "x" is padded to nine bytes in the page
    EXPECT_EQ(Match(index, u"甲a乙"), (Hits{{0, 2}}));    // no slot: dropped, not a mismatch
    EXPECT_EQ(Match(index, u"甲\u3000乙"), (Hits{{0, 2}}));
    EXPECT_EQ(Match(index, u"甲＊乙"), (Hits{}));  // the full-width star is a character
    EXPECT_EQ(Match(index, u"丙甲乙丁"), (Hits{}));
    EXPECT_EQ(Match(index, u"???"), (Hits{}));
    EXPECT_EQ(Match(index, u"ab"), (Hits{}));
}

TEST_F(TermLookupOnPages, VariantsFoldToTheirClass) {
    // 呷 and 甲 form one group.
    Build(TextPages({"甲乙", "呷乙", "乙呷", "甲丁"}, {{0x5477, 0x7532}}));
    EXPECT_EQ(Match(index, u"甲乙"), (Hits{{0, 1}}));
    EXPECT_EQ(Match(index, u"甲乙", true), (Hits{{0, 1}, {1, 1}}));
    EXPECT_EQ(Match(index, u"呷乙", true), (Hits{{0, 1}, {1, 1}}));
    EXPECT_EQ(Match(index, u"呷", true), (Hits{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(TermLookupOnPages, SegmentsOfQuestionMarksOnlyKeepTheirPositions) {
    // Between 甲 and 乙 stand 0, 1, 2, 302 and 303 characters.
    Build(TextPages(
        {"甲乙", "甲丁乙", "甲丁丁乙", "甲" + Repeat("丁", 302) + "乙", "甲" + Repeat("丁", 303) + "乙"}));
    EXPECT_EQ(Match(index, u"甲*??*乙"), (Hits{{2, 1}, {3, 1}}));
    EXPECT_EQ(Match(index, u"?*甲乙"), (Hits{{0, 1}}));
    EXPECT_EQ(Match(index, u"甲乙*?"), (Hits{{0, 1}}));
}

TEST_F(TermLookupOnPages, LaterSegmentsChainThroughAnyOccurrence) {
    // 甲 at 0, 乙 at 10 and 200, 丙 at 400: only the second 乙 reaches 丙.
    std::string text = "甲" + Repeat("丁", 9) + "乙" + Repeat("丁", 189) + "乙" + Repeat("丁", 199) + "丙";
    // Two 甲 at 0 and 1; 乙 at 290 and 600; 丙 at 650; 甲 at 700 with nothing after it.
    std::string second = "甲甲" + Repeat("丁", 288) + "乙" + Repeat("丁", 309) + "乙" + Repeat("丁", 49) +
                         "丙" + Repeat("丁", 49) + "甲";
    // 甲 at 0, 乙 at 300, 丙 at 600, 丁 only as filler, 呷 at 900.
    std::string third = "甲" + Repeat("x", 299) + "乙" + Repeat("x", 299) + "丙" + Repeat("x", 299) + "呷";
    Build(TextPages({text, second, third}));
    EXPECT_EQ(Match(index, u"甲*乙*丙"), (Hits{{0, 1}, {2, 1}}));
    EXPECT_EQ(Match(index, u"甲*乙*丙*呷"), (Hits{{2, 1}}));
    EXPECT_EQ(Match(index, u"甲*乙"), (Hits{{0, 1}, {1, 2}, {2, 1}}));
    EXPECT_EQ(Match(index, u"乙*丙"), (Hits{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(Match(index, u"甲*丁*乙*丙"), (Hits{{0, 1}, {1, 2}}));
}

TEST_F(TermLookupOnPages, KindsIndexTheirSegments) {
    CollectionContent content = PagesOf({{{SegmentType::kMain, "甲乙"}, {SegmentType::kAnnotation, "乙丙"}}});
    std::filesystem::path folder = WriteTo(dir, content);
    struct Case {
        int kind;
        Hits b, ab, bb;
    } cases[] = {
        {kIndexWhole, {{0, 2}}, {{0, 1}}, {}},  // a segment boundary separates the two 乙
        {kIndexContent, {{0, 1}}, {{0, 1}}, {}},
        {kIndexDesc, {{0, 1}}, {}, {}},
    };
    for (const Case& c : cases) {
        CIndex byKind;
        ASSERT_EQ(byKind.Open(folder, "Index", c.kind), 1);
        EXPECT_EQ(Match(byKind, u"乙"), c.b) << c.kind;
        EXPECT_EQ(Match(byKind, u"甲乙"), c.ab) << c.kind;
        EXPECT_EQ(Match(byKind, u"乙乙"), c.bb) << c.kind;
    }
}

}  // namespace
