// "-word" and "A~B": the syntax, a table of queries counted by hand, and the
// search and the page view against a brute-force matcher on random collections.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unordered_map>

#include "builtcollection.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "store/nearmarks.h"
#include "store/pagetext.h"

namespace {

using Result = std::vector<std::pair<uint32_t, uint32_t>>;

// Used for failure messages only; no result is compared through it.
std::string Utf8(std::u16string_view text) {
    std::string out;
    Utf16ToUtf8(text, out, true);
    return out;
}

TEST(QuerySyntax, ItemsOfAcceptedQueries) {
    struct Case {
        std::u16string query;
        // In the order kind, excluded, term, other, distance. A plain word leaves other empty and
        // distance 0. A pair without digits gets 10, and digits are read as a decimal number, so
        // "007" is 7.
        std::vector<std::tuple<QueryItem::Kind, bool, std::u16string, std::u16string, uint32_t>> items;
    } cases[] = {
        {u"學 習", {{QueryItem::kWord, false, u"學", u"", 0}, {QueryItem::kWord, false, u"習", u"", 0}}},
        {u"學 -習", {{QueryItem::kWord, false, u"學", u"", 0}, {QueryItem::kWord, true, u"習", u"", 0}}},
        {u"學~習", {{QueryItem::kNear, false, u"學", u"習", 10}}},
        {u"學而~20時?", {{QueryItem::kNear, false, u"學而", u"時?", 20}}},
        {u"學~0習", {{QueryItem::kNear, false, u"學", u"習", 0}}},
        {u"學~300習", {{QueryItem::kNear, false, u"學", u"習", 300}}},
        {u"學~007習", {{QueryItem::kNear, false, u"學", u"習", 7}}},
        {u"子 -學~習", {{QueryItem::kWord, false, u"子", u"", 0}, {QueryItem::kNear, true, u"學", u"習", 10}}},
        {u"學*習 ?", {{QueryItem::kWord, false, u"學*習", u"", 0}, {QueryItem::kWord, false, u"?", u"", 0}}},
    };
    for (const Case& c : cases) {
        ParsedQuery parsed = ParseQuery(c.query);
        ASSERT_FALSE(parsed.problem) << Utf8(c.query) << ": " << parsed.problem.Message();
        // This has to stop the test on a mismatch, because the loop below uses the expected index
        // on the parsed items.
        ASSERT_EQ(parsed.items.size(), c.items.size()) << Utf8(c.query);
        for (size_t i = 0; i < c.items.size(); ++i) {
            const auto& [kind, excluded, term, other, distance] = c.items[i];
            EXPECT_EQ(parsed.items[i].kind, kind) << Utf8(c.query);
            EXPECT_EQ(parsed.items[i].excluded, excluded) << Utf8(c.query);
            EXPECT_EQ(parsed.items[i].term, term) << Utf8(c.query);
            EXPECT_EQ(parsed.items[i].other, other) << Utf8(c.query);
            EXPECT_EQ(parsed.items[i].distance, distance) << Utf8(c.query);
        }
        // True as soon as a "-" or "~" is in the query; wildcards do not count as syntax, so "學*習
        // ?" gives false.
        EXPECT_EQ(parsed.UsesSyntax(), c.query.find_first_of(u"-~") != std::u16string::npos);
    }
}

TEST(QuerySyntax, RefusedQueriesSayWhy) {
    struct Case {
        std::u16string query;
        // The kind depends on where the sign stands: "-" at the head of a word excludes, but
        // within a word, as in "學-習", it is a bad character. A distance of 301 is just past the
        // limit, and 99999999999 does not fit into 32 bits, yet must be refused as too far instead
        // of wrapping to a small number.
        QueryProblem::Kind kind;
        const char* said;  // part of the message
    } cases[] = {
        {u"-學", QueryProblem::kOnlyExcluded, "探す語"},
        {u"-學 -習", QueryProblem::kOnlyExcluded, "探す語"},
        {u"學 -", QueryProblem::kBadExclusion, "「-」の後"},
        {u"學 --習", QueryProblem::kBadExclusion, "「--習」"},
        {u"學-習", QueryProblem::kBadCharacter, "「-」(U+002D)"},
        {u"學~", QueryProblem::kBadNear, "二つの語の間"},
        {u"~習", QueryProblem::kBadNear, "「~習」"},
        {u"學~20", QueryProblem::kBadNear, "學~20習"},
        {u"學~習~之", QueryProblem::kBadNear, "一つだけ"},
        {u"學~301習", QueryProblem::kNearTooFar, "300まで"},
        {u"學~99999999999習", QueryProblem::kNearTooFar, "300まで"},
        {u"學*~習", QueryProblem::kStarInNear, "「*」を使えません"},
        {u"學 9", QueryProblem::kBadCharacter, "「9」"},
        {u"學9~習", QueryProblem::kBadCharacter, "「9」"},
        {u"學 a", QueryProblem::kBadCharacter, "語の頭の「-」"},
        {u"學\u3000-習", QueryProblem::kBadCharacter, "「-」"},  // a U+3000 stays inside the word
    };
    for (const Case& c : cases) {
        QueryProblem problem = CheckQuery(c.query);
        EXPECT_EQ(problem.kind, c.kind) << Utf8(c.query);
        // Only a part of the message is compared, enough to show that it names the right mistake.
        EXPECT_NE(problem.Message().find(c.said), std::string::npos) << Utf8(c.query) << ": " << problem.Message();
    }
}

// The fixture, page by page (entry: text; positions between 學 and 習 by hand).
class NearAndNot : public ::testing::Test {
protected:
    // The entry number of a page is its place in this list, and the expected results below use
    // these numbers. New pages belong at the end, or every table has to be counted again.
    void SetUp() override {
        const std::string ten = Repeat("丁", 10);
        std::vector<std::vector<PageSegment>> pages = {
            {{SegmentType::kMain, "學而時習之不亦說乎"}},         // 0: 2 between
            {{SegmentType::kMain, "學" + Repeat("丁", 15) + "習"}},  // 1: 15 between
            {{SegmentType::kMain, "習之學"}},                       // 2: 1 between, 習 first
            {{SegmentType::kMain, "學而"}, {SegmentType::kAnnotation, "時習"}},  // 3: a note between
            {{SegmentType::kMain, "学而時習"}},                     // 4: 学, a variant of 學
            {{SegmentType::kMain, "學習之"}},                       // 5: none between
            {{SegmentType::kMain, "學" + ten + "習"}},              // 6: 10 between
            {{SegmentType::kMain, "不亦樂乎"}},                     // 7
            {{SegmentType::kMain, "學學"}},                         // 8
            {{SegmentType::kMain, "學\n習"}},                       // 9: a line end is one
        };
        // The group makes 学 count as 學 when a search asks for variants; this is what brings in
        // page 4.
        const std::filesystem::path folder = WriteTo(dir, PagesOf(pages, {{U'學', U'学'}}));
        const int kinds[3] = {kIndexWhole, kIndexContent, kIndexDesc};  // by target
        for (int target = 0; target < 3; ++target) ASSERT_EQ(index[target].Open(folder, "Index", kinds[target]), 1);
    }
    // The query is taken by value because a search may change the text it is given. The pairs keep
    // the order in which the search lists them, so the tables check that order as well as the
    // counts.
    Result Run(std::u16string query, bool any, int target, bool variants) {
        CIndex& at = index[target];
        EXPECT_TRUE(any ? at.SearchAny(query, variants) : at.SearchAll(query, variants)) << Utf8(query);
        EXPECT_FALSE(at.SearchProblem());
        Result result;
        for (int i = 0; i < at.GetResultCount(); ++i)
            result.emplace_back(at.GetResultEntries()[i], at.GetResultCounts()[i]);
        return result;
    }
    TempDir dir;
    CIndex index[3];
};

TEST_F(NearAndNot, QueriesCountedByHand) {
    struct Case {
        // The distance counts the positions between the two words. Page 6 has 10 between, so the
        // default finds it and "~9" does not; page 1 has 15 and needs "~15". Page 3 is not listed
        // for 學~習, as a pair does not reach from the main text into a note.
        std::u16string query;
        // Chooses SearchAny instead of SearchAll. Excluded words remove pages in both: "乎 -不"
        // finds nothing, because 乎 stands on pages 0 and 7 and both also hold 不. With SearchAny,
        // pages that only a later word finds come after the others, as page 7 does for "學~習 不".
        bool any;
        // Target 1 leaves out the notes and target 2 holds nothing else. That is why 時~習 finds
        // page 3 in targets 0 and 2 but not in 1.
        int target;
        bool variants;
        // Entry and count. A pair counts the places it marks, so 學~習 gives 2 on page 0, one for
        // each word. Further words add their own hits: with 之 the count is 3. Excluded words add
        // nothing.
        Result result;
    } cases[] = {
        {u"學~習", false, 0, false, {{0, 2}, {2, 2}, {5, 2}, {6, 2}, {9, 2}}},
        {u"習~學", false, 0, false, {{0, 2}, {2, 2}, {5, 2}, {6, 2}, {9, 2}}},
        {u"學~習", false, 0, true, {{0, 2}, {2, 2}, {4, 2}, {5, 2}, {6, 2}, {9, 2}}},
        {u"學~9習", false, 0, false, {{0, 2}, {2, 2}, {5, 2}, {9, 2}}},
        {u"學~15習", false, 0, false, {{0, 2}, {1, 2}, {2, 2}, {5, 2}, {6, 2}, {9, 2}}},
        {u"學~0習", false, 0, false, {{5, 2}}},
        {u"學~學", false, 0, false, {{8, 2}}},
        {u"學~?習", false, 0, false, {{0, 2}, {2, 2}, {5, 2}, {6, 2}, {9, 2}}},  // outer "?" do not count
        {u"時?之~0學", false, 0, false, {}},
        {u"時?之~1學", false, 0, false, {{0, 2}}},
        {u"時~習", false, 0, false, {{0, 2}, {3, 2}, {4, 2}}},
        {u"時~習", false, 1, false, {{0, 2}, {4, 2}}},
        {u"時~習", false, 2, false, {{3, 2}}},
        {u"學~習", false, 1, false, {{0, 2}, {2, 2}, {5, 2}, {6, 2}, {9, 2}}},
        {u"學 -習", false, 0, false, {{8, 2}}},
        {u"學 -習", false, 1, false, {{3, 1}, {8, 2}}},  // 習 of page 3 is in its note
        {u"學 -習", true, 0, true, {{8, 2}}},
        {u"學~習 之", false, 0, false, {{0, 3}, {2, 3}, {5, 3}}},
        {u"學~習 不", true, 0, false, {{0, 3}, {2, 2}, {5, 2}, {6, 2}, {9, 2}, {7, 1}}},
        {u"學 -學~習", false, 0, false, {{1, 1}, {3, 1}, {8, 2}}},
        {u"學~習 -之 -乎", false, 0, false, {{6, 2}, {9, 2}}},
        {u"乎 -不", true, 0, false, {}},
        {u"丙~學", false, 0, false, {}},
        {u"學~丙 -習", true, 0, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.query, c.any, c.target, c.variants), c.result)
            << Utf8(c.query) << (c.any ? " or" : " and") << " target " << c.target << " variants " << c.variants;
    }
}

