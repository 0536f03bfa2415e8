// The variant-character table: parsing, folding and the written forms of keywords.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "text/codeconverter.h"
#include "search/index.h"
#include "search/varianttable.h"
#include "searchfixture.h"

namespace {

using Groups = std::vector<std::vector<uint32_t>>;

// The rules these cases pin: leading blanks, one sign and one 0x are skipped, and reading stops at
// the first character that is no hexadecimal digit, so "9F50h" gives 9F50 and "h9F50" gives 0. A
// minus negates in 32 bits, so "-1" is FFFFFFFF, but a value too large gives FFFFFFFF with either
// sign.
TEST(VariantTable, PiecesReadLikeStrtoul) {
    struct Case {
        const char* piece;
        uint32_t value;
    } cases[] = {
        {"4E07", 0x4E07},
        {"4e07", 0x4E07},
        {"4E07\r", 0x4E07},
        {"\r", 0},
        {" 0x5C14", 0x5C14},
        {"0X723E", 0x723E},
        {"+5C06", 0x5C06},
        {"9F50h", 0x9F50},
        {"h9F50", 0},
        {"0x", 0},
        {"0xg", 0},
        {"", 0},
        {"\t 2123D", 0x2123D},
        {"-1", 0xFFFFFFFF},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"100000000", 0xFFFFFFFF},
        {"-100000000", 0xFFFFFFFF},
        {"- 5", 0},
        {"+-5", 0},
        {"0x0x5", 0},
    };
    // The piece is quoted in the message so that an empty or blank one can still be seen.
    for (const Case& c : cases) EXPECT_EQ(ReadHexPiece(c.piece), c.value) << '"' << c.piece << '"';
}

