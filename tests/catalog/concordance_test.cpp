/*
 * Checks the lines CConcordance cuts around keyword hits, first against hand-written ones and then
 * against a second way of finding them. That second way renders each page with numbered anchors,
 * lays the markup out as plain characters and cuts the context at the anchors. Both sides are
 * turned into the same short strings, so a difference shows as text. The fixture's tests share an
 * index opened anew for each; where pages come from a search, the search must run before its
 * entries are fetched. Sorting is checked on made-up lines without an index.
 */
#include "catalog/concordance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "text/codeconverter.h"
#include "search/index.h"
#include "store/highlight.h"

namespace {

std::string Utf16ToUtf8String(std::u16string_view text) {
    std::string utf8;
    Utf16ToUtf8(text, utf8, true);
    return utf8;
}

// "left|hit|right@anchor", with "…" where the text goes on.
std::string Show(const ConcordanceLine& line) {
    return std::string(line.leftCut ? "…" : "") + line.left + "|" + line.hit + "|" + line.right +
           (line.rightCut ? "…" : "") + "@" + std::to_string(line.anchor);
}

std::vector<std::string> Show(const std::vector<ConcordanceLine>& lines) {
    std::vector<std::string> shown;
    for (const ConcordanceLine& line : lines) shown.push_back(Show(line));
    return shown;
}

class FixtureConcordance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_index.Open(QUVO_FIXTURE_DIR, "Index", kIndexWhole), 1);
    }
    // MarkedKeywordText turns the query into the keyword text the concordance looks for, variant
    // forms included if asked. The context is counted in characters on each side of the hit, and
    // the order of pages is the order of the lines.
    std::vector<ConcordanceLine> Lines(std::vector<uint32_t> pages, std::u16string_view keywords,
                                       bool useVariants, int target = kTargetWhole, size_t context = 5) {
        CConcordance concordance(m_index.FileList(), MarkedKeywordText(m_index, keywords, useVariants),
                                 target, std::move(pages), context);
        std::vector<ConcordanceLine> lines;
        concordance.FillAll(lines);
        return lines;
    }

    CIndex m_index;
};

TEST_F(FixtureConcordance, HandMadePages) {
    // With five characters of context, a line break counts as one blank: "之洲。 關" is five. Anchors
    // are numbered keyword by keyword, so the two hits of 关 take 0 and 1 before 關 gets 2 and 3. A
    // gap belongs to the hit, so for 明*明 it runs from the first 明 to the next one.
    struct Case {
        const char* what;
        uint32_t entry;
        std::u16string keywords;
        bool useVariants;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"three hits on three lines of verse",
         1110,
         u"明月",
         false,
         {"|明月|照高樓，流…@0", "…正徘徊。 |明月|何皎皎，照…@1", "…羅床幃。 |明月|出天山，蒼…@2"}},
        {"plane 2 characters count once, annotations are text",
         1111,
         u"\U0002000B",
         false,
         {"|𠀋|𡨸𪚥者，四…@0", "…，四龍也 |𠀋|字在此頁。@1"}},
        {"variant forms, anchors pass by pass",
         1112,
         u"关",
         true,
         {"|关|关雎鸠，在…@0", "关|关|雎鸠，在河…@1", "…河之洲。 |關|關雎鳩，在…@2",
          "…之洲。 關|關|雎鳩，在河…@3"}},
        {"entities decoded", 1113, u"仁", false, {"子曰：<|仁|> & 義…@0"}},
        {"a question mark gap belongs to the hit", 1110, u"明?照", false, {"|明月照|高樓，流光…@0"}},
        {"so does a star gap", 1110, u"明*明", false, {"|明月照高樓，流光正徘徊。 明|月何皎皎，…@0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(Lines({c.entry}, c.keywords, c.useVariants)), c.lines) << c.what;
    }
}

TEST_F(FixtureConcordance, LinesFollowTheGivenPageOrder) {
    const std::vector<ConcordanceLine> lines = Lines({1112, 1110}, u"关 明月", false);
    ASSERT_EQ(lines.size(), 5u);
    // result is the place in the list handed in, docIndex the entry itself. The entries are given
    // in descending order, so sorting them on the way would show.
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].result, i < 2 ? 0u : 1u) << i;
        EXPECT_EQ(lines[i].docIndex, i < 2 ? 1112u : 1110u) << i;
    }
    EXPECT_EQ(lines[1].position, 1u);
    // The first verse line is twelve characters and its break one, which puts the second 明月 at 13
    // and the third, after another line of that length, at 26.
    EXPECT_EQ(lines[4].position, 26u);
}