TEST_F(NearAndNot, PairsAreMarkedOnThePage) {
    struct Case {
        uint32_t entry;
        std::u16string query;
        bool variants;
        // A marked place covers the whole term with its inner wildcard: "時?之" is one hit, "時習之".
        // An empty list means that the words are on the page but too far apart.
        std::vector<std::string> hits;  // the marked places in text order
    } cases[] = {
        {0, u"學~習", false, {"學", "習"}},
        {5, u"學~習", false, {"學", "習"}},
        {9, u"學~習", false, {"學", "習"}},
        {4, u"學~習", true, {"学", "習"}},
        {0, u"時?之~學", false, {"學", "時習之"}},
        {0, u"學~習 之", false, {"學", "習", "之"}},  // the pair's pass first, then the word's
        {0, u"學~習 -之", false, {"學", "習"}},       // a word pages must not hold marks nothing
        {1, u"學~習", false, {}},
        {8, u"學~學", false, {"學", "學"}},
    };
    for (const Case& c : cases) {
        std::string html;
        CIndex& whole = index[0];
        const int anchors = whole.RenderPage(c.entry, html, c.query, 0, c.variants);
        EXPECT_EQ(anchors, int(c.hits.size())) << Utf8(c.query) << " entry " << c.entry << "\n" << html;
        // The page is rendered a second time as plain text, because the HTML gives only the number
        // of anchors. The hits of this rendering tell which characters were marked, and both must
        // agree.
        CPageText text;
        ASSERT_TRUE(text.Render(whole.FileList(), c.entry,
                                RenderKeywords(whole.MarkedKeywordText(c.query, c.variants)), 0));
        std::vector<std::string> hits;
        for (const PageHit& hit : text.Hits()) hits.emplace_back(text.Chars(hit.begin, hit.end));
        EXPECT_EQ(hits, c.hits) << Utf8(c.query) << " entry " << c.entry;
    }
}

