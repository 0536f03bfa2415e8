// Queries as a keyboard or a paste can make them, through the checking, the
// search of every index kind and the rendering of the result pages: every
// character class, very long words, thousands of words, wildcards alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "text/codeconverter.h"
#include "search/index.h"
#include "tests/corrupt/corruptcollection.h"

namespace {

// The outcome of one search: counts[i] belongs to entries[i], and two results are equal when both
// lists agree in order as well.
struct Result {
    std::vector<uint32_t> entries;
    std::vector<uint32_t> counts;
    bool operator==(const Result&) const = default;
};

// The three kinds of the golden collection, opened once.
class Torture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int kind = 0; kind < 3; ++kind) {
            // The collection is opened once per kind and shared by all tests of the suite. Each
            // search replaces the results held in the index, so tests must copy what they want to
            // keep.
            s_index[kind] = new CIndex;
            ASSERT_EQ(s_index[kind]->Open(ConformanceCollection(), "Index", kind), 1);
        }
    }
    static void TearDownTestSuite() {
        // The reference makes the null reach the array itself and not a copy of the pointer.
        for (CIndex*& index : s_index) {
            delete index;
            index = nullptr;
        }
    }

    // The query is taken by value because an accepted search rewrites the string it is given.
    static Result Search(std::u16string query, bool any = false, bool variants = false, int kind = 0) {
        CIndex& index = *s_index[kind];
        const bool accepted = any ? index.SearchAny(query, variants) : index.SearchAll(query, variants);
        // A rejected query would leave the previous results in the index, and the copy below would
        // then be stale. This check brings that to light.
        EXPECT_TRUE(accepted);
        // Copies both lists, so the result outlives the next search.
        return Result{index.GetResultEntries(), index.GetResultCounts()};
    }

    static CIndex* s_index[3];
};

CIndex* Torture::s_index[3] = {};

// The separator goes between units and not after the last: 200 times 之子 joined by U+3000 is 400 +
// 199 = 599 units.
std::u16string Repeat(std::u16string_view unit, size_t times, std::u16string_view separator = u"") {
    std::u16string text;
    for (size_t i = 0; i < times; ++i) {
        if (i) text += separator;
        text += unit;
    }
    return text;
}

struct TortureCase {
    const char* name;
    std::u16string query;
    // The verdict expected from CheckQuery. It also decides whether the searches must accept the
    // query.
    QueryProblem::Kind problem;
};

