// Every page a search lists shows a mark: collections written by the builder,
// random terms with "*" and "?", the real index and the real renderer.
#include <gtest/gtest.h>

#include <random>

#include "builtcollection.h"
#include "text/codeconverter.h"
#include "search/index.h"

namespace {

// What page texts are made of: the characters the terms use, filler, and what
// stands between characters in real texts (punctuation, line ends, blanks,
// ASCII, markup characters, two- and four-byte characters, a gaiji).
const std::vector<std::string> kPieces = {"甲", "乙", "丙",   "呷", "丁", "丁",         "丁",
                                          "丁", "，", "。\n", "\n", " ",  "  ",         "(",
                                          "ab", "&",  "<x>",  "·",  "😀",  "\x01KR1\x02"};
const std::vector<std::u16string> kTokens = {u"甲", u"乙", u"丙", u"呷", u"?", u"?", u"*"};

std::string Utf8(std::u16string_view text) {
    std::string out;
    Utf16ToUtf8(text, out, true);
    return out;
}

std::string RandomText(std::mt19937& random) {
    std::string text;
    for (int n = int(random() % 40); n > 0; --n) text += kPieces[random() % kPieces.size()];
    return text;
}

std::u16string RandomTerm(std::mt19937& random) {
    std::u16string term = kTokens[random() % 4];
    for (int n = int(random() % 5); n > 0; --n) term += kTokens[random() % kTokens.size()];
    return term;
}

TEST(Markable, EveryListedPageHoldsAnAnchor) {
    std::mt19937 random(17);
    uint64_t listed = 0;
    for (int round = 0; round < 20; ++round) {
        CollectionContent content;
        for (int e = int(random() % 12); e >= 0; --e) {
            std::vector<PageSegment> segments;
            for (int s = int(random() % 5); s >= 0; --s)
                segments.push_back(
                    {random() % 2 ? SegmentType::kAnnotation : SegmentType::kMain, RandomText(random)});
            content.pages.push_back(MakePage(int32_t(random() % 7), "p", segments));
        }
        content.variantGroups = {{U'呷', U'甲'}};
        TempDir dir;
        const std::filesystem::path folder = WriteTo(dir, content);
        CIndex indexes[3];
        const int kinds[3] = {kIndexWhole, kIndexContent, kIndexDesc};  // by target
        for (int target = 0; target < 3; ++target)
            ASSERT_EQ(indexes[target].Open(folder, "Index", kinds[target]), 1);
        for (int t = 0; t < 30; ++t) {
            const std::u16string term = RandomTerm(random);
            for (int target = 0; target < 3; ++target) {
                for (bool variants : {false, true}) {
                    CIndex& index = indexes[target];
                    std::u16string query = term;
                    if (!index.SearchAll(query, variants)) continue;
                    for (uint32_t entry : index.GetResultEntries()) {
                        ++listed;
                        std::string html;
                        EXPECT_GT(index.RenderPage(entry, html, term, target, variants), 0)
                            << "round " << round << " term " << Utf8(term) << " target " << target
                            << " variants " << variants << " entry " << entry << "\n"
                            << html;
                    }
                }
            }
        }
    }
    EXPECT_GT(listed, 2000u);  // the terms do find pages
}

// "*" reaches across line ends and blanks, as the page view marks it, but not
// from the main text into an annotation or from one annotation to the next.
TEST(Markable, StarReachesAcrossLinesButNotAcrossSegments) {
    TempDir dir;
    CIndex index;
    ASSERT_EQ(
        index.Open(
            WriteTo(dir, PagesOf({{{SegmentType::kMain, "春眠\n不覺 曉(秋)"}},
                                  {{SegmentType::kMain, "春眠"}, {SegmentType::kAnnotation, "秋"}},
                                  {{SegmentType::kAnnotation, "春"}, {SegmentType::kAnnotation, "秋"}}})),
            "Index", kIndexWhole),
        1);
    std::u16string query = u"春*秋";
    ASSERT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(index.GetResultEntries(), std::vector<uint32_t>{0});
    query = u"覺?曉";  // a blank is one "?", as before
    ASSERT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(index.GetResultEntries(), std::vector<uint32_t>{0});
    query = u"眠?不";  // and so is a line end
    ASSERT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(index.GetResultEntries(), std::vector<uint32_t>{0});
    std::string html;
    EXPECT_EQ(index.RenderPage(0, html, u"眠?不", 0, false), 3);
}

// The one place left: a "?" standing on an indexed supplementary character is
// found (plain words over it must be), but the page view's "?" is three bytes.
TEST(Markable, AQuestionMarkOnAnIndexedSupplementaryCharacterIsNotMarked) {
    TempDir dir;
    CIndex index;
    ASSERT_EQ(index.Open(WriteTo(dir, TextPages({"甲𠀋乙"})), "Index", kIndexWhole), 1);
    std::u16string query = u"甲?乙";
    ASSERT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(index.GetResultEntries(), std::vector<uint32_t>{0});
    std::string html;
    EXPECT_EQ(index.RenderPage(0, html, u"甲?乙", 0, false), 0);
    query = u"甲𠀋乙";
    ASSERT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(index.GetResultEntries(), std::vector<uint32_t>{0});
}

}  // namespace