TEST_F(NearAndNot, MarkedKeywordTextKeepsQueriesWithoutTheSyntax) {
    for (bool variants : {false, true}) {
        // Without variants a plain query comes back unchanged. A query that is refused gives an
        // empty text, so nothing is marked for it.
        EXPECT_EQ(index[0].MarkedKeywordText(u"學 之", false), u"學 之");
        EXPECT_EQ(index[0].MarkedKeywordText(u"學 a", variants), u"");
        // The excluded word is dropped. With variants, the remaining word is written out once for
        // each form in its group, so 學 becomes "學 学".
        EXPECT_EQ(index[0].MarkedKeywordText(u"學 -之", variants), variants ? u"學 学" : u"學");
    }
    // The distance is closed with a second "~", which keeps it apart from the word that follows.
    // It is written even when the query left it out: 學~習 comes back with "~10~".
    EXPECT_EQ(index[0].MarkedKeywordText(u"學~5?習 之", false), u"學~5~?習 之");
    // Inside a pair the variants go into brackets instead of separate words, since the pair has to
    // stay one item. 習 has no group and stays as it is.
    EXPECT_EQ(index[0].MarkedKeywordText(u"學~習", true), u"[學学]~10~習");
    // As a search leaves the query: U+3000 between the words.
    EXPECT_EQ(index[0].MarkedKeywordText(u"學~習\u3000-之\u3000乎", false), u"學~10~習 乎");
}

