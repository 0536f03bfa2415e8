/*
 * Checks the html that a page store renders for an entry, byte for byte. Each test adds pages to a
 * StoreBuilder, writes and opens the store, then renders an entry with keywords and a target and
 * compares the result with a document put together from the same pieces. The stored frame is
 * replaced by a fixed one, and the title and the two cells are carried over, with marks in the one
 * part that the page number selects. Keywords run one after another, so anchors are numbered by
 * keyword first and by place second. The last test uses pseudo-random bytes as pages and looks
 * just at the outer frame.
 */
#include "store/renderer.h"

#include <gtest/gtest.h>

#include "store/filelist.h"
#include "storefixture.h"

namespace {

// The frame is spelled out again here, tabs and odd nesting included, so that a change to the
// renderer's constants shows up as a failure.
const std::string kHead =
    "<html><head>\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><title>";
const std::string kAfterTitle =
    "</title></head><div align=\"center\"><center><BODY>\t\t<TABLE border=1 cellPadding=0 cellSpacing=1 "
    "class=wd_gray height=477 width=635 bordercolor=\"#FFCC66\">\t\t<tr>  <TD height=477 width=80 "
    "vAlign=top align=\"center\" background=\"../Back.gif\">";
const std::string kBetween = "</TD>\t\t<TD height=477 width=450 vAlign=top align=\"center\">";
const std::string kTail = "</TD> \t\t</tr></table></div></div>\t\t</center></BODY></html>";
const std::string kNoteOpen = "<font size=-1 color=\"#993366\">";
const std::string kNoteClose = "</font>";
const std::string kOpen = "<b style='color:red;background:#D9D9D9;'>";

// An anchor stands before the marked bytes, not inside them. The digits are four places wide and
// count from 0000 within one rendering.
std::string Hit(const char* digits, const std::string& bytes) {
    return std::string("<a name=\"") + digits + "\"></a>" + kOpen + bytes + "</b>";
}
std::string Note(const std::string& text) {
    return kNoteOpen + text + kNoteClose;
}
// The expected output: these five joins are the whole document, so a stray byte anywhere fails the
// comparison.
std::string Document(const std::string& title, const std::string& first, const std::string& second) {
    return kHead + title + kAfterTitle + first + kBetween + second + kTail;
}
// A stored page in the builder's own frame, which the renderer replaces.
std::string StoredPage(const std::string& title, const std::string& first, const std::string& second) {
    // This frame differs from the rendered one on purpose: a doctype, a style sheet link and other
    // attributes must all vanish from the output.
    return "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n<link rel=\"stylesheet\" href=\"../book.css\"></head>\n<body><table class=wd_gray "
           "width=640><tr><TD class=side background=\"../Back.gif\">" +
           first + "</TD>\n<TD class=text>" + second + "</TD></tr></table></body></html>\n";
}

TEST(StoreRenderer, TemplatePieces) {
    // The lengths catch a changed constant even if the copy above was edited along with it.
    EXPECT_EQ(kPageHead.size(), 88u);
    EXPECT_EQ(kPageAfterTitle.size(), 235u);
    EXPECT_EQ(kPageBetweenCells.size(), 58u);
    EXPECT_EQ(kPageTail.size(), 58u);
    EXPECT_EQ(kPageHead, kHead);
    EXPECT_EQ(kPageAfterTitle, kAfterTitle);
    EXPECT_EQ(kPageBetweenCells, kBetween);
    EXPECT_EQ(kPageTail, kTail);
}

// One store per test with the pages it needs.
class StoreRendererTest : public ::testing::Test {
protected:
    // Returns the entry number, which is the position in the order of adding. Pages have to be
    // added before OpenStore, which writes what the builder holds at that moment.
    uint32_t AddPage(const std::string& name, const std::string& page) {
        builder.Add(name, page);
        return uint32_t(builder.records.size() - 1);
    }
    void OpenStore() {
        builder.Write(dir.path());
        // ASSERT needs a function without a result, and on failure it leaves this helper but not
        // the calling test.
        ASSERT_TRUE(store.Open(dir.path(), "Index"));
    }
    int32_t Render(uint32_t entry, std::u16string_view keywords, int target, std::string& html) {
        return store.RenderPage(entry, html, keywords, target);
    }

