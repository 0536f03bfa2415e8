/*
 * Checks the code that splits a search keyword into pattern pieces and marks full matches of them
 * in a text segment with anchors and bold tags. ParsePattern cuts the keyword at runs of * and ?,
 * and HighlightSegment looks for the pieces in order, appends to the output and advances the
 * counter that numbers the anchors. Expected strings are put together with Anchor, Hit and Gap.
 * Besides the hand-worked cases, NaiveHighlight does the same scan in a plain form, and random
 * segments are run through both to compare text and counter.
 */
#include "store/highlight.h"

#include <gtest/gtest.h>

namespace {

// Three-byte characters stand for the letters of the worked examples.
const std::string A = "\xE4\xB8\x80";  // 一
const std::string B = "\xE4\xBA\x8C";  // 二
const std::string X = "\xE4\xB8\x89";  // 三
const std::string Y = "\xE5\x9B\x9B";  // 四
const std::string C = "\xE4\xBA\x94";  // 五

// Written out again here and not taken from kHitOpen and kHitClose, so that a change to the markup
// makes FixedMarkup fail instead of silently changing the expected strings too.
const std::string kOpen = "<b style='color:red;background:#D9D9D9;'>";
const std::string kClose = "</b>";

std::string Anchor(const char* digits) {
    return std::string("<a name=\"") + digits + "\"></a>";
}
// A matched piece has its anchor in front of the bold tag, while the text filling a run of
// question marks has it inside. Both use up one anchor number.
std::string Hit(const char* digits, const std::string& bytes) {
    return Anchor(digits) + kOpen + bytes + kClose;
}
std::string Gap(const char* digits, const std::string& bytes) {
    return kOpen + Anchor(digits) + bytes + kClose;
}

TEST(StoreHighlight, FixedMarkup) {
    EXPECT_EQ(kOpen.size(), 41u);
    EXPECT_EQ(kHitOpen, kOpen);
    EXPECT_EQ(kHitClose, kClose);
    EXPECT_EQ(Anchor("0000").size(), 19u);
    // Numbers are padded to at least four digits and grow beyond that without being cut, so 10000
    // takes five.
    std::string out;
    AppendAnchor(out, 7);
    AppendAnchor(out, 9999);
    AppendAnchor(out, 10000);
    EXPECT_EQ(out, Anchor("0007") + Anchor("9999") + Anchor("10000"));
}

struct PatternCase {
    const char* keyword;
    std::vector<FilterItem> items;
};

// A run of wildcards between two pieces becomes one item: with a star anywhere in the run the next
// piece is AfterStar, otherwise gap counts the question marks. Leading question marks and trailing
// wildcards are dropped, so a keyword of wildcards alone gives no items.
TEST(StoreHighlight, ParsePattern) {
    using K = FilterItem;
    const PatternCase cases[] = {
        {"AB", {{K::Leading, "AB", 0}}},
        {"A?B", {{K::Leading, "A", 0}, {K::AfterQuestion, "B", 1}}},
        {"A??B", {{K::Leading, "A", 0}, {K::AfterQuestion, "B", 2}}},
        {"A?B?C", {{K::Leading, "A", 0}, {K::AfterQuestion, "B", 1}, {K::AfterQuestion, "C", 1}}},
        {"?A", {{K::Leading, "A", 0}}},
        {"??A?", {{K::Leading, "A", 0}}},
        {"A?", {{K::Leading, "A", 0}}},
        {"*A", {{K::AfterStar, "A", 0}}},
        {"A*B", {{K::Leading, "A", 0}, {K::AfterStar, "B", 0}}},
        {"A**B*", {{K::Leading, "A", 0}, {K::AfterStar, "B", 0}}},
        {"A*?B", {{K::Leading, "A", 0}, {K::AfterStar, "B", 0}}},
        {"A*??*B", {{K::Leading, "A", 0}, {K::AfterStar, "B", 0}}},
        {"A?B*C??D",
         {{K::Leading, "A", 0},
          {K::AfterQuestion, "B", 1},
          {K::AfterStar, "C", 0},
          {K::AfterQuestion, "D", 2}}},
        {"*", {}},
        {"?", {}},
        {"**??*?", {}},
        {"", {}},
    };
    for (const PatternCase& c : cases) {
        std::vector<FilterItem> items;
        ParsePattern(c.keyword, items);
        ASSERT_EQ(items.size(), c.items.size()) << c.keyword;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].kind, c.items[i].kind) << c.keyword << " " << i;
            EXPECT_EQ(items[i].bytes, c.items[i].bytes) << c.keyword << " " << i;
            if (items[i].kind == K::AfterQuestion) {
                EXPECT_EQ(items[i].gap, c.items[i].gap) << c.keyword;
            }
        }
    }
}

struct HighlightCase {
    const char* label;
    std::string keyword;
    std::string text;
    int32_t counterBefore;
    std::string expected;
    int32_t counterAfter;
};

class StoreHighlightSegment : public ::testing::TestWithParam<HighlightCase> {};

