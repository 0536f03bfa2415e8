// A collection four levels deep (branch › class › text › juan, as Kanseki Repository
// collections are): the volume is the leaf that holds the pages, whatever its level.
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "panel/sortlistctrl.h"
#include "panelharness.h"
#include "res/resource.h"
#include "tools/builder/collectionwriter.h"

namespace {

// Records 1..11: 經部 › 四書類 › 孟子 › 卷一 (3 pages), 卷二 (2); 論語 › 卷一 (2);
// 史部 › 正史類 › 史記 › 卷一 (2). Pages carry their printed leaf label in the title.
QString WriteFourLevels(const QString& scratch) {
    CollectionContent c;
    c.records = {
        {"經部", 1, 1, 7, 1}, {"四書類", 2, 1, 7, 1}, {"孟子", 3, 1, 5, 1}, {"卷一", 4, 1, 3, 1},
        {"卷二", 4, 4, 2, 1}, {"論語", 3, 6, 2, 1},   {"卷一", 4, 6, 2, 1}, {"史部", 1, 8, 2, 1},
        {"正史類", 2, 8, 2, 1}, {"史記", 3, 8, 2, 1}, {"卷一", 4, 8, 2, 1},
    };
    const std::pair<const char*, const char*> pages[] = {
        {"孟子 卷一 1a", "孟子見梁惠王"}, {"孟子 卷一 1b", "王曰叟不遠千里而來"}, {"孟子 卷一 2a", "亦將有以利吾國乎"},
        {"孟子 卷二 1a", "莊暴見孟子"},   {"孟子 卷二 1b", "好樂何如"},           {"論語 卷一 1a", "學而時習之"},
        {"論語 卷一 1b", "有朋自遠方來"}, {"史記 卷一 1a", "黃帝者少典之子"},     {"史記 卷一 1b", "姓公孫名曰軒轅"},
    };
    const int numbers[] = {1, 2, 3, 1, 2, 1, 2, 1, 2};
    for (size_t i = 0; i < std::size(pages); ++i)
        c.pages.push_back(MakePage(numbers[i], pages[i].first, {{SegmentType::kMain, pages[i].second}}));
    const std::filesystem::path folder = std::filesystem::path(scratch.toStdString()) / "kanripo";
    std::string error;
    if (!WriteCollection(c, folder, {}, error)) {
        qCritical("%s", error.c_str());
        return {};
    }
    return QString::fromStdString(folder.string());
}

const QString kCaption = QStringLiteral(" - Lunvar--Quessel(Ostrel)");

}  // namespace

class FourLevelTest : public QObject {
    Q_OBJECT
private slots:
    void juanIsTheVolume();
    void volumesAcrossTextsAndBranches();
    void resultPageStandsInItsJuan();
};

void FourLevelTest::juanIsTheVolume() {
    PanelHarness h;
    QVERIFY(!h.Panel().IsVolume(3));  // a text: it has juan below it
    QVERIFY(h.Panel().IsVolume(4));
    h.SelectRecord(4);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile)));
    QCOMPARE(h.Panel().m_CurRecord, 4u);
    QCOMPARE(h.Panel().m_RangePath, QStringLiteral("經部 › 四書類 › 孟子 › 卷一"));
    QCOMPARE(h.StatusText(), QStringLiteral("經部 › 四書類 › 孟子 › 卷一｜1 / 3 頁｜孟子 卷一 1a"));
    QCOMPARE(h.Frame().windowTitle(), QStringLiteral("『孟子』卷一") + kCaption);
    CommandRouter& router = h.Frame().Commands();
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    QCOMPARE(h.StatusText(), QStringLiteral("經部 › 四書類 › 孟子 › 卷一｜3 / 3 頁｜孟子 卷一 2a"));
    // The last page: 次の頁 offers 卷二 rather than stopping.
    QVERIFY(router.IsEnabled(ID_NEXT_PAGE));
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    QCOMPARE(h.Panel().m_CurRecord, 4u);
    QCOMPARE(h.Frame().m_wndToolBar.m_wndSlider.maximum(), 3);
}

void FourLevelTest::volumesAcrossTextsAndBranches() {
    PanelHarness h;
    CommandRouter& router = h.Frame().Commands();
    h.SelectRecord(4);
    QVERIFY(!router.IsEnabled(ID_PREV_VOLUME));
    for (uint32_t next : {5u, 7u, 11u}) {
        QVERIFY(router.Execute(ID_NEXT_VOLUME));
        QCOMPARE(h.Panel().m_CurRecord, next);
        // The tree marks the juan read; the range stays the juan chosen.
        QCOMPARE(h.Panel().TreeMarks().ReadingItem(), h.Panel().TreeItem(next));
        QCOMPARE(h.Panel().Tree()->currentItem(), h.Panel().TreeItem(4));
        QCOMPARE(h.Panel().m_RangeItem, uint16_t(4));
        QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(next, 1));
    }
    QCOMPARE(h.StatusText(), QStringLiteral("史部 › 正史類 › 史記 › 卷一｜1 / 2 頁｜史記 卷一 1a"));
    QVERIFY(!router.IsEnabled(ID_NEXT_VOLUME));
    for (uint32_t prev : {7u, 5u, 4u}) {
        QVERIFY(router.Execute(ID_PREV_VOLUME));
        QCOMPARE(h.Panel().m_CurRecord, prev);
    }
    QVERIFY(!router.IsEnabled(ID_PREV_VOLUME));
    QVERIFY(h.TakeMessages().isEmpty());
}

void FourLevelTest::resultPageStandsInItsJuan() {
    PanelHarness h;
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
    QVERIFY(h.Search(QStringLiteral("好樂")));  // 孟子 卷二, its second page
    QCOMPARE(h.List().topLevelItemCount(), 1);
    h.SelectRow(0);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile, "0000")));
    QCOMPARE(h.Panel().m_CurRecord, 5u);
    QCOMPARE(h.Panel().m_CurPageNo, 2);
    QCOMPARE(h.StatusText(), QStringLiteral("經部 › 四書類 › 孟子 › 卷二｜2 / 2 頁｜孟子 卷二 1b｜該当 1 / 1"));
    CommandRouter& router = h.Frame().Commands();
    QVERIFY(router.IsEnabled(ID_NEXT_PAGE));  // the volume's last page: the next volume is offered
    QVERIFY(router.Execute(ID_PREV_PAGE));
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(5, 1));
}

int main(int argc, char** argv) {
    FourLevelTest test;
    return RunPanelTest(argc, argv, &test, WriteFourLevels);
}

#include "fourlevel_test.moc"
