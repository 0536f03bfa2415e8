// NOT and NEAR typed as a Japanese input method types them, and the 類似箇所
// dock, in the real frame on the fixture collection, offscreen.
#include <QDockWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "panel/leftform.h"
#include "panel/sortlistctrl.h"
#include "panelharness.h"
#include "res/resource.h"
#include "shell/similardock.h"

namespace {

// In the fixture: 唐詩三百首's 静夜思 (entry 860) and nowhere else.
const QString kQuietNight = QStringLiteral("床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。");
constexpr uint32_t kQuietNightEntry = 860;

CSimilarDock* Dock(PanelHarness& h) {
    return h.Frame().findChild<CSimilarDock*>(QStringLiteral("SimilarDock"));
}

bool FindAndWait(CSimilarDock& dock, const QString& selection) {
    QSignalSpy finished(&dock, &CSimilarDock::searchFinished);
    dock.FindSimilar(selection);
    return finished.wait(20000);
}

}  // namespace

class SimilarDockTest : public QObject {
    Q_OBJECT
private slots:
    void nearAndNotAsTyped();
    void similarPassagesListedAndOpened();
    void theCommandTakesThePageWithoutASelection();
};

void SimilarDockTest::nearAndNotAsTyped() {
    PanelHarness h;
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
    // Full-width marks, as an input method commits them.
    QVERIFY(h.Search(QStringLiteral("君子～５小人")));
    QVERIFY(h.TakeMessages().isEmpty());
    const std::vector<SearchNodeTag> pairs = h.Panel().m_SearchResult;
    QVERIFY(pairs.size() >= 4);
    for (const SearchNodeTag& r : pairs) QVERIFY(r.hits >= 2);
    // The page opens with the pair marked, one anchor a place.
    h.SelectRow(0);
    QTRY_VERIFY(h.Panel().ShownPage().isResult);
    QCOMPARE(h.Panel().ShownPage().hitCount, int(h.Panel().m_SearchResult[0].hits));
    QVERIFY(ReadAll(h.Panel().ShownPage().file).contains("class=near>君子</b>"));

    QVERIFY(h.Search(QStringLiteral("君子～５小人　－周")));
    QVERIFY(h.Panel().m_SearchResult.size() < pairs.size());
    // A refused query says what is wrong and how to write it.
    QVERIFY(h.Search(QStringLiteral("君子～小人～周")));
    const QStringList messages = h.TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains("「~」は二つの語の間に一つだけ"));
}

void SimilarDockTest::similarPassagesListedAndOpened() {
    PanelHarness h;
    CSimilarDock* dock = Dock(h);
    QVERIFY(dock);
    QVERIFY(!dock->CanFind());  // nothing shown yet
    h.SelectRecord(h.Record(QStringLiteral("周南")));
    QTRY_VERIFY(h.Panel().ShownPage().IsShown());
    QVERIFY(dock->CanFind());
    // The search range is where parallels are looked for: 周南 (chosen in the tree) has none.
    QVERIFY(FindAndWait(*dock, kQuietNight));
    QVERIFY(dock->Matches().empty());
    h.Panel().UseAsRange(CLeftForm::kWholeCollection);

    QVERIFY(FindAndWait(*dock, kQuietNight));
    QVERIFY(!dock->Matches().empty());
    QCOMPARE(dock->Matches()[0].entry, kQuietNightEntry);
    QCOMPARE(dock->Matches()[0].percent, 100);
    QCOMPARE(dock->List()->topLevelItemCount(), int(dock->Matches().size()));
    QTreeWidgetItem* row = dock->List()->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("40"));
    QCOMPARE(row->text(1), QStringLiteral("100%"));
    QCOMPARE(row->text(2), QStringLiteral("唐詩三百首"));
    auto* alignment = qobject_cast<QLabel*>(dock->List()->itemWidget(row, 5));
    QVERIFY(alignment && alignment->text().contains(QStringLiteral("床前明月光")));
    QVERIFY(dock->findChild<QLabel*>(QStringLiteral("similarSummary"))->text().contains(QStringLiteral("20字")));

    // A click opens the page with the stretch marked; F3 finds its mark.
    dock->List()->setCurrentItem(row);
    QTRY_COMPARE(h.Panel().ShownPage().entry, kQuietNightEntry);
    QVERIFY(h.Panel().ShownPage().isResult);
    QCOMPARE(h.Panel().ShownPage().hitCount, 1);
    QVERIFY(ReadAll(h.Panel().ShownPage().file).contains(QStringLiteral("class=near>床前明月光").toUtf8()));

    // Too short a selection with too short a page is said, not searched.
    QVERIFY(FindAndWait(*dock, QStringLiteral("明月光")));  // fewer than 8: the page (静夜思, shown) is taken
    QVERIFY(dock->findChild<QLabel*>(QStringLiteral("similarSummary"))->text().contains(QStringLiteral("似た箇所")));
}

void SimilarDockTest::theCommandTakesThePageWithoutASelection() {
    PanelHarness h;
    h.SelectRecord(h.Record(QStringLiteral("周南")));
    QTRY_VERIFY(h.Panel().ShownPage().IsShown());
    CSimilarDock* dock = Dock(h);
    QSignalSpy finished(dock, &CSimilarDock::searchFinished);
    QVERIFY(h.Frame().Commands().Route(ID_FIND_SIMILAR));
    h.Frame().Commands().Execute(ID_FIND_SIMILAR);
    QVERIFY(finished.wait(20000));
    QVERIFY(dock->isVisible());
    QVERIFY(dock->findChild<QLabel*>(QStringLiteral("similarSummary"))->text().contains(QStringLiteral("字）と似た箇所")));
    // The page itself is left out.
    for (const SimilarMatch& m : dock->Matches()) QVERIFY(m.entry != h.Panel().ShownPage().entry);
}

int main(int argc, char** argv) {
    SimilarDockTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "similardock_test.moc"
