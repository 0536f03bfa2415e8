// The local alignment: scores and columns of small cases worked out by hand.
#include <gtest/gtest.h>

#include "text/codeconverter.h"
#include "similar/alignment.h"

namespace {

// Units of a text: the key is the code point, except that 学 stands for 學;
// characters after "(" up to ")" are a note's.
std::vector<AlignUnit> Units(std::u16string_view text) {
    std::vector<AlignUnit> units;
    bool note = false;
    for (char16_t c : text) {
        if (c == u'(' || c == u')') {
            note = c == u'(';
            continue;
        }
        units.push_back({c, c == u'学' ? int32_t(u'學') : int32_t(c), note, uint32_t(units.size())});
    }
    return units;
}

std::string Kinds(const Alignment& a) {
    std::string out;
    for (const AlignedColumn& c : a.columns) out += "svdoin"[int(c.kind)];
    return out;
}

TEST(Alignment, ScoresAndColumns) {
    struct Case {
        std::u16string passage, page;
        int32_t score;
        std::string kinds;
        size_t pageFirst, pageLast;
    } cases[] = {
        {u"學而時習之", u"丁丁學而時習之丁", 10, "sssss", 2, 6},
        {u"學而時習之", u"学而時習之", 10, "vssss", 0, 4},
        {u"學而時習之", u"學而習之", 6, "ssoss", 0, 3},          // one left out: 8 - 2
        {u"學而時習之", u"學而時丙習之", 8, "sssiss", 0, 5},      // one added: 10 - 2
        {u"學而時習之", u"學而(注文也)時習之", 10, "ssnnnsss", 0, 7},  // a note costs nothing
        {u"學而時習之", u"學而丙習之", 7, "ssdss", 0, 4},          // one in its place: 8 - 1
        {u"學而時習之", u"丙丁戊", 0, "", 0, 0},
    };
    CAligner aligner;
    for (const Case& c : cases) {
        const auto passage = Units(c.passage), page = Units(c.page);
        EXPECT_EQ(aligner.BestScore(passage, page), c.score);
        Alignment a = aligner.Align(passage, page);
        EXPECT_EQ(a.score, c.score);
        EXPECT_EQ(Kinds(a), c.kinds);
        if (c.score > 0) {
            EXPECT_EQ(a.pageFirst, c.pageFirst);
            EXPECT_EQ(a.pageLast, c.pageLast);
        }
    }
}

}  // namespace