// ---- Against brute force ---------------------------------------------------------------------

constexpr uint32_t kVariantA = 0x5477;  // 呷, grouped with 甲
constexpr uint32_t kVariantB = 0x7532;

// Maps both characters of the group to one value when variants count, and leaves all others alone.
// It must be applied to the term and to the page alike, or 甲 in a term would not match 呷 on a
// page.
uint32_t Key(uint32_t cp, bool variants) {
    return variants && (cp == kVariantA || cp == kVariantB) ? kVariantA : cp;
}

// The places of a "*"-free term among a page's characters: (start, length).
std::vector<std::pair<int64_t, int64_t>> BruteOccurrences(std::u16string_view term,
                                                          const std::vector<PositionedChar>& chars, bool variants) {
    std::vector<std::pair<uint32_t, uint32_t>> tokens;  // relpos, code point
    uint32_t pos = 0;
    for (size_t i = 0; i < term.size();) {
        size_t units = 1;
        uint32_t cp = CodePointAt(term, i, units);
        i += units;
        if (cp == u'?') {
            // A "?" takes up a position without adding a token, while a character without a slot
            // is dropped and takes none. So "甲?乙" gives (0, 甲) and (2, 乙), but "甲x乙" gives (0, 甲)
            // and (1, 乙).
            ++pos;
        } else if (CharToSlot(cp) >= 0) {
            tokens.emplace_back(pos++, cp);
        }
    }
    std::vector<std::pair<int64_t, int64_t>> places;
    // A term of "?" alone has no token to place, and the code below reads the first and last
    // token.
    if (tokens.empty()) return places;
    std::unordered_map<int64_t, uint32_t> at;
    // Keyed by position and not by index, since the positions of a page need not follow each other
    // without gaps once one target's characters have been picked out.
    for (const PositionedChar& c : chars) at[c.position] = Key(c.codePoint, variants);
    // Measured from the first to the last real character, so outer "?" do not widen the place:
    // "?甲" has its token at 1 and a length of 1.
    const int64_t length = tokens.back().first - tokens.front().first + 1;
    for (const PositionedChar& c : chars) {
        const int64_t start = c.position;
        bool all = true;
        for (auto [relpos, cp] : tokens) {
            auto it = at.find(start + relpos - tokens.front().first);
            // The first token stands on start and the others at their distance from it. For "?甲乙"
            // the tokens are at 1 and 2, so start and start + 1 are compared. What stands under a
            // "?" is not looked at.
            all = all && it != at.end() && it->second == Key(cp, variants);
        }
        if (all) places.emplace_back(start, length);
    }
    return places;
}

