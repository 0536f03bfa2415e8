// Queries: word splitting, the syntax check and the and/or merges of the result set.
#include <gtest/gtest.h>

#include "builtcollection.h"
#include "search/index.h"

namespace {

using Result = std::vector<std::pair<uint32_t, uint32_t>>;

// One rejected character makes the whole count 0, however many good words come before it, as "仁 义
// a" shows. The rows fix the lower bound: U+00FF is refused, U+0100 counts as a word. U+3000
// separates words here just as a space does, but a tab is a rejected character.
TEST(CountKeywords, WordsAndRejectedCharacters) {
    struct Case {
        std::u16string query;
        int words;
    } cases[] = {
        {u"", 0},         {u"   ", 0},        {u"\u3000", 0}, {u"仁", 1},      {u"仁 義", 2},
        {u" 仁  義 ", 2}, {u"仁\u3000義", 2}, {u"*", 1},      {u"? *", 2},     {u"仁a", 0},
        {u"仁 9", 0},     {u"仁,義", 0},      {u"仁\t義", 0}, {u"·津兮", 0},   {u"\u00FF", 0},
        {u"\u0100", 1},   {u"仁＊義", 1},     {u"仁？", 1},   {u"仁 义 a", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CountKeywords(c.query), c.words) << c.query.size();
}

TEST(CheckQuery, NamesTheProblem) {
    EXPECT_EQ(CheckQuery(u"仁 義").kind, QueryProblem::kNone);
    EXPECT_EQ(CheckQuery(u" ").kind, QueryProblem::kEmpty);
    EXPECT_FALSE(CheckQuery(u"").Message().empty());

    QueryProblem letter = CheckQuery(u"孔子q");
    EXPECT_EQ(letter.kind, QueryProblem::kBadCharacter);
    EXPECT_EQ(letter.character, u'q');
    EXPECT_NE(letter.Message().find("「q」(U+0071)"), std::string::npos) << letter.Message();

    QueryProblem digit = CheckQuery(u"君 9");
    EXPECT_EQ(digit.character, u'9');
    EXPECT_NE(digit.Message().find("「9」"), std::string::npos);

    // A tab does not show in a message, so the code point is what the test looks for.
    QueryProblem tab = CheckQuery(u"君\t子");
    EXPECT_EQ(tab.kind, QueryProblem::kBadCharacter);
    EXPECT_NE(tab.Message().find("U+0009"), std::string::npos) << tab.Message();

    // A word is what the search takes between spaces: 300 units at most.
    std::u16string word(300, u'仁');
    // The limit holds for each word, not for the query: these 601 units pass.
    EXPECT_EQ(CheckQuery(word + u" " + word).kind, QueryProblem::kNone);
    // U+3000 does not end a word in this check, unlike in CountKeywords, so the word after "義 "
    // has 300 + 1 + 1 = 302 units. The message shortens the word but gives that length.
    QueryProblem tooLong = CheckQuery(u"義 " + word + u"\u3000仁");
    EXPECT_EQ(tooLong.kind, QueryProblem::kWordTooLong);
    EXPECT_EQ(tooLong.word, word + u"\u3000仁");
    EXPECT_NE(tooLong.Message().find("仁仁仁…"), std::string::npos) << tooLong.Message();
    EXPECT_NE(tooLong.Message().find("302"), std::string::npos) << tooLong.Message();
}

// 甲 (A) in entries 1, 4, 9 with 1, 2, 1 hits; 乙 (B) in 4, 9, 12 with 3, 1, 1; 丙 (X) nowhere.
class QueryOnPages : public ::testing::Test {
protected:
    // Entry numbers equal the indexes into texts, from 0. 丁 stays on the nine pages not
    // overwritten and occurs once in entry 4, which the three-word queries rely on.
    void SetUp() override {
        std::vector<std::string> texts(13, "丁");
        texts[1] = "甲";
        texts[4] = "甲丁甲乙乙乙";
        texts[9] = "甲乙";
        texts[12] = "乙";
        ASSERT_EQ(index.Open(WriteTo(dir, TextPages(texts)), "Index", kIndexWhole), 1);
    }
    // The query is taken by value because an accepted search rewrites the string it is given.
    Result Run(std::u16string query, bool any) {
        EXPECT_TRUE(any ? index.SearchAny(query, false) : index.SearchAll(query, false));
        return Current();
    }
    // Pairs keep the order of the result set, so comparisons also check the order of entries, not
    // only their hits.
    Result Current() const {
        Result result;
        EXPECT_EQ(index.GetResultEntries().size(), size_t(index.GetResultCount()));
        EXPECT_EQ(index.GetResultCounts().size(), size_t(index.GetResultCount()));
        for (int i = 0; i < index.GetResultCount(); ++i) {
            result.emplace_back(index.GetResultEntries()[i], index.GetResultCounts()[i]);
        }
        return result;
    }
    // Members are destroyed in reverse order, so the index goes before the directory that holds
    // its files; keep dir declared first.
    TempDir dir;
    CIndex index;
};

// Hits of the words are added up per entry: entry 4 has 2 of 甲 and 3 of 乙, which gives 5, and 丁
// makes it 6. A repeated word counts again, so "甲 甲" doubles each count. "** ?" is accepted but
// finds nothing.
TEST_F(QueryOnPages, AndOrExamples) {
    struct Case {
        std::u16string query;
        bool any;
        Result result;
    } cases[] = {
        {u"甲 乙", false, {{4, 5}, {9, 2}}},
        {u"甲 乙", true, {{1, 1}, {4, 5}, {9, 2}, {12, 1}}},
        {u"乙 甲", true, {{4, 5}, {9, 2}, {12, 1}, {1, 1}}},  // later words' new entries come after
        {u"甲 甲", false, {{1, 2}, {4, 4}, {9, 2}}},
        {u"甲 甲", true, {{1, 2}, {4, 4}, {9, 2}}},
        {u"丙 甲", true, {{1, 1}, {4, 2}, {9, 1}}},
        {u"甲 丙", false, {}},
        {u"丙 甲", false, {}},
        {u"  甲   乙 ", false, {{4, 5}, {9, 2}}},
        {u"甲\u3000乙", false, {{4, 1}, {9, 1}}},  // one word: the U+3000 has no slot and drops out
        {u"甲 乙 丁", false, {{4, 6}}},
        {u"甲 乙 丁",
         true,
         {{1, 1},
          {4, 6},
          {9, 2},
          {12, 1},
          {0, 1},
          {2, 1},
          {3, 1},
          {5, 1},
          {6, 1},
          {7, 1},
          {8, 1},
          {10, 1},
          {11, 1}}},
        {u"** ?", true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.query, c.any), c.result) << c.query.size() << " " << c.any;
}

// Each space is replaced one for one, leading, doubled and trailing ones included, so the length
// of the query stays the same.
TEST_F(QueryOnPages, SpacesBecomeIdeographicSpaces) {
    std::u16string query = u" 甲  乙 ";
    ASSERT_TRUE(index.SearchAll(query, false));
    EXPECT_EQ(query, u"\u3000甲\u3000\u3000乙\u3000");
    std::u16string second = u"甲 乙";
    ASSERT_TRUE(index.SearchAny(second, false));
    EXPECT_EQ(second, u"甲\u3000乙");
}

TEST_F(QueryOnPages, RejectedQueriesKeepThePreviousResult) {
    Run(u"甲", false);
    // This result has three entries, so a search that cleared it before refusing the query would
    // be noticed.
    const Result before = Current();
    // One query for each ground of refusal: a bad character, no text, only spaces, and a word of
    // 301 units, one over the limit.
    const std::u16string queries[] = {u"甲 a", u"", u"  ", u"甲 " + std::u16string(301, u'乙')};
    for (std::u16string query : queries) {
        std::u16string original = query;
        EXPECT_FALSE(index.SearchAll(query, false));
        EXPECT_FALSE(index.SearchAny(query, false));
        EXPECT_EQ(query, original);  // nothing rewritten either
        EXPECT_EQ(Current(), before);
    }
}

}  // namespace