// The text already in out must stay, and the counter is carried in and out, so several segments
// can share one output and one run of anchor numbers.
TEST_P(StoreHighlightSegment, MarksEveryFullMatch) {
    const HighlightCase& c = GetParam();
    std::string out = "kept:";
    int32_t counter = c.counterBefore;
    HighlightSegment(Seg{c.text, kMainText}, c.keyword, out, counter);
    EXPECT_EQ(out, "kept:" + c.expected);
    EXPECT_EQ(counter, c.counterAfter);
}

// A question mark stands for three bytes, not for one character: "xyz" fills one, while "x" and a
// three-byte character make 4 bytes and do not fill two. A star covers any run, even an empty one,
// that contains neither "<p>" nor "<h4>" in exactly that spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreHighlightSegment,
    ::testing::Values(
        HighlightCase{"two_matches", A + B, X + A + B + Y + A + B, 0,
                      X + Hit("0000", A + B) + Y + Hit("0001", A + B), 2},
        HighlightCase{"question", A + "?" + B, A + X + B, 0, Hit("0000", A) + Gap("0001", X) + Hit("0002", B),
                      3},
        HighlightCase{"two_questions", A + "??" + B, "x" + A + X + Y + B, 5,
                      "x" + Hit("0005", A) + Gap("0006", X + Y) + Hit("0007", B), 8},
        HighlightCase{"star", A + "*" + B, A + X + Y + B, 0, Hit("0000", A) + X + Y + Hit("0001", B), 2},
        HighlightCase{"star_empty_run", A + "*" + B, A + B, 0, Hit("0000", A) + Hit("0001", B), 2},
        HighlightCase{"star_stops_at_paragraph", A + "*" + B, A + "<p>" + B, 0, A + "<p>" + B, 0},
        HighlightCase{"star_stops_at_heading", A + "*" + B, A + "<h4>" + B, 0, A + "<h4>" + B, 0},
        HighlightCase{"star_barriers_are_exact", A + "*" + B, A + "<P><h4 x>" + B, 0,
                      Hit("0000", A) + "<P><h4 x>" + Hit("0001", B), 2},
        HighlightCase{"star_retries_after_barrier", A + "*" + B, A + "<p>" + A + X + B, 0,
                      A + "<p>" + Hit("0000", A) + X + Hit("0001", B), 2},
        HighlightCase{"leading_star", "*" + B, A + B + B, 0, A + Hit("0000", B) + Hit("0001", B), 2},
        HighlightCase{"question_found_later", A + "?" + B, A + X + C + A + X + B, 0,
                      A + X + C + Hit("0000", A) + Gap("0001", X) + Hit("0002", B), 3},
        HighlightCase{"question_not_found", A + "?" + B, A + X + C + "more", 0, A + X + C + "more", 0},
        HighlightCase{"question_past_end", A + "?" + B, A + "xy", 0, A + "xy", 0},
        HighlightCase{"leading_question", "?" + A, X + A, 0, X + Hit("0000", A), 1},
        HighlightCase{"trailing_question", A + "?", A + X + A, 0, Hit("0000", A) + X + Hit("0001", A), 2},
        HighlightCase{"case_sensitive", "ab", "AB ab aB", 0, "AB " + Hit("0000", "ab") + " aB", 1},
        HighlightCase{"three_ascii_fill_one_question", A + "?" + B, A + "xyz" + B, 0,
                      Hit("0000", A) + Gap("0001", "xyz") + Hit("0002", B), 3},
        HighlightCase{"ascii_and_cjk_are_not_two_questions", A + "??" + B, A + "x" + X + B, 0,
                      A + "x" + X + B, 0},
        HighlightCase{"markup_is_not_skipped", "br", "x<br>y", 0, "x<" + Hit("0000", "br") + ">y", 1},
        HighlightCase{"markup_inside_keyword_hides_it", A + B, A + "<br>" + B, 0, A + "<br>" + B, 0},
        HighlightCase{"overlapping_matches", A + A, A + A + A, 0, Hit("0000", A + A) + A, 1},
        HighlightCase{"five_digit_anchor", A, A + A, 9999, Hit("9999", A) + Hit("10000", A), 10001},
        HighlightCase{"only_wildcards", "*?*", A + B, 3, A + B, 3},
        HighlightCase{"empty_keyword", "", A + B, 3, A + B, 3}, HighlightCase{"empty_text", A, "", 0, "", 0},
        // After the "*" piece stops at a barrier the walk goes on: the "?" piece
        // still moves the position, so the next attempt starts past the A at 9.
        HighlightCase{"walk_continues_after_barrier", A + "*" + X + "?" + A, A + "<p>" + Y + A + X + B + A, 0,
                      A + "<p>" + Y + A + X + B + A, 0},
        HighlightCase{"three_pieces", A + "*" + B + "?" + C, A + X + B + Y + C + "!", 0,
                      Hit("0000", A) + X + Hit("0001", B) + Gap("0002", Y) + Hit("0003", C) + "!", 4}),
    [](const auto& info) { return std::string(info.param.label); });