std::vector<TortureCase> Cases() {
    // One character but two UTF-16 units, which matters for the length limit: 150 of them fill a
    // word of 300 units.
    const std::u16string pair = u"\U00020021";  // 𠀡, in the golden collection
    // The limit of 300 units applies to a word and not to the query, so 3000 short words pass.
    // Wildcards count towards it. A long run joined by U+3000 is still one word here, since that
    // character does not split words at this stage. The NUL row states its length, as the literal
    // would otherwise end at the NUL.
    return {
        {"ASCII letter", u"之a", QueryProblem::kBadCharacter},
        {"ASCII digit", u"1之", QueryProblem::kBadCharacter},
        {"ASCII punctuation", u"之!", QueryProblem::kBadCharacter},
        {"tab", u"之\t子", QueryProblem::kBadCharacter},
        {"NUL", std::u16string(u"之\0子", 3), QueryProblem::kBadCharacter},
        {"line feed", u"之\n", QueryProblem::kBadCharacter},
        {"DEL", u"\x7F", QueryProblem::kBadCharacter},
        {"Latin-1 letter", u"之é", QueryProblem::kBadCharacter},
        {"Latin-1 no-break space", u"之\u00A0子", QueryProblem::kBadCharacter},
        {"U+00FF", u"\u00FF", QueryProblem::kBadCharacter},
        {"U+0100 (no slot)", u"\u0100", QueryProblem::kNone},
        {"Greek and Cyrillic", u"αЖ", QueryProblem::kNone},
        {"CJK", u"之", QueryProblem::kNone},
        {"CJK pair", u"子曰", QueryProblem::kNone},
        {"Extension A", u"\u3400", QueryProblem::kNone},
        {"compatibility ideograph", u"\uF900", QueryProblem::kNone},
        {"private use", u"\uE000\uF8FF", QueryProblem::kNone},
        {"Extension B pair", pair, QueryProblem::kNone},
        {"Extension B pair inside a word", u"之" + pair + u"子", QueryProblem::kNone},
        {"Extension B last slot", u"\U0002A6DF\U0002A6E0", QueryProblem::kNone},
        {"compatibility supplement", u"\U0002F800", QueryProblem::kNone},
        {"lone high surrogate", u"\xD840", QueryProblem::kNone},
        {"lone high surrogate at the end", u"之\xD840", QueryProblem::kNone},
        {"lone low surrogate", u"\xDC21之", QueryProblem::kNone},
        {"reversed pair", u"\xDC21\xD840", QueryProblem::kNone},
        {"two high surrogates", u"\xD840\xD840\xDC21", QueryProblem::kNone},
        {"hiragana", u"あいう", QueryProblem::kNone},
        {"katakana and long mark", u"アー", QueryProblem::kNone},
        {"small kana outside the slots", u"ぁ\u30F7", QueryProblem::kNone},
        {"ideographic space between words", u"之\u3000子", QueryProblem::kNone},
        {"ideographic space alone", u"\u3000\u3000", QueryProblem::kEmpty},
        {"spaces alone", u"   ", QueryProblem::kEmpty},
        {"empty", u"", QueryProblem::kEmpty},
        {"CJK punctuation", u"、。", QueryProblem::kNone},
        {"full-width question mark", u"之？子", QueryProblem::kNone},
        {"full-width asterisk", u"之＊子", QueryProblem::kNone},
        {"noncharacters and BOM", u"\uFFFE\uFFFF\uFEFF", QueryProblem::kNone},
        {"star alone", u"*", QueryProblem::kNone},
        {"question alone", u"?", QueryProblem::kNone},
        {"full-width question alone", u"？", QueryProblem::kNone},
        {"wildcards only", u"*?*？**", QueryProblem::kNone},
        {"star-separated question segments", u"之*??*子", QueryProblem::kNone},
        {"leading question then star", u"?*之", QueryProblem::kNone},
        {"word of 300 units", Repeat(u"之", 300), QueryProblem::kNone},
        {"word of 301 units", Repeat(u"之", 301), QueryProblem::kWordTooLong},
        {"word of 150 pairs", Repeat(pair, 150), QueryProblem::kNone},
        {"word of 5000 units", Repeat(u"子", 5000), QueryProblem::kWordTooLong},
        {"300 stars", Repeat(u"*", 300), QueryProblem::kNone},
        {"300 questions", Repeat(u"?", 300), QueryProblem::kNone},
        {"299 stars between characters", u"之" + Repeat(u"*", 298) + u"子", QueryProblem::kNone},
        {"150 segments", Repeat(u"之*", 150), QueryProblem::kNone},
        {"long word of U+3000 joined words", Repeat(u"之子", 200, u"\u3000"), QueryProblem::kWordTooLong},
        {"3000 words", Repeat(u"之", 3000, u" "), QueryProblem::kNone},
        {"3000 wildcard words", Repeat(u"?", 3000, u" "), QueryProblem::kNone},
        {"2000 mixed words", Repeat(u"之 子曰 ? " + pair + u" あ*い", 400, u" "), QueryProblem::kNone},
        {"3000 words, one rejected", Repeat(u"之", 3000, u" ") + u" x", QueryProblem::kBadCharacter},
    };
}

