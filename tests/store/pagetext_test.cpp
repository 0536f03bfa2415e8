/*
 * Checks that CPageText turns a rendered page into plain characters with their hits, marks and
 * anchors. A small page is built in memory and rendered with keywords and a target, and the
 * outcome is flattened into short strings that a table can hold. One test goes through a store on
 * disk and compares direct rendering with reading back the document that the store wrote. The last
 * test hands documents straight to ReadDocument to look at the title. Positions count characters,
 * not bytes, and the end of a range is exclusive.
 */
#include "store/pagetext.h"

#include <gtest/gtest.h>

#include "store/filelist.h"
#include "store/renderer.h"
#include "storefixture.h"

namespace {

// This tag separates annotation from main text: for 甲, a noted 甲 and 乙, kTargetMain finds position
// 0 and kTargetNotes position 1.
const std::string kNoteOpen = "<font size=-1 color=\"#993366\">";

std::string Note(const std::string& text) {
    return kNoteOpen + text + "</font>";
}

// A stored page in the builder's own frame.
std::string StoredPage(const std::string& title, const std::string& first, const std::string& second) {
    // The first cell is searched on even pages and the second on odd ones. Both reach the text,
    // joined by one space.
    return "<html><head><title>" + title + "</title></head><body><table><tr><TD class=side>" + first +
           "</TD>\n<TD class=text>" + second + "</TD></tr></table></body></html>";
}

// "begin-end@anchor" per hit, in order.
std::string HitsOf(const CPageText& text) {
    std::string out;
    for (const PageHit& hit : text.Hits()) {
        if (!out.empty()) out += ' ';
        // The anchor is the number of the hit's first anchor, so a hit that takes several makes
        // the next number jump.
        out += std::to_string(hit.begin) + "-" + std::to_string(hit.end) + "@" + std::to_string(hit.anchor);
    }
    return out;
}

// "^" for a marked character, "." for any other.
std::string MarksOf(const CPageText& text) {
    std::string out;
    for (size_t i = 0; i < text.CharCount(); ++i) out += text.IsMarked(i) ? '^' : '.';
    return out;
}

struct PageCase {
    const char* label;
    std::string title, first, second;
    // A negative odd number searches the title, which is no part of the text and so gives no hits.
    int32_t page;
    std::u16string keywords;
    int target;
    std::string text, hits, marks;
};

// Keeps the test names that ctest lists short.
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.label;
}

// A star hit takes one anchor for each side of the star, so 甲*乙 twice in a row starts at anchors 0
// and 2. In the tag case anchor 0 lands inside the alt value, where its own bracket ends the tag
// early: the rest of the tag turns into text, and the first 甲 is marked but not listed as a hit.
const PageCase kCases[] = {
    {"two hits", "t", "", "乙甲乙丙甲乙", 1, u"甲乙", kTargetWhole, "乙甲乙丙甲乙", "1-3@0 4-6@1", ".^^.^^"},
    {"question gap is part of the hit", "t", "", "甲乙丙丁", 1, u"甲?丙", kTargetWhole, "甲乙丙丁", "0-3@0",
     "^^^."},
    {"star gap is part of the hit but unmarked", "t", "", "甲乙丙丁", 1, u"甲*丁", kTargetWhole, "甲乙丙丁",
     "0-4@0", "^..^"},
    {"star hits side by side", "t", "", "甲乙甲乙", 1, u"甲*乙", kTargetWhole, "甲乙甲乙", "0-2@0 2-4@2",
     "^^^^"},
    {"star stops at a paragraph", "t", "", "甲<p>乙", 1, u"甲*乙", kTargetWhole, "甲 乙", "", "..."},
    {"hits in text order, anchors in pass order", "t", "", "甲乙", 1, u"乙 甲", kTargetWhole, "甲乙",
     "0-1@1 1-2@0", "^^"},
    {"a later keyword inside an earlier hit", "t", "", "明月光", 1, u"明月 月", kTargetWhole, "明月光",
     "0-2@0 1-2@1", "^^."},
    {"main text only", "t", "", "甲" + Note("甲") + "乙", 1, u"甲", kTargetMain, "甲甲乙", "0-1@0", "^.."},
    {"annotations only", "t", "", "甲" + Note("甲") + "乙", 1, u"甲", kTargetNotes, "甲甲乙", "1-2@0", ".^."},
    {"breaks and entities", "t", "", "<h4>學而</h4><p>子曰&lt;仁&gt; &amp;  義<br>\n甲", 1, u"甲",
     kTargetWhole, "學而 子曰<仁> & 義 甲", "13-14@0", ".............^"},
    {"white space trimmed and collapsed", "t", "", "  \n甲 \t 乙  ", 1, u"乙", kTargetWhole, "甲 乙", "2-3@0",
     "..^"},
    {"the title is not shown", "甲", "乙甲", "", 2, u"甲", kTargetWhole, "乙甲", "1-2@0", ".^"},
    {"both cells, hits in the even page's", "t", "甲乙", "丙甲", 2, u"甲", kTargetWhole, "甲乙 丙甲", "0-1@0",
     "^...."},
    {"a negative odd page marks only its title", "甲", "甲", "", -3, u"甲", kTargetWhole, "甲", "", "."},
    {"a keyword inside a tag is no hit", "t", "<img alt=\"甲\">甲", "", 2, u"甲", kTargetWhole, "甲\">甲",
     "3-4@1", "^..^"},
    {"plane 2 characters count once", "t", "\xF0\xA0\x80\x8B甲\xF0\xA1\xA8\xB8", "", 2, u"甲", kTargetWhole,
     "\xF0\xA0\x80\x8B甲\xF0\xA1\xA8\xB8", "1-2@0", ".^."},
    {"no keywords", "t", "甲", "", 2, u"", kTargetWhole, "", "", ""},
    {"a style element and comments are no text", "t", "<style>td+td{white-space:pre-line}</style>",
     "甲<!---->乙   丙 \n   丁", 1, u"丁", kTargetWhole, "甲乙 丙 丁", "5-6@0", ".....^"},
};

