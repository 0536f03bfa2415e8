/*
 * Checks the two scanners that take a page apart before it is searched. ParsePage copies the title
 * and the contents of the first two TD cells into three nodes, and SplitSegments cuts a node's
 * text into main text and notes at one particular font tag. Tables of small inputs fix how odd or
 * broken markup is handled, and a final test feeds both scanners generated bytes, passing the
 * nodes of the first on to the second.
 */
#include "store/pagemodel.h"

#include <gtest/gtest.h>

namespace {

// One page and the text expected in its three nodes. The label becomes part of the gtest name, so
// it must be unique and made of letters, digits and underscores.
struct ParseCase {
    const char* label;
    std::string page;
    std::string title, first, second;
};

class StorePageModelParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StorePageModelParse, TakesTitleAndCells) {
    const ParseCase& c = GetParam();
    std::vector<HTMLNode> nodes;
    ParsePage(c.page, nodes);
    // Missing parts give empty nodes, not fewer of them, so the fixed indices below are valid for
    // any page, even an empty one.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[kTitleNode].text(), c.title);
    EXPECT_EQ(nodes[kFirstCellNode].text(), c.first);
    EXPECT_EQ(nodes[kSecondCellNode].text(), c.second);
}

// Cells count only after a "</title>", with or without an opening tag before it. A later
// "</title>" ends the open cell and starts again before the first one, and text is then added to
// what the nodes hold: "<TD>a</title>b<TD>c</TD>" gives "ac", with the b outside any cell. A tag
// runs to the first ">", so in "a<x<TD>>b" the TD is part of the tag "<x<TD>".
INSTANTIATE_TEST_SUITE_P(
    Cases, StorePageModelParse,
    ::testing::Values(
        ParseCase{"typical",
                  "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>T <i>1</i></title>\n"
                  "<body><table><tr><TD class=side>side<br>x</TD>\n<TD class=text><p>main</TD></tr></table>"
                  "</body></html>\n",
                  "T <i>1</i>", "side<br>x", "<p>main"},
        ParseCase{"no_title_tags", "<html><TD>a</TD><TD>b</TD></html>", "", "", ""},
        ParseCase{"close_title_only", "x</title><TD>a</TD><TD>b</TD>", "", "a", "b"},
        ParseCase{"title_with_attributes", "<title lang=zh>T</title>", "T", "", ""},
        ParseCase{"titles_is_a_title", "<titles>T</title><TD>a</TD>", "T", "a", ""},
        ParseCase{"upper_case_title_ignored", "<TITLE>T</TITLE><TD>a</TD>", "", "", ""},
        ParseCase{"lower_case_td_stays", "<title>t</title><TD>a<td>b</td>c</TD><TD>d</TD>", "t",
                  "a<td>b</td>c", "d"},
        ParseCase{"third_cell_dropped", "<title>t</title><TD>a</TD>x<TD>b</TD>y<TD>c</TD>z", "t", "a", "b"},
        ParseCase{"stray_close_title_restarts_first_cell",
                  "<title>t</title><TD>a</title>b<TD>c</TD><TD>d</TD>", "t", "ac", "d"},
        ParseCase{"stray_close_title_in_second_cell",
                  "<title>t</title><TD>a</TD><TD>b</title><TD>c</TD><TD>d</TD>", "t", "ac", "bd"},
        ParseCase{"td_tags_inside_title_dropped", "<title>a<TD x>b</TD>c</title>", "abc", "", ""},
        ParseCase{"second_title_tag_kept", "<title>a<title>b</title><TD>c<title>d</TD>", "a<title>b",
                  "c<title>d", ""},
        ParseCase{"close_td_needs_exact_tag", "<title>t</title><TD>a</TD >b</TD>", "t", "a</TD >b", ""},
        ParseCase{"tag_holds_up_to_first_gt", "<title>t</title><TD>a<x<TD>>b</TD>", "t", "a<x<TD>>b", ""},
        ParseCase{"open_tag_at_end_dropped", "<title>t</title><TD>abc<br", "t", "abc", ""},
        ParseCase{"multibyte_passes", "<title>\xE4\xB8\x80</title><TD>\xF0\xA0\x80\x80<br></TD>",
                  "\xE4\xB8\x80", "\xF0\xA0\x80\x80<br>", ""},
        ParseCase{"empty", "", "", "", ""}, ParseCase{"lone_gt_is_text", "<title>a>b</title>", "a>b", "", ""},
        ParseCase{"nul_bytes", std::string("<title>a\0b</title><TD>\0</TD>", 28), std::string("a\0b", 3),
                  std::string("\0", 1), ""}),
    [](const auto& info) { return std::string(info.param.label); });