TEST_F(Torture, EveryQueryIsCheckedSearchedAndRenderedSanely) {
    int tried = 0;
    for (const TortureCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const QueryProblem problem = CheckQuery(c.query);
        EXPECT_EQ(problem.kind, c.problem);
        // A word that is too long is still counted as a keyword. Bad characters and empty queries
        // give zero.
        EXPECT_EQ(CountKeywords(c.query) > 0,
                  problem.kind != QueryProblem::kBadCharacter && problem.kind != QueryProblem::kEmpty);
        if (problem.kind != QueryProblem::kNone) {
            EXPECT_FALSE(problem.Message().empty());
            // The message may quote the query, so it is checked for being valid text as well as
            // for being there.
            EXPECT_TRUE(IsValidUtf8(problem.Message()));
        }
        // Each case runs twelve times: three kinds, with and without variants, matching all words
        // or any of them.
        for (int kind = 0; kind < 3; ++kind) {
            for (bool variants : {false, true}) {
                for (bool any : {false, true}) {
                    CIndex& index = *s_index[kind];
                    // A known search first puts results into the index, so that the check for a
                    // rejected query has something to compare.
                    std::u16string seed = u"之";
                    index.SearchAll(seed, false);
                    // This must be a copy, because the next search replaces the list inside the
                    // index.
                    const std::vector<uint32_t> before = index.GetResultEntries();
                    // A fresh copy for each run, since an accepted search changes the string and
                    // the next run needs the original.
                    std::u16string query = c.query;
                    const bool accepted =
                        any ? index.SearchAny(query, variants) : index.SearchAll(query, variants);
                    ++tried;
                    EXPECT_EQ(accepted, problem.kind == QueryProblem::kNone);
                    const auto& entries = index.GetResultEntries();
                    if (!accepted) {
                        // Rejection has to come before any state changes: neither the results nor
                        // the query string may differ afterwards.
                        EXPECT_EQ(entries, before) << "a rejected query leaves the results";
                        EXPECT_EQ(query, c.query);
                        continue;
                    }
                    // The accepted query no longer holds ASCII spaces, and this rewritten form is
                    // what rendering receives below.
                    EXPECT_EQ(std::count(query.begin(), query.end(), u' '), 0);
                    // A set drops repeats, so equal sizes mean that no entry is listed twice.
                    EXPECT_EQ(std::set<uint32_t>(entries.begin(), entries.end()).size(), entries.size());
                    // Rising order is required of the search for all words. For any word the order
                    // is left open here.
                    if (!any) {
                        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
                    }
                    for (uint32_t e : entries) {
                        EXPECT_LT(e, index.FileList().GetEntryCount());
                    }
                    // An entry without a hit must not be listed at all.
                    for (uint32_t n : index.GetResultCounts()) {
                        EXPECT_GT(n, 0u);
                    }
                    // The result pages, and a page that may hold none of the words.
                    std::vector<uint32_t> pages(entries.begin(),
                                                entries.begin() + std::min<size_t>(2, entries.size()));
                    // Entry 0 is added even when the search found nothing, so rendering runs for
                    // each accepted query. It may be rendered twice if it is also a result.
                    pages.push_back(0);
                    for (uint32_t e : pages) {
                        std::string html;
                        // The third kind of index uses target 1 and the second uses target 2, so
                        // the kind cannot be passed on as it is.
                        const int anchors = index.RenderPage(e, html, query,
                                                             kind == 0   ? 0
                                                             : kind == 2 ? 1
                                                                         : 2,
                                                             variants);
                        // Zero anchors are allowed, as entry 0 need not contain the words.
                        EXPECT_GE(anchors, 0);
                        // Marks must not cut a character in two, even when the query held lone
                        // surrogates.
                        EXPECT_TRUE(IsValidUtf8(html)) << "entry " << e;
                    }
                }
            }
        }
    }
    // Puts the number of runs into the test report, next to the line printed below.
    RecordProperty("queries", tried);
    std::printf("torture: %d query runs over %zu cases\n", tried, Cases().size());
}

TEST_F(Torture, CharactersWithoutASlotAreDroppedFromTheWord) {
    const Result plain = Search(u"之子");
    // If the plain word found nothing, the comparisons below would hold for empty results and
    // prove little.
    EXPECT_FALSE(plain.entries.empty());
    // U+3000 passed without conversion, lone surrogates, kana outside the slots, U+0100 and up.
    for (const char16_t* spelled :
         {u"之\u3000子", u"之\xD840子", u"\xDC00之子", u"之\u0100子", u"之、子", u"之ー子"}) {
        // The unit at index 1 is printed as a number, which names the odd character in the
        // spellings that have it in the middle.
        EXPECT_EQ(Search(spelled), plain) << int(spelled[1]);
    }
}