class PageTextCase : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageTextCase, TextHitsAndMarks) {
    const PageCase& c = GetParam();
    CPageText text;
    // Without keywords nothing is rendered, so the expected text is empty although the page has
    // some.
    text.Render(StoredPage(c.title, c.first, c.second), c.page, RenderKeywords(c.keywords), c.target);
    EXPECT_EQ(text.Text(), c.text);
    EXPECT_EQ(HitsOf(text), c.hits);
    EXPECT_EQ(MarksOf(text), c.marks);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "two hits" becomes
// two_hits. Labels must still differ after the replacement.
INSTANTIATE_TEST_SUITE_P(Pages, PageTextCase, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(PageText, AnchorsOfAQuestionHit) {
    // Three anchors: before 甲, inside the gap, before 丙.
    CPageText text;
    // The hit covers positions 1 to 3, and the question mark has an anchor of its own at 2.
    text.Render(StoredPage("t", "", "乙甲乙丙"), 1, RenderKeywords(u"甲?丙"), kTargetWhole);
    EXPECT_EQ(text.AnchorCount(), 3);
    EXPECT_EQ(text.AnchorPosition(0), 1);
    EXPECT_EQ(text.AnchorPosition(1), 2);
    EXPECT_EQ(text.AnchorPosition(2), 3);
    // An anchor number outside 0 to 2 gives -1.
    EXPECT_EQ(text.AnchorPosition(3), -1);
    EXPECT_EQ(text.AnchorPosition(-1), -1);
    EXPECT_EQ(text.Chars(1, 4), "甲乙丙");
    // An end past the text is cut to its length, and a start behind the end gives an empty string.
    EXPECT_EQ(text.Chars(3, 99), "丙");
    EXPECT_EQ(text.Chars(4, 2), "");
}

TEST(PageText, ReadsWhatRenderPageWrites) {
    TempDir dir;
    StoreBuilder builder;
    // Page 13 is odd, so the second cell is searched and "side" stays unmarked.
    builder.Add("D:\\a\\b\\0013.htm", StoredPage("學而", "side", "子曰：學而時習之" + Note("子，男子")));
    builder.Write(dir.path());
    CFileList store;
    ASSERT_TRUE(store.Open(dir.path(), "Index"));

    CPageText text;
    ASSERT_TRUE(text.Render(store, 0, RenderKeywords(u"子 學"), kTargetWhole));
    std::string html;
    const int32_t anchors = store.RenderPage(0, html, u"子 學", kTargetWhole);
    CPageText fromDocument;
    // The anchor count comes from RenderPage and has to belong to the same html.
    fromDocument.ReadDocument(html, anchors);
    EXPECT_EQ(text.Text(), "side 子曰：學而時習之子，男子");
    EXPECT_EQ(text.Text(), fromDocument.Text());
    EXPECT_EQ(text.AnchorCount(), anchors);
    // 子 runs first and takes anchors 0 to 2, the annotation included, so 學 at position 8 gets 3.
    EXPECT_EQ(HitsOf(text), "5-6@0 8-9@3 13-14@1 16-17@2");

    // The store has one page, so entry 1 fails, and the failure also clears what the previous call
    // left.
    EXPECT_FALSE(text.Render(store, 1, RenderKeywords(u"子"), kTargetWhole));
    EXPECT_EQ(text.Text(), "");
    EXPECT_TRUE(text.Hits().empty());
}

}  // namespace

namespace {

// The title is kept apart from the text, where a printed page label stands at its end.
TEST(PageText, KeepsTheTitleApartFromTheText) {
    // Outer white space is trimmed from the title, tag case does not matter, and 甲 ahead of the
    // stray closing tag reaches neither title nor text.
    struct Case {
        std::string html, title, text;
    } cases[] = {
        {StoredPage(" 孟子 卷1 1a (SBCK) ", "", "王曰"), "孟子 卷1 1a (SBCK)", "王曰"},
        {"<html><TD>甲</TD><TD>乙</TD></html>", "", "甲 乙"},
        {"甲</title><TD>乙</TD>", "", "乙"},  // a closing tag alone opens no title
        {"<TITLE>上</TITLE><TD>下</TD>", "上", "下"},
    };
    for (const Case& c : cases) {
        CPageText text;
        text.ReadDocument(c.html, 0);
        EXPECT_EQ(text.Title(), c.title) << c.html;
        EXPECT_EQ(text.Text(), c.text) << c.html;
    }
}

}  // namespace