// A group's number is its place in the parsed list, and slots are counted from it. Whether an odd
// line yields a group therefore matters for the lines after it: a truly empty line shifts nothing,
// while a line of commas or a lone carriage return takes a number.
TEST(VariantTable, LinesAndPieces) {
    struct Case {
        const char* what;
        std::string bytes;
        Groups groups;
    } cases[] = {
        {"empty line takes no number", "4E07,842C\n\n5219,5247\n", {{0x4E07, 0x842C}, {0x5219, 0x5247}}},
        {"CRLF: the empty line becomes {0}",
         "4E07,842C\r\n\r\n5219,5247\r\n",
         {{0x4E07, 0x842C}, {0}, {0x5219, 0x5247}}},
        {"line of commas is an empty group", "4E07\n,,\n842C", {{0x4E07}, {}, {0x842C}}},
        {"comma runs are one separator", ",8C13,,,8B02,", {{0x8C13, 0x8B02}}},
        {"blank line is the group {0}", "  \n4E07", {{0}, {0x4E07}}},
        {"no final line feed", "4E07", {{0x4E07}}},
        {"leading line feeds", "\n\n4E07\n", {{0x4E07}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVariantTable(c.bytes), c.groups) << c.what;
}

// Works on an index that is never opened: the variant table is loaded on its own, so folding and
// expansion need no collection.
class VariantIndex : public ::testing::Test {
protected:
    // Has to return void, since ASSERT_TRUE leaves the function by a plain return. That return
    // ends Load only, not the test that called it.
    void Load(const std::string& table) {
        WriteFile(dir.path() / "yitizi.txt", table);
        ASSERT_TRUE(index.LoadVariantTable(dir.path()));
    }
    TempDir dir;
    CIndex index;
};

// A table is loaded first so that there are groups to lose: a failed load must clear the earlier
// ones instead of leaving them in force.
TEST_F(VariantIndex, MissingTableLeavesNoGroups) {
    Load("4E07,842C\n");
    std::filesystem::remove(dir.path() / "yitizi.txt");
    EXPECT_FALSE(index.LoadVariantTable(dir.path()));
    EXPECT_TRUE(index.VariantGroups().empty());
    // 7 is only a marker: a character that does not fold must leave the caller's slot as it was.
    int32_t slot = 7;
    EXPECT_FALSE(index.FoldVariant(0x4E07, slot));
    EXPECT_EQ(slot, 7);
}

TEST_F(VariantIndex, FirstGroupWins) {
    // 60E1 is in groups 3 and 7; 2123D is a supplementary member.
    Load("540E,5F8C\n5219,5247\n6076,60E1\n60E1,60AA\n4E00\n4E01\n4E02\n60E1\n571F,2123D\n");
    // Slots run from 88065 in file order, counting groups from zero. 60E1 first stands in group 2,
    // giving 88065 + 2 = 88067, and its later groups have no say; 60AA beside it in group 3 still
    // gets 88068. 123D equals the low 16 bits of 2123D and must not fold.
    struct Case {
        uint32_t cp;
        bool folded;
        int32_t slot;
    } cases[] = {
        {0x540E, true, 88065}, {0x5F8C, true, 88065},  {0x5247, true, 88066}, {0x60E1, true, 88067},
        {0x60AA, true, 88068}, {0x2123D, true, 88073}, {0x123D, false, 99},   {0x4E03, false, 99},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that the expected 99 proves the slot was left alone.
        int32_t slot = 99;
        EXPECT_EQ(index.FoldVariant(c.cp, slot), c.folded) << std::hex << c.cp;
        EXPECT_EQ(slot, c.slot) << std::hex << c.cp;
    }
}

// The last usable slot is 99999. With group 0 at 88065 that leaves room for 99999 - 88065 + 1 =
// 11935 groups; the table here has two more, and both together give one message.
TEST_F(VariantIndex, GroupsBeyondTheSlotsAreIgnoredWithAMessage) {
    std::string table;
    char line[16];
    for (int g = 0; g < kMaxVariantGroups + 2; ++g) {
        std::snprintf(line, sizeof line, "%X\n", 0x100000 + g);
        table += line;
    }
    // In place before the load and read after the groups were asked for, so a message from either
    // step is counted.
    RecordingReporter recorder;
    Load(table);
    EXPECT_EQ(index.VariantGroups().size(), size_t(kMaxVariantGroups));
    EXPECT_EQ(recorder.messages.size(), 1u);
    int32_t slot = 0;
    EXPECT_TRUE(index.FoldVariant(0x100000 + kMaxVariantGroups - 1, slot));
    EXPECT_EQ(slot, 99999);
    EXPECT_FALSE(index.FoldVariant(0x100000 + kMaxVariantGroups, slot));
}

// A search asks for a few characters, which are found by scanning the text:
// each must get the group the parsed and indexed table gives it.
// Tables of plain upper-case hexadecimal, as the builder writes them, are
// searched as text: the same answers.
TEST(VariantTable, ScanningFindsTheGroupOfTheIndex) {
    // The tables hold traps for a search in the text: 3400 is also part of 34001 and 13400, 05219
    // has a leading zero, and in "3400\r0" the piece ends at the carriage return. Blank lines and
    // lines of commas test that the scan counts groups as the parser does.
    for (const std::string table :
         {"\n4E07,842C\r\n\r\n5219,,5247\n,,\n 0x5C14,+5C06,9F50h\n4E07,60E1\n  \n842C\n2123D,5219\n3400",
          "4E07,842C\r\n\r\n\n05219,,5247\n,,\n3400\r,34001,13400\n4E07,60E1\n\r\n842C\n2123D,"
          "5219\n\r3401\n3400",
          "\n\n1,2\n3400\r0,2\n842C"}) {
        SCOPED_TRACE(table);
        TempDir dir;
        WriteFile(dir.path() / "yitizi.txt", table);
        // Besides characters of the tables this asks for absent ones, for 0, which blank pieces
        // read as, and for 14E07, which shares its low 16 bits with 4E07.
        std::vector<uint32_t> asked = {0,       1,       2,      3,      0x3400,     0x3401,
                                       0x34001, 0x13400, 0x5219, 0x842C, 0xFFFFFFFF, 0x4E07 + 0x10000};
        for (const auto& group : ParseVariantTable(table))
            asked.insert(asked.end(), group.begin(), group.end());
        // The small limits cut the longer tables short. In the first one 5219 first stands in
        // group 2, so it lies past a limit of 2 but within a limit of 5.
        for (size_t maxGroups : {size_t(2), size_t(5), size_t(100)}) {
            CVariantTable indexed(maxGroups);
            indexed.Reset(dir.path());
            // Asking for the groups before any lookup makes this table parse the file, so its
            // answers can serve as the reference.
            ASSERT_LE(indexed.Groups().size(), maxGroups);
            for (uint32_t cp : asked) {
                // A new table for each character keeps each lookup the first of its table, and so
                // a scan.
                CVariantTable scanning(maxGroups);
                scanning.Reset(dir.path());
                EXPECT_EQ(scanning.FirstGroupOf(cp), indexed.FirstGroupOf(cp))
                    << std::hex << cp << " of " << maxGroups;
            }
            // Past a handful of characters the table is indexed; the answers stay.
            CVariantTable many(maxGroups);
            many.Reset(dir.path());
            // The first round passes from scanning to the index on its way; the second asks the
            // same characters again after the change.
            for (int round = 0; round < 2; ++round) {
                for (uint32_t cp : asked)
                    EXPECT_EQ(many.FirstGroupOf(cp), indexed.FirstGroupOf(cp)) << std::hex << cp;
            }
        }
    }
}

// The whole-query expansion with the renderer's duplicate skip, done the long way.
std::vector<std::u16string> ReferenceExpansion(const CIndex& index, std::u16string_view text) {
    // One list per character of the query, blanks included, holding the forms it can take in group
    // order.
    std::vector<std::vector<std::u16string>> alternatives;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        uint32_t cp = CodePointAt(text, i, units);
        auto& alt = alternatives.emplace_back();
        for (const auto& group : index.VariantGroups()) {
            if (std::find(group.begin(), group.end(), cp) == group.end()) continue;
            for (uint32_t m : group) {
                std::u16string s;
                AppendUtf16(s, m);
                alt.push_back(s);
            }
            break;
        }
        // A character without a group, such as a blank, "*" or "?", stands for itself.
        if (alt.empty()) alt.emplace_back(text.substr(i, units));
        i += units;
    }
    std::vector<std::u16string> keywords;
    // One wheel per character, the last turning fastest. The number of rounds is the product of
    // the list sizes, so this way suits short texts only.
    std::vector<size_t> odo(alternatives.size(), 0);
    for (;;) {
        std::u16string combination;
        for (size_t k = 0; k < odo.size(); ++k) combination += alternatives[k][odo[k]];
        std::u16string word;
        // The added blank ends the last word, so it is stored by the same branch as the others.
        combination += u' ';
        for (char16_t u : combination) {
            if (u == u' ' || u == u'\u3000') {
                if (!word.empty() && std::find(keywords.begin(), keywords.end(), word) == keywords.end()) {
                    keywords.push_back(word);
                }
                word.clear();
            } else {
                word += u;
            }
        }
        // Carries like an odometer: with sizes 2 and 3, {0,2} becomes {1,0}. When the first wheel
        // wraps too, k reaches 0 and the combinations are done; an empty text has no wheels and
        // stops after one round.
        size_t k = odo.size();
        while (k > 0 && ++odo[k - 1] == alternatives[k - 1].size()) odo[--k] = 0;
        if (k == 0) break;
    }
    return keywords;
}

TEST_F(VariantIndex, ExpansionMatchesTheWholeQueryExpansion) {
    // A={4E00,4E01}, B={4E02,4E03,4E04}, C={4E05,4E00}(4E00 is first in group 0), D=4E06 alone.
    Load("4E00,4E01\n4E02,4E03,4E04\n4E05,4E00,4E01\n4E07,4E07,4E08\n20000,4E09\n");
    // 万 stands twice in its own group, so equal forms must drop out; 𠀀 takes two UTF-16 units; 丄
    // is the last member of its group, yet its forms begin with 丂.
    const char16_t* texts[] = {
        u"一",    u"一丂",   u"一丂\u3000丂一", u"丆 一\u3000丂丆", u"  丅  一 ",
        u"万 丈", u"一*丂?", u"丂丂 丂",        u"𠀀三 三",         u"丄",
    };
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(index.ExpandVariants(texts[i]), ReferenceExpansion(index, texts[i])) << "text " << i;
    }
}

