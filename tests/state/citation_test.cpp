#include "platform/citation.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/pageref.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(CitationTest, PageLabelFromTitle) {
    const std::pair<QString, QString> cases[] = {
        {u"孟子 卷第一 1a"_s, u"1a"_s},
        {u"史記 卷一百三十 12b"_s, u"12b"_s},
        {u"孟子\u3000卷第一\u30001a"_s, u"1a"_s},
        {u"孟子 卷第一 1a "_s, u"1a"_s},
        {u"3b"_s, u"3b"_s},
        {u"召南"_s, {}},
        {u"孟子 卷第一"_s, {}},
        {u"孟子 卷第一 1A"_s, {}},
        {u"孟子 卷第一 a1"_s, {}},
        {u"孟子 卷第一 12345a"_s, {}},
        {u"孟子 卷第一1a"_s, {}},  // glued to a word: not a label
        {u"孟子 卷第一 ３ａ"_s, {}},
        {{}, {}},
    };
    for (const auto& [title, label] : cases) EXPECT_EQ(PageLabelFromTitle(title), label) << title.toStdString();
}

TEST(CitationTest, CitationText) {
    struct Case {
        QString book, volume;
        int page;
        QString label, expected;
    };
    const Case cases[] = {
        {u"孟子"_s, u"卷第一"_s, 3, u"1a"_s, u"『孟子』卷第一, p. 3 (1a)"_s},
        {u"國風"_s, u"周南"_s, 2, {}, u"『國風』周南, p. 2"_s},
        {u"離騷"_s, u"離騷"_s, 1, {}, u"『離騷』, p. 1"_s},
        {{}, u"詩經"_s, 4, {}, u"『詩經』, p. 4"_s},
        {u"孟子"_s, u"卷第一"_s, 0, {}, u"『孟子』卷第一"_s},
        {{}, {}, 0, u"1a"_s, u"1a"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CitationText(c.book, c.volume, c.page, c.label), c.expected) << c.expected.toStdString();
    const PageRefTag page{9, 4, 6, {u"孟子"_s, u"梁惠王上"_s, u"卷第一"_s}};
    EXPECT_EQ(CitationText(page, u"2b"_s), u"『梁惠王上』卷第一, p. 6 (2b)"_s);
    const PageRefTag loose{9, 0, 0, {}};
    EXPECT_EQ(CitationText(loose, {}), QString());
}

TEST(CitationTest, TheSelectionIsHeldTo600BytesBeforeTheCitation) {
    const QString citation = u"『孟子』卷第一, p. 3 (1a)"_s;
    // 300 kanji are exactly 600 bytes: kept whole.
    const QString full(300, u'仁');
    EXPECT_EQ(TextWithCitation(full, citation), full + u'\n' + citation);
    // One more kanji is cut; the citation is never cut.
    EXPECT_EQ(TextWithCitation(full + u'義', citation), full + u'\n' + citation);
    // An odd byte left over does not take half a kanji.
    const QString odd = u"a"_s + QString(300, u'仁');
    const QString kept = TextWithCitation(odd, citation);
    EXPECT_EQ(kept, u"a"_s + QString(299, u'仁') + u'\n' + citation);
    EXPECT_LE(Cp932Length(kept.left(kept.indexOf(u'\n'))), kCopyLimitBytes);
    // Trailing line ends of the selection do not leave an empty line.
    EXPECT_EQ(TextWithCitation(u"孟子見梁惠王\n\r\n"_s, citation), u"孟子見梁惠王\n"_s + citation);
    EXPECT_EQ(TextWithCitation({}, citation), citation);
    // Characters beyond the BMP stay whole.
    const QString plane2 = QString(299, u'仁') + QString::fromUcs4(U"\U00020000\U00020000");
    const QString cut = TextWithCitation(plane2, citation);
    EXPECT_FALSE(cut.left(cut.indexOf(u'\n')).back().isHighSurrogate());
}

}  // namespace