// Places marked by a near pair: every occurrence with one of the other word
// not overlapping it and at most distance positions away; overlapping marked
// occurrences make one place.
uint32_t BruteNearPlaces(std::u16string_view a, std::u16string_view b, int64_t distance,
                         const std::vector<PositionedChar>& chars, bool variants) {
    auto as = BruteOccurrences(a, chars, variants), bs = BruteOccurrences(b, chars, variants);
    std::vector<std::pair<int64_t, int64_t>> marked;
    // Works in either order of the two words. With x = (0, 1) and y = (3, 1), xEnd is 1 and 3 - 1
    // = 2 positions lie between; words that touch have 0 between.
    auto near = [&](std::pair<int64_t, int64_t> x, std::pair<int64_t, int64_t> y) {
        const int64_t xEnd = x.first + x.second, yEnd = y.first + y.second;  // past the last
        if (xEnd <= y.first) return y.first - xEnd <= distance;
        if (yEnd <= x.first) return x.first - yEnd <= distance;
        // This also keeps an occurrence from pairing with itself when both words are the same, so
        // 學~學 needs two separate 學.
        return false;  // they overlap
    };
    for (auto x : as) {
        for (auto y : bs) {
            if (!near(x, y)) continue;
            // An occurrence that has several partners is added once for each of them. The merge
            // below counts such copies as one place.
            marked.push_back(x);
            marked.push_back(y);
        }
    }
    // The merge goes through the places once and needs them ordered by start.
    std::sort(marked.begin(), marked.end());
    uint32_t places = 0;
    int64_t end = -1;
    for (auto [start, length] : marked) {
        // A place that starts where the last one ends is a new one; only a real overlap joins
        // them. For (0, 2), (1, 2), (3, 1) the end goes 2, 3, 4: the second joins the first, the
        // third starts at 3 and counts, which makes 2 places.
        if (start >= end) ++places;
        // The maximum matters when a short place lies inside a longer one; the end must not move
        // back then.
        end = std::max(end, start + length);
    }
    return places;
}