// In the expected segments type 0 is main text and type 1 is the text of a note; the font tags
// that delimit a note belong to neither.
struct SplitCase {
    const char* label;
    std::string text;
    std::vector<Seg> segments;
};

class StorePageModelSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StorePageModelSplit, SplitsAnnotations) {
    const SplitCase& c = GetParam();
    std::vector<Seg> segments;
    SplitSegments(HTMLNode(c.text), segments);
    ASSERT_EQ(segments.size(), c.segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].type, c.segments[i].type) << i;
        EXPECT_EQ(segments[i].text, c.segments[i].text) << i;
    }
}

// Only this exact tag opens a note; the same tag with another colour stays in the main text.
const std::string kOpen = "<font size=-1 color=\"#993366\">";

// The list begins with main text, empty if the node starts with a note, and closing a note starts
// a main segment even when nothing follows. The first "</font>" ends a note, so a nested font tag
// closes it early and the second "</font>" stays as main text. An opening tag inside a note starts
// another note with no main segment between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorePageModelSplit,
    ::testing::Values(SplitCase{"plain", "A<br>B", {{"A<br>B", 0}}}, SplitCase{"empty", "", {{"", 0}}},
                      SplitCase{"main_note_main", "A" + kOpen + "B</font>C", {{"A", 0}, {"B", 1}, {"C", 0}}},
                      SplitCase{"starts_with_note", kOpen + "B</font>", {{"", 0}, {"B", 1}, {"", 0}}},
                      SplitCase{"nested_font_closes_early",
                                "A" + kOpen + "B<font color=red>C</font>D</font>E",
                                {{"A", 0}, {"B<font color=red>C", 1}, {"D</font>E", 0}}},
                      SplitCase{"close_outside_note_stays", "A</font>B", {{"A</font>B", 0}}},
                      SplitCase{"other_color_is_main_text",
                                "<font size=-1 color=\"#000000\">x</font>",
                                {{"<font size=-1 color=\"#000000\">x</font>", 0}}},
                      SplitCase{"note_open_inside_note",
                                kOpen + "a" + kOpen + "b</font>c",
                                {{"", 0}, {"a", 1}, {"b", 1}, {"c", 0}}},
                      SplitCase{"unclosed_note", "A" + kOpen + "B", {{"A", 0}, {"B", 1}}},
                      SplitCase{"open_tag_at_end_dropped", "A<font", {{"A", 0}}},
                      SplitCase{"markup_passes",
                                "<b style='color:red;'>x</b><a name=\"0000\"></a>",
                                {{"<b style='color:red;'>x</b><a name=\"0000\"></a>", 0}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(StorePageModel, NodeReplacesItsText) {
    HTMLNode node("old");
    node.SetText("new");
    EXPECT_EQ(node.text(), "new");
}

TEST(StorePageModelBadInput, ArbitraryBytesNeverBreakTheScanners) {
    uint32_t state = 12345;
    // The length is given because the string contains a NUL: 15 ASCII characters, a three-byte
    // character, the NUL and 0xFF make 20.
    const std::string alphabet("<>/TDtitle font\xE4\xB8\x80\x00\xFF", 20);
    for (int round = 0; round < 200; ++round) {
        std::string page;
        for (int i = 0; i < 300; ++i) {
            // Unsigned arithmetic wraps without error, and the fixed start value makes a failing
            // round repeatable.
            state = state * 1103515245u + 12345u;
            page.push_back(alphabet[(state >> 16) % alphabet.size()]);
        }
        std::vector<HTMLNode> nodes;
        ParsePage(page, nodes);
        ASSERT_EQ(nodes.size(), 3u);
        size_t total = 0;
        for (const HTMLNode& node : nodes) {
            std::vector<Seg> segments;
            SplitSegments(node, segments);
            // Even an empty node must give one segment; this check has to stop the test before
            // segments[0] is read.
            ASSERT_FALSE(segments.empty());
            EXPECT_EQ(segments[0].type, kMainText);
            total += node.text().size();
        }
        // The scanner only copies or drops bytes and puts none into two nodes, so the nodes
        // together cannot be longer than the page.
        EXPECT_LE(total, page.size());
    }
}

}  // namespace