// The body text of a rendered document as the browser lays it out, one
// character per element, cut independently of the core, for comparison.
struct ReferencePage {
    // Each element is a whole UTF-8 character, so indexes count characters and not bytes, as the
    // context does. An anchor's value is the index of the character that follows it.
    std::vector<std::string> chars;
    std::vector<int> anchorAt;  // by anchor number, -1 when missing
};

// Walks the markup once: a tag adds nothing, or a blank if it breaks the line, an anchor records
// the current length, and the remaining text is added character by character.
ReferencePage ReadReference(const std::string& html, int32_t anchors) {
    static const std::set<std::string> kBreaking = {"br",  "p",     "h1", "h2",    "h3", "h4",
                                                    "h5",  "h6",    "td", "tr",    "th", "title",
                                                    "div", "table", "li", "center"};
    static const std::regex kAnchor("<a name=\"(\\d{4,})\">");
    ReferencePage page;
    page.anchorAt.assign(size_t(anchors), -1);
    const auto add = [&](const std::string& c) {
        const bool blank = c == " " || c == "\t" || c == "\n" || c == "\r";
        // A run of blanks collapses into one, and blanks at the start are dropped. Tabs and line
        // ends become plain blanks, so the check against the last element covers them too.
        if (blank && (page.chars.empty() || page.chars.back() == " ")) return;
        page.chars.push_back(blank ? " " : c);
    };
    size_t i = html.find("</title>");
    // Starts behind the closing title tag, which is eight characters long, or at the beginning if
    // there is none.
    i = i == std::string::npos ? 0 : i + 8;
    while (i < html.size()) {
        if (html[i] == '<') {
            const size_t end = html.find('>', i);
            const std::string tag = html.substr(i, end + 1 - i);
            std::smatch m;
            std::string name;
            // Skips the slash of a closing tag, so that opening and closing tags of a block both
            // break the line. A comment yields an empty name and adds nothing.
            for (size_t k = tag[1] == '/' ? 2 : 1; std::isalnum(static_cast<unsigned char>(tag[k])); ++k)
                name += char(std::tolower(static_cast<unsigned char>(tag[k])));
            // Jumps to the closing style tag, which the next turn reads as an ordinary tag. The
            // test for the slash keeps that closing tag from starting a search for another one.
            if (name == "style" && tag[1] != '/') {  // not shown
                i = html.find("</style>", end);
                continue;
            }
            if (std::regex_match(tag, m, kAnchor)) {
                const int n = std::stoi(m[1]);
                // The first anchor with a given number wins; numbers beyond the expected count are
                // ignored so that the index stays in range.
                if (n < anchors && page.anchorAt[n] < 0) page.anchorAt[n] = int(page.chars.size());
            } else if (kBreaking.count(name)) {
                add(" ");
            }
            i = end + 1;
            continue;
        }
        // The five entities the loop knows count as one character each, and the non-breaking space
        // collapses like other blanks. An ampersand that starts none of them is taken as it
        // stands.
        bool entity = false;
        for (const auto& [text, value] : std::vector<std::pair<std::string, std::string>>{
                 {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", " "}}) {
            if (html.compare(i, text.size(), text) == 0) {
                add(value);
                i += text.size();
                entity = true;
                break;
            }
        }
        if (entity) continue;
        // The lead byte gives the length of the character: 𠀋 starts with F0 and takes four bytes,
        // 之 with E4 and takes three.
        const unsigned char lead = static_cast<unsigned char>(html[i]);
        const size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        add(html.substr(i, n));
        i += n;
    }
    if (!page.chars.empty() && page.chars.back() == " ") page.chars.pop_back();
    return page;
}

std::string Join(const std::vector<std::string>& chars, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < std::min(to, chars.size()); ++i) text += chars[i];
    return text;
}

// Every hit's line, cut from what CIndex::RenderPage writes: the anchors of
// each keyword's pass, one hit per so many anchors.
std::vector<std::string> ReferenceLines(CIndex& index, uint32_t entry, std::u16string_view keywords,
                                        int target, bool useVariants, size_t context) {
    std::string html;
    const int32_t anchors = index.RenderPage(entry, html, keywords, target, useVariants);
    const ReferencePage page = ReadReference(html, anchors);
    std::vector<std::u16string> forms;
    if (useVariants) {
        forms = index.ExpandVariants(keywords);
    } else {
        std::u16string word;
        // The added blank closes the last word, so no step is needed after the loop. Repeated
        // words are kept once, since a second pass for the same word would claim anchors that do
        // not exist.
        for (char16_t c : std::u16string(keywords) + u" ") {
            if (c != u' ') {
                word += c;
            } else if (!word.empty()) {
                if (std::find(forms.begin(), forms.end(), word) == forms.end()) forms.push_back(word);
                word.clear();
            }
        }
    }
    struct Hit {
        size_t begin, end;
        int anchor;
    };
    std::vector<Hit> hits;
    std::u16string prefix;
    int32_t first = 0;
    for (const std::u16string& form : forms) {
        // Renders the page with the first form, then the first two, and so on; the growth of the
        // anchor count tells which anchors belong to the newest form. With 关 and 關 on entry 1112
        // the counts are 2 and 4, so 關 owns 2 and 3. Variants are off because the forms are
        // already expanded.
        prefix += (prefix.empty() ? u"" : u" ") + form;
        std::string ignored;
        const int32_t stop = index.RenderPage(entry, ignored, prefix, target, false);
        std::string utf8;
        Utf16ToUtf8(form, utf8, true);
        std::vector<FilterItem> pattern;
        ParsePattern(utf8, pattern);
        int per = 0;
        // Counts the anchors of one hit: one for each piece, and two for a piece behind a question
        // mark. For 明?照 that is 1 + 2 = 3, the last of them standing at 照.
        for (const FilterItem& item : pattern) per += item.kind == FilterItem::AfterQuestion ? 2 : 1;
        // Without the test for per > 0 a pattern with no pieces would keep the loop from
        // advancing.
        for (int a = first; per > 0 && a + per <= stop; a += per) {
            const int begin = page.anchorAt[size_t(a)], last = page.anchorAt[size_t(a + per - 1)];
            // An anchor that was not met in the body keeps the value -1, and its hit has no line.
            if (begin < 0 || last < 0) continue;
            const std::string& piece = pattern.back().bytes;
            // Counts the bytes that do not continue a character, which is the number of characters
            // in the last piece. The hit ends that far behind its last anchor.
            const size_t lastChars = size_t(std::count_if(piece.begin(), piece.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
            hits.push_back({size_t(begin), std::min(page.chars.size(), size_t(last) + lastChars), a});
        }
        first = stop;
    }
    // Hits were gathered keyword by keyword and have to be put into text order. For 天 and 天地
    // starting at the same character the lower anchor decides, so the earlier keyword comes first.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.begin, a.anchor) < std::tie(b.begin, b.anchor);
    });
    std::vector<std::string> lines;
    for (const Hit& hit : hits) {
        // The sizes are unsigned: with a hit at 3 and a context of 7 a plain subtraction would
        // wrap round instead of stopping at 0.
        const size_t from = hit.begin > context ? hit.begin - context : 0;
        const size_t to = std::min(page.chars.size(), hit.end + context);
        lines.push_back(std::string(from > 0 ? "…" : "") + Join(page.chars, from, hit.begin) + "|" +
                        Join(page.chars, hit.begin, hit.end) + "|" + Join(page.chars, hit.end, to) +
                        (to < page.chars.size() ? "…" : "") + "@" + std::to_string(hit.anchor));
    }
    return lines;
}

TEST_F(FixtureConcordance, LinesEqualThoseCutFromTheRenderedPages) {
    struct Case {
        std::u16string query;
        bool any, useVariants;
        int target;
    };
    // The cases cover both kinds of search, variants, both gap marks, the two parts of the text
    // taken separately, and keywords whose hits overlap, such as 天, 天地 and 地.
    const Case cases[] = {
        {u"之", false, false, kTargetWhole},        {u"明月", false, false, kTargetWhole},
        {u"关 鸠", true, true, kTargetWhole},       {u"子曰 學 子", true, true, kTargetWhole},
        {u"之*也", false, false, kTargetWhole},     {u"不?不", false, false, kTargetWhole},
        {u"君子", false, false, kTargetMain},       {u"也", false, false, kTargetNotes},
        {u"天 天地 地", true, false, kTargetWhole}, {u"人??人", false, true, kTargetWhole},
    };
    const size_t context = 7;
    for (const Case& c : cases) {
        std::u16string query = c.query;
        ASSERT_TRUE(c.any ? m_index.SearchAny(query, c.useVariants)
                          : m_index.SearchAll(query, c.useVariants));
        const std::vector<uint32_t> pages = m_index.GetResultEntries();
        // Without this, a query that finds nothing would compare two empty lists and pass.
        ASSERT_FALSE(pages.empty()) << Utf16ToUtf8String(c.query);
        const std::vector<std::string> lines = Show(Lines(pages, c.query, c.useVariants, c.target, context));
        std::vector<std::string> expected;
        for (uint32_t entry : pages) {
            for (std::string& line :
                 ReferenceLines(m_index, entry, c.query, c.target, c.useVariants, context))
                expected.push_back(std::move(line));
        }
        EXPECT_EQ(lines, expected) << Utf16ToUtf8String(c.query);
    }
}

TEST_F(FixtureConcordance, OneLinePerHitTheIndexCounts) {
    // The index counts hits from its postings, the concordance from the page text. The sum over
    // the result pages must agree for single characters and for words.
    for (const std::u16string& word :
         {std::u16string(u"之"), std::u16string(u"明月"), std::u16string(u"子曰")}) {
        std::u16string query = word;
        ASSERT_TRUE(m_index.SearchAll(query, false));
        uint64_t hits = 0;
        for (uint32_t count : m_index.GetResultCounts()) hits += count;
        EXPECT_EQ(Lines(m_index.GetResultEntries(), word, false).size(), hits) << Utf16ToUtf8String(word);
    }
}

TEST_F(FixtureConcordance, FillsInChunksAndStopsAnywhere) {
    std::u16string query = u"之";
    ASSERT_TRUE(m_index.SearchAll(query, false));
    const std::vector<uint32_t> pages = m_index.GetResultEntries();
    const std::vector<ConcordanceLine> all = Lines(pages, u"之", false);
    // The chunks below take 1000 + 1 + 3 + 250 lines, so the word has to be frequent enough.
    ASSERT_GT(all.size(), 1000u);

    CConcordance concordance(m_index.FileList(), u"之", kTargetWhole, pages, 5);
    std::vector<ConcordanceLine> lines;
    // Fill appends at most the given number of lines and returns how many it added. It may stop in
    // the middle of a page and goes on from there at the next call.
    EXPECT_EQ(concordance.Fill(lines, 1000), 1000u);
    EXPECT_EQ(lines.size(), 1000u);
    EXPECT_FALSE(concordance.AtEnd());
    // Pages are read as lines are asked for, so after 1000 lines some are still unread.
    EXPECT_LT(concordance.PagesRead(), concordance.PageCount());
    for (size_t chunk : {1, 3, 250}) EXPECT_EQ(concordance.Fill(lines, chunk), chunk);
    concordance.FillAll(lines);
    EXPECT_TRUE(concordance.AtEnd());
    EXPECT_EQ(concordance.PagesRead(), pages.size());
    EXPECT_EQ(concordance.Fill(lines, 10), 0u);
    EXPECT_EQ(Show(lines), Show(all));
    EXPECT_EQ(concordance.UnreadablePages(), 0u);

    // An entry that cannot be read is counted and passed over; the lines of the readable page
    // still come out.
    CConcordance beyond(m_index.FileList(), u"之", kTargetWhole, {pages[0], 999999}, 5);
    lines.clear();
    beyond.FillAll(lines);
    EXPECT_EQ(beyond.UnreadablePages(), 1u);
    EXPECT_FALSE(lines.empty());
}

ConcordanceLine MadeLine(int32_t id, uint32_t result, uint32_t docIndex, uint32_t position, std::string left,
                         std::string hit, std::string right) {
    ConcordanceLine line;
    line.anchor = id;  // tells the lines apart in the comparison
    line.result = result;
    line.docIndex = docIndex;
    line.position = position;
    line.left = std::move(left);
    line.hit = std::move(hit);
    line.right = std::move(right);
    return line;
}

TEST(ConcordanceSort, LeftFromTheHitOutwardsRightFromTheHitOnPositionInTheCollection) {
    // 丙 U+4E19 < 乙 U+4E59 < 之 U+4E4B < 乎 U+4E4E < 甲 U+7532.
    const std::vector<ConcordanceLine> made = {
        MadeLine(0, 0, 30, 2, "甲乙", "之", "a"), MadeLine(1, 0, 30, 9, "丙乙", "之", "b"),
        MadeLine(2, 1, 10, 4, "乙", "之", "c"),   MadeLine(3, 2, 20, 0, "", "之", "d"),
        MadeLine(4, 3, 5, 0, "乙", "之", "c"),    MadeLine(5, 4, 6, 0, "乙", "乎", "c"),
    };
    struct Case {
        ConcordanceOrder order;
        std::vector<int32_t> lines;
    };
    const Case cases[] = {
        // Equal lines (2 and 4) keep the order they were made in.
        {ConcordanceOrder::kLeft, {3, 2, 4, 5, 1, 0}},
        {ConcordanceOrder::kRight, {0, 1, 2, 4, 5, 3}},
        {ConcordanceOrder::kPosition, {4, 5, 2, 3, 0, 1}},
        {ConcordanceOrder::kResult, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<ConcordanceLine> lines = made;
        // The input is reversed, so a sort that merely left equal lines in place would put 4
        // before 2. Their result numbers, 1 and 3, give the expected order; their entries, 10 and
        // 5, would give the opposite.
        std::reverse(lines.begin(), lines.end());
        SortConcordance(lines, c.order);
        std::vector<int32_t> ids;
        for (const ConcordanceLine& line : lines) ids.push_back(line.anchor);
        EXPECT_EQ(ids, c.lines) << int(c.order);
    }
}

}  // namespace
