// Result pages through the index: the variant forms of the keywords are marked too.
#include <gtest/gtest.h>

#include "builtcollection.h"
#include "search/index.h"

namespace {

TEST(IndexRenderPage, VariantFormsAreMarkedWhenAsked) {
    TempDir dir;
    // 呷 and 甲 form one group; 乙 stands alone.
    CIndex index;
    ASSERT_EQ(index.Open(WriteTo(dir, TextPages({"甲乙呷乙丙"}, {{0x5477, 0x7532}})), "Index", kIndexWhole),
              1);
    struct Case {
        std::u16string keywords;
        bool variants;
        int anchors;
    } cases[] = {
        {u"甲乙", false, 1}, {u"甲乙", true, 2}, {u"甲\u3000乙", true, 4},
        {u"乙 乙", true, 2}, {u"  ", true, 0},   {u"丁", true, 0},
    };
    for (const Case& c : cases) {
        std::string html;
        EXPECT_EQ(index.RenderPage(0, html, c.keywords, 0, c.variants), c.anchors)
            << c.keywords.size() << " " << c.variants;
    }
    std::string plain, expanded;
    index.RenderPage(0, plain, u"呷乙 甲乙", 0, false);
    index.RenderPage(0, expanded, u"甲乙", 0, true);
    EXPECT_EQ(expanded, plain);  // forms in group order: 呷乙, then 甲乙
}

// Keywords a search refuses mark nothing: the page comes as stored, so that a
// word such as "br" never marks inside the page's tags.
TEST(IndexRenderPage, RefusedKeywordsShowThePageAsStored) {
    TempDir dir;
    CIndex index;
    ASSERT_EQ(index.Open(WriteTo(dir, TextPages({"甲乙<br>丙"})), "Index", kIndexWhole), 1);
    std::string stored;
    ASSERT_TRUE(index.ReadEntry(0, stored));
    for (const std::u16string keywords : {u"br", u"甲b", u"  ", u"\u3000", u"", u"甲,乙"}) {
        for (bool variants : {false, true}) {
            std::string html = "left over";
            EXPECT_EQ(index.RenderPage(0, html, keywords, 0, variants), 0);
            EXPECT_EQ(html, stored);
        }
    }
}

}  // namespace