TEST_F(VariantIndex, ExpansionExamples) {
    Load("4E00,4E01\n4E02\n4E03,4E04,4E05\n");
    // Three characters with groups of 2, 1 and 3 members: 6 forms.
    std::vector<std::u16string> forms = index.ExpandVariants(u"一丂七");
    EXPECT_EQ(forms, (std::vector<std::u16string>{u"一丂七", u"一丂丄", u"一丂丅", u"丁丂七", u"丁丂丄",
                                                  u"丁丂丅"}));
    // First forms of all words, then the last word's further forms, then the first word's.
    EXPECT_EQ(index.ExpandVariants(u"一\u3000七"),
              (std::vector<std::u16string>{u"一", u"七", u"丄", u"丅", u"丁"}));
    EXPECT_TRUE(index.ExpandVariants(u"").empty());
    EXPECT_TRUE(index.ExpandVariants(u" \u3000 ").empty());
}

TEST_F(VariantIndex, SupplementaryMembersAreWholeCodePoints) {
    Load("571F,2123D\n");
    EXPECT_EQ(index.ExpandVariants(u"土"), (std::vector<std::u16string>{u"土", u"\U0002123D"}));
    // The forms follow the order of the group, not the character asked for, so 土 comes first here
    // too.
    EXPECT_EQ(index.ExpandVariants(u"\U0002123D"), (std::vector<std::u16string>{u"土", u"\U0002123D"}));
    // A unit equal to the low 16 bits of a member is not that member.
    EXPECT_EQ(index.ExpandVariants(u"\u123D"), (std::vector<std::u16string>{u"\u123D"}));
}

TEST_F(VariantIndex, FormsOfOneWordAreBounded) {
    // Twenty characters with three forms each: only the first 4096 forms of the word.
    Load("4E00,4E01,4E02\n");
    // Without a bound this word would have 3^20 forms, about 3.5 billion.
    std::u16string word(20, u'一');
    std::vector<std::u16string> forms = index.ExpandVariants(word + u" 一");
    // The bound counts for each word by itself: 4096 forms of the long word and the full three of
    // the short one.
    ASSERT_EQ(forms.size(), size_t(kMaxFormsPerWord) + 3);
    EXPECT_EQ(forms[0], word);
    EXPECT_EQ(forms[1], u"一");  // first form of the second word
    EXPECT_EQ(forms[2], u"丁");  // its further forms come before the first word's
    EXPECT_EQ(forms[3], u"丂");
    EXPECT_EQ(forms[4], word.substr(0, 19) + u"丁");
    // Form 4095 of the word: 4095 is 12121200 in base 3 over the last eight characters.
    EXPECT_EQ(forms.back(), std::u16string(12, u'一') + u"丁丂丁丂丁丂一一");
}

}  // namespace