// The same result as the plain forward scans with the barrier searches
// repeated at every step, on many random segments.
void NaiveHighlight(std::string_view text, const std::vector<FilterItem>& pattern, std::string& out,
                    int32_t& counter) {
    if (pattern.empty()) {
        out.append(text);
        return;
    }
    const size_t E = text.size();
    // A missing needle is reported as E, so "not found" sorts after every real position and the
    // comparisons below need no special case.
    const auto find = [&](std::string_view needle, size_t from) {
        const size_t at = text.find(needle, from);
        return at == std::string_view::npos ? E : at;
    };
    // Text before C has been output and F is where the next piece is looked for. The first item is
    // Leading or AfterStar, and both move F forward, so each pass makes progress and the loop
    // ends.
    size_t C = 0, F = 0;
    while (C < E) {
        std::vector<size_t> hits;
        for (const FilterItem& item : pattern) {
            if (item.kind == FilterItem::Leading) {
                const size_t at = find(item.bytes, F);
                if (at < E) hits.push_back(at);
                // Once F is E the remaining items find nothing, the hit count falls short, and the
                // rest of the text is copied unmarked.
                F = at < E ? at + item.bytes.size() : E;
            } else if (item.kind == FilterItem::AfterStar) {
                if (F == E) continue;
                const size_t at = find(item.bytes, F), p = find("<p>", F), h = find("<h4>", F);
                // A barrier counts only if it lies strictly before the piece, so a piece that
                // itself starts with "<p>" can still match there. "<p>" is tested first even when
                // "<h4>" comes earlier: with h = 0, p = 4 and at = 7, F becomes 7, not 4.
                if (p < at) {
                    F = p + 3;
                } else if (h < at) {
                    F = h + 4;
                } else if (at < E) {
                    hits.push_back(at);
                    F = at + item.bytes.size();
                } else {
                    F = E;
                }
            } else if (F != E && F + 3 * size_t(item.gap) < E) {
                const size_t I = F + 3 * size_t(item.gap), at = find(item.bytes, I);
                if (at == I) {
                    hits.push_back(at);
                    F = at + item.bytes.size();
                } else if (at == E) {
                    F = E;
                }
            }
        }
        // An item adds at most one hit, so equal sizes mean that all pieces matched and that
        // hits[k] belongs to pattern[k]. F is then the end of the last hit.
        if (hits.size() == pattern.size()) {
            out.append(text.substr(C, hits[0] - C));
            for (size_t k = 0; k < hits.size(); ++k) {
                AppendAnchor(out, counter++);
                out += kOpen + pattern[k].bytes + kClose;
                if (k + 1 == hits.size()) break;
                // s is the end of this hit, so the text up to the next hit is what the wildcard
                // covered. Only a question-mark gap is wrapped and numbered; star text is copied
                // as it is.
                const size_t s = hits[k] + pattern[k].bytes.size();
                if (pattern[k + 1].kind == FilterItem::AfterQuestion) {
                    out += kOpen;
                    AppendAnchor(out, counter++);
                    out += std::string(text.substr(s, hits[k + 1] - s)) + kClose;
                } else {
                    out.append(text.substr(s, hits[k + 1] - s));
                }
            }
        } else {
            // An incomplete match is copied without markup and without using anchor numbers, so no
            // text is lost and the counter stays free of gaps.
            out.append(text.substr(C, F - C));
        }
        C = F;
    }
}

TEST(StoreHighlight, AgreesWithPlainScansOnRandomSegments) {
    // The loose "<", ">" and "p" can combine into a "<p>" across atoms, and the keyword atoms
    // contain "<p>" as well, so barriers and pieces often meet or overlap.
    const std::vector<std::string> atoms = {A, B, X, "<p>", "<h4>", "a", "b", "<", ">", "p"};
    const std::vector<std::string> keyAtoms = {A, B, X, "a", "b", "*", "?", "<p>", "p"};
    uint32_t state = 2024;
    // A fixed seed makes every run use the same segments. The shift drops the low bits, which
    // repeat after short cycles in a generator that wraps at a power of two.
    const auto next = [&](size_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text, keyword;
        const size_t length = next(40);
        for (size_t i = 0; i < length; ++i) text += atoms[next(atoms.size())];
        const size_t keyLength = 1 + next(5);
        for (size_t i = 0; i < keyLength; ++i) keyword += keyAtoms[next(keyAtoms.size())];
        // The plain scan gets its items from the same ParsePattern that is tested above, so this
        // comparison checks the scanning only. A parsing error has to be caught by the table in
        // ParsePattern's own test.
        std::vector<FilterItem> pattern;
        ParsePattern(keyword, pattern);
        std::string expected, actual;
        int32_t expectedCounter = 0, actualCounter = 0;
        NaiveHighlight(text, pattern, expected, expectedCounter);
        HighlightSegment(Seg{text, kMainText}, keyword, actual, actualCounter);
        ASSERT_EQ(actual, expected) << "keyword " << keyword << " text " << text;
        ASSERT_EQ(actualCounter, expectedCounter);
    }
}

}  // namespace