    // Members are destroyed in reverse order, so the store goes before the builder and the folder.
    TempDir dir;
    StoreBuilder builder;
    CFileList store;
};

// 論語選 學而: main text with <h4>, <p> and two annotations.
const std::string kTitle = "論語選 學而 13";
const std::string kSide = "學而<br>第十三葉";
const std::string kMain1 = "<h4>學而篇</h4><p>子曰：學而時習之，";
const std::string kNote1 = "子，男子之通稱。習，鳥數飛也。";
const std::string kMain2 = "有朋自遠方來，";
const std::string kNote2 = "慍，含怒意。君子，成德之名。";
const std::string BuYi = "不亦";
const std::string Zi = "子";

// 不亦 stands three times in the main text and never in the notes. 子 stands twice in the main text,
// twice in the first note and once in the second.
std::string Lunyu() {
    return "<h4>學而篇</h4><p>子曰：學而時習之，不亦說乎？" + Note(kNote1) +
           "有朋自遠方來，不亦樂乎？<p>人不知而不慍，不亦君子乎？" + Note(kNote2);
}

struct WholeDocumentCase {
    const char* label;
    int target;
    std::string second;
    // The number of anchors that rendering returns, 不亦 and 子 together.
    int32_t anchors;
};

class StoreRendererDocument : public StoreRendererTest,
                              public ::testing::WithParamInterface<WholeDocumentCase> {};

TEST_P(StoreRendererDocument, RendersTheWholeDocument) {
    const WholeDocumentCase& c = GetParam();
    // The file name gives page 13, an odd number, so the second cell is marked and the side cell
    // passes unchanged.
    const uint32_t entry = AddPage("D:\\lunyu\\xue\\0013.htm", StoredPage(kTitle, kSide, Lunyu()));
    OpenStore();
    // The old contents must be replaced, not added to.
    std::string html = "previous contents";
    EXPECT_EQ(Render(entry, u"不亦 子", c.target, html), c.anchors);
    EXPECT_EQ(html, Document(kTitle, kSide, c.second));
}

// For the whole text, 不亦 takes 0000 to 0002 and 子 takes 0003 to 0007, in reading order through
// text and notes alike. With the main text alone 子 ends at 0004, because hits in notes use no
// numbers. With the notes alone 不亦 finds nothing, so 子 starts at 0000.
INSTANTIATE_TEST_SUITE_P(
    Targets, StoreRendererDocument,
    ::testing::Values(
        WholeDocumentCase{
            "whole", kTargetWhole,
            "<h4>學而篇</h4><p>" + Hit("0003", Zi) + "曰：學而時習之，" + Hit("0000", BuYi) + "說乎？" +
                Note(Hit("0004", Zi) + "，男" + Hit("0005", Zi) + "之通稱。習，鳥數飛也。") + kMain2 +
                Hit("0001", BuYi) + "樂乎？<p>人不知而不慍，" + Hit("0002", BuYi) + "君" + Hit("0006", Zi) +
                "乎？" + Note("慍，含怒意。君" + Hit("0007", Zi) + "，成德之名。"),
            8},
        WholeDocumentCase{"main", kTargetMain,
                          "<h4>學而篇</h4><p>" + Hit("0003", Zi) + "曰：學而時習之，" + Hit("0000", BuYi) +
                              "說乎？" + Note(kNote1) + kMain2 + Hit("0001", BuYi) +
                              "樂乎？<p>人不知而不慍，" + Hit("0002", BuYi) + "君" + Hit("0004", Zi) +
                              "乎？" + Note(kNote2),
                          5},
        WholeDocumentCase{"notes", kTargetNotes,
                          "<h4>學而篇</h4><p>子曰：學而時習之，不亦說乎？" +
                              Note(Hit("0000", Zi) + "，男" + Hit("0001", Zi) + "之通稱。習，鳥數飛也。") +
                              "有朋自遠方來，不亦樂乎？<p>人不知而不慍，不亦君子乎？" +
                              Note("慍，含怒意。君" + Hit("0002", Zi) + "，成德之名。"),
                          3}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreRendererTest, WildcardsAcrossParagraphs) {
    // "子*乎" stops at <p>; "知?不" needs exactly one character between.
    const uint32_t entry = AddPage("D:\\lunyu\\xue\\0013.htm", StoredPage(kTitle, kSide, Lunyu()));
    OpenStore();
    std::string html;
    // 子*乎 matches twice with two anchors each, the second time with an empty gap, and 知?不 once
    // with three, which makes 7. The text under a star stays unmarked, but the character under a
    // question mark is marked, and there the anchor stands inside the bold tag.
    EXPECT_EQ(Render(entry, u"子*乎　知?不", kTargetMain, html), 7);
    const std::string open = kOpen;
    EXPECT_EQ(html,
              Document(kTitle, kSide,
                       "<h4>學而篇</h4><p>" + Hit("0000", Zi) + "曰：學而時習之，不亦說" + Hit("0001", "乎") +
                           "？" + Note(kNote1) + "有朋自遠方來，不亦樂乎？<p>人不" + Hit("0004", "知") +
                           open + "<a name=\"0005\"></a>而</b>" + Hit("0006", "不") + "慍，不亦君" +
                           Hit("0002", Zi) + Hit("0003", "乎") + "？" + Note(kNote2)));
}

struct PartCase {
    const char* name;
    int part;  // 0 title, 1 first cell, 2 second cell
};

TEST_F(StoreRendererTest, PageParityChoosesThePart) {
    // The number is read from the last part of the name. Names where none can be read, such as p7,
    // are treated like page 0, which is even. Among negative numbers, odd ones choose the title
    // and even ones the first cell.
    const PartCase cases[] = {
        {"v\\0012.htm", 1}, {"v\\13.htm", 2}, {"v\\-3.htm", 0}, {"v\\-4.htm", 1},
        {"v\\0.htm", 1},    {"v\\p7.htm", 1}, {"no-number", 1}, {"v\\65537.htm", 2},
    };
    const std::string page = StoredPage("甲<br>", "<i>甲</i>", "甲" + Note("甲"));
    for (const PartCase& c : cases) AddPage(c.name, page);
    OpenStore();
    // Entries were added in table order, so the loop index serves as entry number as well.
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        std::string parts[3] = {"甲<br>", "<i>甲</i>", "甲" + Note("甲")};
        // The second cell holds 甲 in its text and in a note, the other parts hold it once.
        const int32_t expectedAnchors = cases[i].part == 2 ? 2 : 1;
        if (cases[i].part == 0) parts[0] = Hit("0000", "甲") + "<br>";
        if (cases[i].part == 1) parts[1] = "<i>" + Hit("0000", "甲") + "</i>";
        if (cases[i].part == 2) parts[2] = Hit("0000", "甲") + Note(Hit("0001", "甲"));
        std::string html;
        EXPECT_EQ(Render(i, u"甲", kTargetWhole, html), expectedAnchors) << cases[i].name;
        EXPECT_EQ(html, Document(parts[0], parts[1], parts[2])) << cases[i].name;
    }
}

struct KeywordTextCase {
    const char* label;
    std::u16string keywords;
};

TEST_F(StoreRendererTest, KeywordSplittingAndDuplicates) {
    const uint32_t entry = AddPage("v\\2.htm", StoredPage("t", "甲乙甲丙乙", ""));
    OpenStore();
    std::string reference;
    // 甲 takes 0000 and 0001, then 乙 takes 0002 and 0003. This result is the yardstick for the
    // spellings below, hence the ASSERT.
    ASSERT_EQ(Render(entry, u"甲 乙", kTargetWhole, reference), 4);
    EXPECT_EQ(
        reference,
        Document("t", Hit("0000", "甲") + Hit("0002", "乙") + Hit("0001", "甲") + "丙" + Hit("0003", "乙"),
                 ""));
    // A repeated keyword is run once. A second pass for 甲 would raise the count from 4 to 6 and
    // put marks inside marks.
    const KeywordTextCase cases[] = {
        {"duplicate", u"甲 乙 甲"},
        {"ideographic_space", u"甲\u3000乙"},
        {"leading_trailing_doubled", u"\u3000 甲  \u3000乙 "},
        {"duplicate_after_mixed_separators", u"甲\u3000乙\u3000\u3000甲 乙"},
    };
    for (const KeywordTextCase& c : cases) {
        std::string html;
        EXPECT_EQ(Render(entry, c.keywords, kTargetWhole, html), 4) << c.label;
        EXPECT_EQ(html, reference) << c.label;
    }
}

TEST_F(StoreRendererTest, NothingToRenderLeavesTheOutputAlone) {
    const uint32_t entry = AddPage("v\\2.htm", StoredPage("t", "甲", ""));
    OpenStore();
    // A query of nothing but separators counts as no keywords, and the output string is not
    // touched.
    for (const std::u16string& keywords :
         {std::u16string(), std::u16string(u" "), std::u16string(u"\u3000 \u3000")}) {
        std::string html = "untouched";
        EXPECT_EQ(Render(entry, keywords, kTargetWhole, html), 0);
        EXPECT_EQ(html, "untouched");
    }
    // The targets run from 0 to 2, so these are the nearest values outside the range.
    for (int target : {-1, 3}) {
        std::string html = "untouched";
        EXPECT_EQ(Render(entry, u"甲", target, html), 0);
        EXPECT_EQ(html, "untouched");
    }
}

TEST_F(StoreRendererTest, MainTargetLeavesAnnotationsUnmarked) {
    const uint32_t entry = AddPage("v\\2.htm", StoredPage("t", "甲" + Note("甲") + "甲", ""));
    OpenStore();
    std::string html;
    // The noted 甲 is passed over and uses up no number, so the last one gets 0001.
    EXPECT_EQ(Render(entry, u"甲", kTargetMain, html), 2);
    EXPECT_EQ(html, Document("t", Hit("0000", "甲") + Note("甲") + Hit("0001", "甲"), ""));
    EXPECT_EQ(Render(entry, u"甲", kTargetNotes, html), 1);
    EXPECT_EQ(html, Document("t", "甲" + Note(Hit("0000", "甲")) + "甲", ""));
}

TEST_F(StoreRendererTest, LaterKeywordsSeeEarlierMarks) {
    const uint32_t entry = AddPage("v\\2.htm", StoredPage("t", "甲乙丙", ""));
    OpenStore();
    std::string html;
    // Found again inside the earlier mark.
    EXPECT_EQ(Render(entry, u"甲乙 乙", kTargetWhole, html), 2);
    EXPECT_EQ(html, Document("t", "<a name=\"0000\"></a>" + kOpen + "甲" + Hit("0001", "乙") + "</b>丙", ""));
    // The earlier mark lies between its characters: not found.
    EXPECT_EQ(Render(entry, u"甲乙 乙丙", kTargetWhole, html), 1);
    EXPECT_EQ(html, Document("t", Hit("0000", "甲乙") + "丙", ""));
    // A keyword of markup finds the markup of the earlier pass.
    EXPECT_EQ(Render(entry, u"丙 b", kTargetWhole, html), 4);
    EXPECT_EQ(html, Document("t",
                             "甲乙<a name=\"0000\"></a><" + Hit("0001", "b") + " style='color:red;" +
                                 Hit("0002", "b") + "ackground:#D9D9D9;'>丙</" + Hit("0003", "b") + ">",
                             ""));
}

TEST_F(StoreRendererTest, UnchosenPartsPassThroughAsStored) {
    const std::string title = "<b>題</b> 甲";
    // A nested table in lower case and an extra closing font tag must not end the cell early: its
    // end is the upper-case tag of the frame.
    const std::string first = "甲<table><tr><td>甲</td></tr></table>" + Note("甲") + "</font>";
    const uint32_t entry = AddPage("v\\3.htm", StoredPage(title, first, "乙"));
    OpenStore();
    std::string html;
    // 甲 stands in the title and the first cell, but page 3 searches the second, so 乙 gives the
    // single anchor.
    EXPECT_EQ(Render(entry, u"甲 乙", kTargetWhole, html), 1);
    EXPECT_EQ(html, Document(title, first, Hit("0000", "乙")));
}

TEST_F(StoreRendererTest, PagesWithoutTheLayout) {
    const uint32_t plain = AddPage("v\\2.htm", "no markup at all 甲");
    const uint32_t empty = AddPage("v\\4.htm", "");
    OpenStore();
    for (uint32_t entry : {plain, empty}) {
        std::string html;
        // Unlike a call without keywords, this one writes the frame with empty parts, although it
        // also returns 0. The return value alone does not tell whether html was filled.
        EXPECT_EQ(Render(entry, u"甲", kTargetWhole, html), 0);
        EXPECT_EQ(html, Document("", "", ""));
    }
}

TEST_F(StoreRendererTest, UnpairedSurrogatesInKeywords) {
    // The three bytes between 甲 and 乙 are U+D800 in the UTF-8 pattern, which strict UTF-8 does not
    // allow. They must pass through unchanged.
    const uint32_t entry = AddPage("v\\2.htm", StoredPage("t", "甲\xED\xA0\x80乙", ""));
    OpenStore();
    std::string html;
    // A lone high surrogate inside a keyword is written as its own three bytes.
    EXPECT_EQ(Render(entry, std::u16string{0xD800, 0x4E59}, kTargetWhole, html), 1);
    EXPECT_EQ(html, Document("t", "甲" + Hit("0000", "\xED\xA0\x80乙"), ""));
    // A final high surrogate is dropped.
    EXPECT_EQ(Render(entry, std::u16string{0x7532, 0xD83D}, kTargetWhole, html), 1);
    EXPECT_EQ(html, Document("t", Hit("0000", "甲") + "\xED\xA0\x80乙", ""));
    // Nothing left of the keyword: the pass runs and marks nothing.
    html = "old";
    // The query is not empty, so the old contents are replaced by an unmarked document.
    EXPECT_EQ(Render(entry, std::u16string{0xD83D}, kTargetWhole, html), 0);
    EXPECT_EQ(html, Document("t", "甲\xED\xA0\x80乙", ""));
    EXPECT_EQ(Render(entry, std::u16string{0xDC00, u' ', 0xDC00}, kTargetWhole, html), 0);
    EXPECT_EQ(html, Document("t", "甲\xED\xA0\x80乙", ""));
}

TEST_F(StoreRendererTest, KeywordsOfOnlyWildcards) {
    const uint32_t entry = AddPage("v\\2.htm", StoredPage("t", "甲?*乙", ""));
    OpenStore();
    std::string html;
    // The page holds a real ? and *, yet words made of wildcards alone match neither these nor any
    // other character.
    EXPECT_EQ(Render(entry, u"* ? **?? *?*", kTargetWhole, html), 0);
    EXPECT_EQ(html, Document("t", "甲?*乙", ""));
}

TEST_F(StoreRendererTest, ArbitraryBytesAsPages) {
    // A fixed start value gives the same 60 pages on every run, so a failure can be repeated.
    uint32_t state = 99;
    // The length is given because the bytes include a NUL, which would otherwise end the string.
    // The letters allow tags to form by chance, and the three bytes of 甲 may appear whole or torn.
    const std::string alphabet("<>/TDtitle\xE7\x94\xB2?*p\x00\xFF", 18);
    for (int i = 0; i < 60; ++i) {
        std::string page;
        for (int k = 0; k < 400; ++k) {
            state = state * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // periods.
            page.push_back(alphabet[(state >> 16) % alphabet.size()]);
        }
        AddPage("v\\" + std::to_string(i) + ".htm", page);
    }
    OpenStore();
    for (uint32_t entry = 0; entry < 60; ++entry) {
        for (int target : {0, 1, 2}) {
            std::string html;
            // The keywords mix plain text, both wildcards and markup of the frame itself. The
            // count is ignored, since no expected number is known for such pages.
            Render(entry, u"甲 t*e ?? <TD> </title>", target, html);
            // This has to hold before the comparisons, or the subtraction below would wrap around
            // for a shorter document.
            ASSERT_GE(html.size(), kHead.size() + kTail.size());
            EXPECT_EQ(html.compare(0, kHead.size(), kHead), 0);
            EXPECT_EQ(html.compare(html.size() - kTail.size(), kTail.size(), kTail), 0);
        }
    }
}

}  // namespace