TEST_F(Torture, FullWidthQuestionIsAWildcardButFullWidthStarIsNot) {
    EXPECT_EQ(Search(u"之？子"), Search(u"之?子"));
    const Result star = Search(u"之＊子");
    const Result wildcard = Search(u"之*子");
    // A full-width star treated as a wildcard would make both results equal. The next check makes
    // sure that the real wildcard finds something.
    EXPECT_NE(star, wildcard);
    EXPECT_FALSE(wildcard.entries.empty());
}

TEST_F(Torture, WildcardOnlyWordsFindNothing) {
    // The yardstick for the search with any word, where a word of wildcards must add neither
    // entries nor counts.
    const Result alone = Search(u"之");
    for (const char16_t* only : {u"*", u"?", u"？", u"*?*", u"****"}) {
        EXPECT_TRUE(Search(only).entries.empty()) << "and";
        // When all words are required, a word that finds nothing empties the whole result, even
        // beside a common character.
        EXPECT_TRUE(Search(std::u16string(u"之 ") + only).entries.empty()) << "and with a word";
        EXPECT_EQ(Search(std::u16string(only) + u" 之", true), alone) << "or ignores it";
    }
}

TEST_F(Torture, ThousandsOfWordsAddUp) {
    const Result one = Search(u"之");
    // An empty list would let the loop over the counts pass without checking anything.
    ASSERT_FALSE(one.entries.empty());
    for (bool any : {false, true}) {
        const Result many = Search(Repeat(u"之", 3000, u" "), any);
        // The entries must agree before the counts are compared, as the loop pairs them by
        // position.
        ASSERT_EQ(many.entries, one.entries);
        for (size_t i = 0; i < one.counts.size(); ++i) {
            // Repeated words are not merged by the search: a page with 2 hits for one word reports
            // 6000 for 3000 copies.
            EXPECT_EQ(many.counts[i], 3000 * one.counts[i]);
        }
    }
}

TEST_F(Torture, SupplementaryCharactersAreFound) {
    const Result pair = Search(u"\U00020021");
    EXPECT_FALSE(pair.entries.empty());
    // The same pair after a lone high surrogate still forms the character.
    EXPECT_EQ(Search(u"\xD840\U00020021"), pair);
}

// Every hit of a longer word stands on a page of its character, with no more hits.
void ExpectWithin(const Result& part, const Result& whole) {
    for (size_t i = 0; i < part.entries.size(); ++i) {
        // A plain search through the list, so the helper does not depend on the order of entries.
        auto it = std::find(whole.entries.begin(), whole.entries.end(), part.entries[i]);
        // A failure leaves this helper but not the calling test, so later calls still run. Without
        // it the next line would read past the counts.
        ASSERT_NE(it, whole.entries.end()) << part.entries[i];
        // Each hit of the longer word contains the character, so its count on a page cannot be
        // higher than the character's own.
        EXPECT_LE(part.counts[i], whole.counts[size_t(it - whole.entries.begin())]);
    }
}

TEST_F(Torture, LongWordsAtTheLimitReturn) {
    const Result one = Search(u"之");
    // Exactly 300 units, the longest word accepted. No page holds such a run, so the result is
    // empty but the search must come back.
    EXPECT_TRUE(Search(Repeat(u"之", 300)).entries.empty());
    // Here 299 question marks and one character fill the limit, and 之* 150 times does so with as
    // many segments. The last word, 1 + 149 * 2 = 299 units, stays one below it. Patterns like
    // these leave many ways to place a match, so returning at all is part of the test.
    ExpectWithin(Search(Repeat(u"?", 299) + u"之"), one);
    ExpectWithin(Search(Repeat(u"之*", 150)), one);
    ExpectWithin(Search(u"之" + Repeat(u"*?", 149)), one);
}

}  // namespace