TEST(NearProperty, SearchAndMarksMatchBruteForce) {
    // The fixed seed gives the same collections and terms on each run, so a failure can be
    // repeated.
    std::mt19937 random(33);
    auto below = [&](int n) { return int(random() % uint32_t(n)); };
    // 丁 is listed four times to make filler more frequent, which spreads the words of a pair over
    // different distances.
    const std::vector<std::string> alphabet = {"甲", "乙", "丙", "呷", "丁", "丁", "丁", "丁", "，", "\n", " ", "x"};
    const std::vector<std::u16string> tokens = {u"甲", u"乙", u"丙", u"呷", u"丁", u"?"};
    auto randomTerm = [&] {
        // The first four tokens are real characters, so each term has at least one and can match
        // something. Up to two more follow, which may be "?".
        std::u16string term = tokens[size_t(below(4))];
        for (int n = below(3); n > 0; --n) term += tokens[size_t(below(int(tokens.size())))];
        // Without the reversal a term could end with "?" but never begin with one.
        if (below(2)) std::reverse(term.begin(), term.end());
        return term;
    };
    int pagesWithPairs = 0;
    for (int round = 0; round < 16; ++round) {
        std::vector<std::vector<PageSegment>> pages(1 + size_t(below(10)));
        for (auto& segments : pages) {
            for (int s = below(3); s >= 0; --s) {
                std::string text;
                // One text in three is short, with up to 14 pieces; the others have up to 199,
                // long enough for words to be farther apart than the distance allows.
                for (int n = below(3) == 0 ? below(15) : below(200); n > 0; --n)
                    text += alphabet[size_t(below(int(alphabet.size())))];
                // s counts down to 0, so main text and notes alternate and the last segment is
                // main text. Three segments are main, note, main.
                segments.push_back({s % 2 ? SegmentType::kAnnotation : SegmentType::kMain, text});
            }
        }
        CollectionContent content = PagesOf(pages, {{kVariantA, kVariantB}});
        TempDir dir;
        const std::filesystem::path folder = WriteTo(dir, content);
        std::vector<std::vector<PositionedChar>> positions[3];  // by target
        for (const CollectionPage& page : content.pages) {
            // The expected positions come from the rendered page and not from the index, so the
            // comparison does not rest on the index being right.
            const std::vector<PositionedChar> all = PositionChars(RenderStoredPage(page), page.pageNumber);
            positions[0].push_back(all);
            for (int target : {1, 2}) {
                // A row is added for each page even if no character of it is kept, so that the row
                // number stays the entry number.
                auto& kept = positions[target].emplace_back();
                for (const PositionedChar& c : all) {
                    // The kept characters hold on to their positions in the whole page and are not
                    // numbered again, so text left out between them still counts as distance.
                    if ((c.type == SegmentType::kAnnotation) == (target == 2)) kept.push_back(c);
                }
            }
        }
        CIndex indexes[3];
        const int kinds[3] = {kIndexWhole, kIndexContent, kIndexDesc};
        for (int target = 0; target < 3; ++target) ASSERT_EQ(indexes[target].Open(folder, "Index", kinds[target]), 1);

        for (int q = 0; q < 12; ++q) {
            const std::u16string a = randomTerm(), b = randomTerm(), c = randomTerm();
            // Zero to 39, or the default in about one case of three. The number is written into
            // the query either way, so the short form without digits is not tried here.
            const uint32_t distance = below(3) == 0 ? kDefaultNearDistance : uint32_t(below(40));
            const std::u16string pair = a + u"~" + Utf8ToUtf16(std::to_string(distance)) + b;
            for (int target = 0; target < 3; ++target) {
                for (bool variants : {false, true}) {
                    CIndex& index = indexes[target];
                    // The pair alone, then with a word pages must not hold.
                    std::map<uint32_t, uint32_t> expected, expectedWithout;
                    for (uint32_t e = 0; e < positions[target].size(); ++e) {
                        const uint32_t places = BruteNearPlaces(a, b, distance, positions[target][e], variants);
                        if (places == 0) continue;
                        expected[e] = places;
                        // The excluded word removes whole pages and leaves the count of the others
                        // as it was.
                        if (BruteOccurrences(c, positions[target][e], variants).empty()) expectedWithout[e] = places;
                    }
                    const std::string trace = Utf8(pair) + " -" + Utf8(c) + ", round " + std::to_string(round) +
                                              ", target " + std::to_string(target) + ", variants " +
                                              std::to_string(variants);
                    for (bool exclude : {false, true}) {
                        std::u16string query = exclude ? pair + u" -" + c : pair;
                        ASSERT_TRUE(index.SearchAll(query, variants)) << trace;
                        // A map, because this test compares entries and counts but not the order
                        // in which they are listed.
                        std::map<uint32_t, uint32_t> actual;
                        for (int i = 0; i < index.GetResultCount(); ++i)
                            actual[index.GetResultEntries()[i]] = index.GetResultCounts()[i];
                        ASSERT_EQ(actual, exclude ? expectedWithout : expected) << trace << ", exclude " << exclude;
                    }
                    // Every listed page shows its places, one anchor each.
                    for (auto [entry, places] : expected) {
                        std::string html;
                        // The page view has to reach the same number by its own way: each place
                        // found by brute force gives one anchor, with overlapping occurrences
                        // already joined.
                        EXPECT_EQ(index.RenderPage(entry, html, pair, target, variants), int(places))
                            << trace << ", entry " << entry << "\n"
                            << html;
                    }
                    pagesWithPairs += int(expected.size());
                }
            }
        }
    }
    // Guards against a test that passes because its random terms find nothing. Each page counts
    // once for every target and variants setting that lists it.
    EXPECT_GT(pagesWithPairs, 300);
}

}  // namespace
