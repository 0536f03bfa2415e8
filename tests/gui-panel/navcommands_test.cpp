// Contents navigation and the page, volume, hit and slider commands of the frame.
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "panel/sortlistctrl.h"
#include "panelharness.h"
#include "shell/readerstate.h"
#include "res/resource.h"

namespace {

// volumesForward compares this whole text with what the frame reports when the next-volume handler
// runs on the last volume, so a change of wording in the program has to be made here too.
const QString kLastVolume = QStringLiteral("もう最後の巻まで至りました。");
const QString kFirstVolume = QStringLiteral("これ以上戻れません。もう巻一に至っています。");

// Takes the first selected tree item, or null when nothing is selected. The selection is kept
// apart from the reading mark, and volumesForward uses both to tell the chosen volume from the one
// being read.
QTreeWidgetItem* Selected(PanelHarness& h) {
    const QList<QTreeWidgetItem*> items = h.Panel().Tree()->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. Each slot builds its own
// PanelHarness, so no selection, search or page in a harness carries over to the next. Records are
// looked up through the harness, but several page numbers are fixed and depend on the fixture's
// contents.
class NavCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void nothingBeforeAVolume();
    void bookItemSetsOnlyTheRange();
    void pagesOfAVolumeFromPage5();
    void sliderRelease();
    void sameVolumeAgainRewritesThePage();
    void volumesForward();
    void volumesBackward();
    void readingNeverMovesTheRange();
    void missingPageKeepsTheView();
    void hitStepping();
    void contentsPageAfterResultPage();
    void pageCommandsFollowAResultPage();
    void statusLineFollowsThePage();
};

void NavCommandsTest::nothingBeforeAVolume() {
    PanelHarness h;
    CommandRouter& router = h.Frame().Commands();
    for (int id : {ID_PREV_PAGE, ID_NEXT_PAGE, ID_PREV_VOLUME, ID_NEXT_VOLUME, ID_PREV_HIT, ID_NEXT_HIT}) {
        QVERIFY2(!router.IsEnabled(id), qPrintable(QString::number(id)));
        // Execute has to return false for a disabled command. Later slots rely on that result to
        // tell a command that ran from one that was refused.
        QVERIFY(!router.Execute(id));
    }
    CXSliderCtrl& slider = h.Frame().m_wndToolBar.m_wndSlider;
    QCOMPARE(slider.minimum(), 0);
    QCOMPARE(slider.maximum(), 0);
    QCOMPARE(h.Frame().m_wndToolBar.m_wndPageBox.text(), QString());
    // Calls the slider's release handler directly while its range is still 0 to 0. Without a
    // volume it must load nothing and report nothing, which the blank location and the empty
    // message list show.
    h.Frame().m_wndToolBar.OnHScroll(SB_ENDSCROLL_CODE, 0, &slider);
    QCOMPARE(h.Location(), QStringLiteral("about:blank"));
    QVERIFY(h.TakeMessages().isEmpty());
}

// A volume is opened first so that there is a page to lose. Choosing its parent item must then
// change the search range and its label, and leave the record and the page on screen alone.
void NavCommandsTest::bookItemSetsOnlyTheRange() {
    PanelHarness h;
    const uint32_t volume = h.Volumes().front();
    h.SelectRecord(volume);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile)));
    QTreeWidgetItem* book = h.Panel().TreeItem(volume)->parent();
    // The tree item carries its record number under Qt::UserRole, which gives the way back from an
    // item to a record.
    const uint32_t bookRecord = book->data(0, Qt::UserRole).toUInt();
    // Contents pages are written to one temporary file, so its bytes are kept here to notice a
    // page written over it by the second selection.
    const QByteArray shown = ReadAll(h.Panel().m_TempPageFile);
    h.SelectRecord(bookRecord);
    QCOMPARE(h.Panel().m_RangeItem, uint16_t(bookRecord));
    QCOMPARE(h.Panel().m_RangePath, book->parent()->text(0) + " › " + book->text(0));
    QCOMPARE(h.Text(IDC_RANGE_LABEL), h.Panel().m_RangePath);
    QCOMPARE(h.Panel().m_CurRecord, volume);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), shown);
}

// The volume's page numbers run from 5 to 16 (5 + 12 - 1). Because they don't start at 1, a mix-up
// between a page's number and its place in the volume shows up here.
void NavCommandsTest::pagesOfAVolumeFromPage5() {
    PanelHarness h;
    const uint32_t v = h.FindVolume(5, 12);
    QVERIFY2(v != 0, "the fixture has a 12-page volume from page 5");
    const QString total = QString::number(h.Panel().Index().GetTotal());
    CXSliderCtrl& slider = h.Frame().m_wndToolBar.m_wndSlider;
    CommandRouter& router = h.Frame().Commands();

    h.SelectRecord(v);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile)));
    QCOMPARE(h.Panel().m_CurRecord, v);
    QCOMPARE(h.Panel().m_CurPageNo, 5);
    QCOMPARE(slider.minimum(), 5);
    QCOMPARE(slider.maximum(), 16);
    QCOMPARE(slider.value(), 5);
    // The page box puts the index's total before the slash, not the volume's 12 pages.
    QCOMPARE(h.Frame().m_wndToolBar.m_wndPageBox.text(), total + "/5");
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, 5));
    QVERIFY(!router.IsEnabled(ID_PREV_PAGE));
    QVERIFY(router.IsEnabled(ID_NEXT_PAGE));

    // Eleven steps lead from page 5 to page 16. After each one the panel, slider, page box and
    // file must agree.
    for (int page = 6; page <= 16; ++page) {
        QVERIFY(router.Execute(ID_NEXT_PAGE));
        QCOMPARE(h.Panel().m_CurPageNo, page);
        QCOMPARE(slider.value(), page);
        QCOMPARE(h.Frame().m_wndToolBar.m_wndPageBox.text(), total + "/" + QString::number(page));
        QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, page));
        QVERIFY(router.IsEnabled(ID_PREV_PAGE));
    }
    // At the volume's last page 次の頁 offers the next volume and stays on the page.
    QVERIFY(h.Panel().NextVolumeRecord() != 0);
    QVERIFY(router.IsEnabled(ID_NEXT_PAGE));
    // This press makes the offer without taking it, so page and record stay as they were. A second
    // press would go on to the next volume, as readingNeverMovesTheRange shows.
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    QCOMPARE(h.Panel().m_CurPageNo, 16);
    QCOMPARE(h.Panel().m_CurRecord, v);
    // Stepping back with the offer still open goes to page 15 as usual.
    QVERIFY(router.Execute(ID_PREV_PAGE));
    QCOMPARE(h.Panel().m_CurPageNo, 15);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, 15));
    QVERIFY(h.TakeMessages().isEmpty());
}

void NavCommandsTest::sliderRelease() {
    PanelHarness h;
    const uint32_t v = h.FindVolume(5, 12);
    QVERIFY(v != 0);
    h.SelectRecord(v);
    CXSliderCtrl& slider = h.Frame().m_wndToolBar.m_wndSlider;
    // Goes to the last page, 16, so that the later slider positions 10 and 9 can't be mistaken for
    // the page already shown.
    for (int i = 0; i < 11; ++i) QVERIFY(h.Frame().Commands().Execute(ID_NEXT_PAGE));
    QCOMPARE(h.Panel().m_CurPageNo, 16);
    // Moving the thumb shows nothing until the move ends.
    slider.setFocus();
    slider.setSliderPosition(10);
    QCOMPARE(h.Panel().m_CurPageNo, 16);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, 16));
    // The key steps from the thumb's position, 10, and not from the page shown, 16, so the result
    // is 9.
    QTest::keyClick(&slider, Qt::Key_Left);  // one step, released: page 9
    QCOMPARE(slider.value(), 9);
    QCOMPARE(h.Panel().m_CurPageNo, 9);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, 9));
    QCOMPARE(h.Frame().m_wndToolBar.m_wndPageBox.text(),
             QString::number(h.Panel().Index().GetTotal()) + "/9");
    // Qt sets this attribute when a widget is given a cursor of its own, so the check holds for
    // whatever shape is chosen.
    QVERIFY(slider.testAttribute(Qt::WA_SetCursor));
}

void NavCommandsTest::sameVolumeAgainRewritesThePage() {
    PanelHarness h;
    const uint32_t v = h.FindVolume(5, 12);
    h.SelectRecord(v);
    QVERIFY(h.Frame().Commands().Execute(ID_NEXT_PAGE));
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, 6));
    // Goes to some other volume first, so that choosing v again is a real change of selection. If
    // v is the first volume the last one is taken, which needs at least two volumes.
    h.SelectRecord(h.Volumes().front() == v ? h.Volumes().back() : h.Volumes().front());
    h.SelectRecord(v);
    // The volume opens again at its first page, not at page 6 where it was left.
    QCOMPARE(h.Panel().m_CurPageNo, 5);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, 5));
}

// Every volume in record order, across books and categories, with the tree following.
void NavCommandsTest::volumesForward() {
    PanelHarness h;
    const std::vector<uint32_t> volumes = h.Volumes();
    QVERIFY(volumes.size() >= 3);
    CommandRouter& router = h.Frame().Commands();
    h.SelectRecord(volumes.front());
    QVERIFY(!router.IsEnabled(ID_PREV_VOLUME));
    bool crossedBook = false, crossedCategory = false;
    for (size_t i = 1; i < volumes.size(); ++i) {
        QVERIFY(router.IsEnabled(ID_NEXT_VOLUME));
        QTreeWidgetItem* before = h.Panel().TreeItem(volumes[i - 1]);
        QVERIFY(router.Execute(ID_NEXT_VOLUME));
        // In the record, curFileName is the number of the volume's first page and docNo the count
        // of its pages.
        const CatalogRecordTag& r = h.Panel().NodeItem(volumes[i]);
        QCOMPARE(h.Panel().m_CurRecord, volumes[i]);
        QCOMPARE(h.Panel().m_CurPageNo, int32_t(r.curFileName));
        QCOMPARE(h.Frame().m_wndToolBar.m_wndSlider.minimum(), int(r.curFileName));
        // The last page is first + count - 1, for example 5 + 12 - 1 = 16.
        QCOMPARE(h.Frame().m_wndToolBar.m_wndSlider.maximum(), int(r.curFileName) + r.docNo - 1);
        QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(volumes[i], r.curFileName));
        // The tree marks the volume read; the range stays the volume chosen.
        QCOMPARE(h.Panel().TreeMarks().ReadingItem(), h.Panel().TreeItem(volumes[i]));
        QVERIFY(h.Panel().TreeItem(volumes[i])->font(0).bold());
        QVERIFY(!h.Panel().TreeItem(volumes[i - 1])->font(0).bold());
        // The selection stays on the volume chosen at the start, while the bold reading mark moves
        // on.
        QCOMPARE(Selected(h), h.Panel().TreeItem(volumes.front()));
        QCOMPARE(h.Panel().m_RangeItem, uint16_t(volumes.front()));
        QTreeWidgetItem* after = h.Panel().TreeItem(volumes[i]);
        crossedBook |= before->parent() != after->parent();
        // Compares the items two levels up, which relies on each volume standing below a book. A
        // volume at the top of the tree would have a null parent here.
        crossedCategory |= before->parent()->parent() != after->parent()->parent();
    }
    // Without this check a fixture with a single book would pass the loop and prove nothing about
    // crossing from one book or category to another.
    QVERIFY2(crossedBook && crossedCategory, "the fixture's volumes span several books and categories");
    QVERIFY(!router.IsEnabled(ID_NEXT_VOLUME));
    QVERIFY(!router.Execute(ID_NEXT_VOLUME));
    QVERIFY(h.TakeMessages().isEmpty());
    // Invoked anyway: the message, and nothing changes.
    const QByteArray shown = ReadAll(h.Panel().m_TempPageFile);
    // Calling the handler directly goes round the router, which refuses the disabled command
    // silently. That is the way to reach the message.
    h.Frame().OnNextVolume();
    QCOMPARE(h.TakeMessages(), QStringList{kLastVolume});
    QCOMPARE(h.Panel().m_CurRecord, volumes.back());
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), shown);
    QCOMPARE(h.Panel().TreeMarks().ReadingItem(), h.Panel().TreeItem(volumes.back()));
}

void NavCommandsTest::volumesBackward() {
    PanelHarness h;
    const std::vector<uint32_t> volumes = h.Volumes();
    CommandRouter& router = h.Frame().Commands();
    h.SelectRecord(volumes.back());
    // Leaves the first page where possible, so the walk doesn't start from a volume's beginning. A
    // volume of one page has nowhere to step, and the docNo test lets it pass.
    QVERIFY(router.Execute(ID_NEXT_PAGE) || h.Panel().NodeItem(volumes.back()).docNo <= 1);
    // The test runs before the decrement, so the body sees size - 2 down to 0. With three volumes
    // that is 1, then 0; with one volume the body doesn't run.
    for (size_t i = volumes.size() - 1; i-- > 0;) {
        QVERIFY(router.IsEnabled(ID_PREV_VOLUME));
        QVERIFY(router.Execute(ID_PREV_VOLUME));
        const CatalogRecordTag& r = h.Panel().NodeItem(volumes[i]);
        QCOMPARE(h.Panel().m_CurRecord, volumes[i]);
        // Always from the volume's first page.
        QCOMPARE(h.Panel().m_CurPageNo, int32_t(r.curFileName));
        QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(volumes[i], r.curFileName));
        QCOMPARE(h.Panel().TreeMarks().ReadingItem(), h.Panel().TreeItem(volumes[i]));
        QCOMPARE(h.Panel().m_RangeItem, uint16_t(volumes.back()));
    }
    QVERIFY(!router.IsEnabled(ID_PREV_VOLUME));
    h.Frame().OnPrevVolume();
    QCOMPARE(h.TakeMessages(), QStringList{kFirstVolume});
    QCOMPARE(h.Panel().m_CurRecord, volumes.front());
}

// A reading session from a result page through three volumes (the volume command, the
// offer at a volume's end, Page Down past it) and back: the range stays the whole
// collection, and the same search finds what it found before.
void NavCommandsTest::readingNeverMovesTheRange() {
    PanelHarness h;
    CommandRouter& router = h.Frame().Commands();
    CReaderState& reader = *h.Frame().Reader();
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
    QVERIFY(h.Search(fixture::kManyQuery));
    // Kept for the end, where the same search is run again. If reading had narrowed the range,
    // this text could differ.
    const QString summary = h.Text(IDC_SUMMARY);
    QTreeWidgetItem* whole = h.Panel().TreeItem(CLeftForm::kWholeCollection);
    h.SelectRow(0);
    const uint32_t first = h.Panel().m_CurRecord;
    QVERIFY(first != 0);
    // The range shows in three places that have to agree: the panel's field, the tree's current
    // item and the label.
    auto rangeIsWhole = [&] {
        return h.Panel().m_RangeItem == CLeftForm::kWholeCollection && h.Panel().Tree()->currentItem() == whole &&
               h.Text(IDC_RANGE_LABEL).endsWith(QStringLiteral("（全体）"));
    };
    // One: 次の巻.
    QVERIFY(router.Execute(ID_NEXT_VOLUME));
    QVERIFY(rangeIsWhole());
    // Two: to the volume's end, where 次の頁 offers the next volume, then takes it.
    while (h.Panel().CanStepPage(+1)) QVERIFY(router.Execute(ID_NEXT_PAGE));
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    QVERIFY(reader.IsNextVolumeOffered());
    // The first press at the volume's end opened the offer, and this second one accepts it.
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    QVERIFY(rangeIsWhole());
    // Three: the offer's own button.
    while (h.Panel().CanStepPage(+1)) QVERIFY(router.Execute(ID_NEXT_PAGE));
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    reader.AcceptNextVolume();
    QVERIFY(rangeIsWhole());
    const uint32_t third = h.Panel().m_CurRecord;
    QVERIFY(third != first);
    // The tree marks the volume read, and only it.
    QCOMPARE(h.Panel().TreeMarks().ReadingItem(), h.Panel().TreeItem(third));
    QVERIFY(h.Panel().TreeItem(third)->font(0).bold());
    QVERIFY(!h.Panel().TreeItem(first)->font(0).bold());
    // Back through the history: still reading only.
    QVERIFY(router.Execute(ID_HISTORY_BACK));
    QVERIFY(rangeIsWhole());
    QVERIFY(h.ClickSearch());
    QCOMPARE(h.Text(IDC_SUMMARY), summary);
    QVERIFY(h.TakeMessages().isEmpty());
}

// A page number no entry of the volume carries: a message, and the view keeps its page.
void NavCommandsTest::missingPageKeepsTheView() {
    PanelHarness h;
    const uint32_t v = h.FindVolume(5, 12);
    h.SelectRecord(v);
    const QString location = LocalUrl(h.Panel().m_TempPageFile);
    QVERIFY(h.WaitForLocation(location));
    const QByteArray shown = ReadAll(h.Panel().m_TempPageFile);
    // The volume holds pages 5 to 16, so 4 lies just below its first page. ShowPage is called
    // directly because the previous-page command is disabled on page 5.
    h.Panel().ShowPage(v, 0, 4);
    const QStringList messages = h.TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains("4"));
    // Contents pages share one address, so the location alone wouldn't reveal a changed page; the
    // file's bytes do.
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), shown);
    QCOMPARE(h.Location(), location);
}

void NavCommandsTest::hitStepping() {
    PanelHarness h;
    h.SelectRecord(h.Record(fixture::kThreeHitRange));
    QVERIFY(h.Search(fixture::kThreeHitQuery));
    CommandRouter& router = h.Frame().Commands();
    // Declared outside the loop so that the check after it can tell a row that was found from a
    // list that ran out.
    int row = 0;
    for (; row < h.List().topLevelItemCount(); ++row) {
        h.SelectRow(row);
        if (h.Panel().m_HitCount == 3) break;
    }
    QVERIFY2(row < h.List().topLevelItemCount(), "the fixture query has a page with 3 hits");
    const QString file = h.Panel().m_CurResultFile;
    QVERIFY(h.WaitForLocation(LocalUrl(file, "0000")));
    QVERIFY(!router.IsEnabled(ID_PREV_HIT));
    QVERIFY(router.IsEnabled(ID_NEXT_HIT));
    QVERIFY(router.Execute(ID_NEXT_HIT));
    QVERIFY(h.WaitForLocation(LocalUrl(file, "0001")));
    QVERIFY(router.Execute(ID_NEXT_HIT));
    QVERIFY(h.WaitForLocation(LocalUrl(file, "0002")));
    // Hits count from 0, so the third of three is 2, matching the 0002 in the address.
    QCOMPARE(h.Panel().m_CurHit, 2);
    QVERIFY(!router.IsEnabled(ID_NEXT_HIT));
    QVERIFY(!router.Execute(ID_NEXT_HIT));
    QVERIFY(router.Execute(ID_PREV_HIT));
    QVERIFY(h.WaitForLocation(LocalUrl(file, "0001")));
}

// Hit commands belong to the result page: once another page is shown they rest.
void NavCommandsTest::contentsPageAfterResultPage() {
    PanelHarness h;
    h.SelectRecord(h.Record(fixture::kThreeHitRange));
    QVERIFY(h.Search(fixture::kThreeHitQuery));
    h.SelectRow(0);
    const QString file = h.Panel().m_CurResultFile;
    QVERIFY(h.WaitForLocation(LocalUrl(file, "0000")));
    QVERIFY(h.Panel().m_HitCount >= 2);
    CommandRouter& router = h.Frame().Commands();
    QVERIFY(router.IsEnabled(ID_NEXT_HIT));

    h.SelectRecord(h.Volumes().front());
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile)));
    // The result file's name stays set after a contents page is shown, so a name being there
    // doesn't mean that a result page is on screen.
    QCOMPARE(h.Panel().m_CurResultFile, file);
    QVERIFY(!router.IsEnabled(ID_NEXT_HIT));
    QVERIFY(!router.IsEnabled(ID_PREV_HIT));
    QVERIFY(!router.Execute(ID_NEXT_HIT));
    QCOMPARE(h.Location(), LocalUrl(h.Panel().m_TempPageFile));
    QVERIFY(!h.StatusText().contains(QStringLiteral("該当")));
}

// A page opened from the result list is the page the page bar and the page and volume
// commands go on from; the status line and the caption say where it stands.
void NavCommandsTest::pageCommandsFollowAResultPage() {
    PanelHarness h;
    const uint32_t v = h.FindVolume(5, 12);  // 千字文, pages 5 to 16
    QVERIFY(v != 0);
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
    QVERIFY(h.Search(QStringLiteral("忠則盡命")));  // page 8 of 千字文
    QCOMPARE(h.List().topLevelItemCount(), 1);
    const int32_t page = h.List().RowText(0, 3).toInt();
    QCOMPARE(page, 8);
    h.SelectRow(0);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile, "0000")));

    CXSliderCtrl& slider = h.Frame().m_wndToolBar.m_wndSlider;
    const QString total = QString::number(h.Panel().Index().GetTotal());
    QCOMPARE(h.Panel().m_CurRecord, v);
    QCOMPARE(h.Panel().m_CurPageNo, page);
    QCOMPARE(slider.minimum(), 5);
    QCOMPARE(slider.maximum(), 16);
    QCOMPARE(slider.value(), page);
    QCOMPARE(h.Frame().m_wndToolBar.m_wndPageBox.text(), total + "/" + QString::number(page));
    const QString place = QStringLiteral("蒙學 › 千字文 › 千字文");
    // The volume starts at page 5, so page 8 is the fourth of 12 (8 - 4), and its own number
    // follows in brackets.
    QCOMPARE(h.StatusText(), QStringLiteral("%1｜%2 / 12 頁（%3頁）｜該当 1 / 1").arg(place).arg(page - 4).arg(page));
    // Book and volume have the same name here, and the caption gives it once.
    // statusLineFollowsThePage covers the case where they differ.
    QCOMPARE(h.Frame().windowTitle(), QStringLiteral("『千字文』 - Lunvar--Quessel(Ostrel)"));

    CommandRouter& router = h.Frame().Commands();
    QVERIFY(router.Execute(ID_NEXT_PAGE));
    QCOMPARE(h.Panel().m_CurPageNo, page + 1);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, page + 1));
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile)));
    QCOMPARE(slider.value(), page + 1);
    // Page 9 is the fifth of 12. The hit count is gone because a contents page is now shown.
    QCOMPARE(h.StatusText(), QStringLiteral("%1｜%2 / 12 頁（%3頁）").arg(place).arg(page - 3).arg(page + 1));
    QVERIFY(router.Execute(ID_PREV_PAGE));
    QVERIFY(router.Execute(ID_PREV_PAGE));
    QCOMPARE(h.Panel().m_CurPageNo, page - 1);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, page - 1));

    // The volume commands step from the result's volume, not from a volume chosen before.
    h.List().clearSelection();
    // The selection was cleared first, so choosing the same row again opens its result page anew.
    h.SelectRow(0);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile, "0000")));
    QVERIFY(router.Execute(ID_NEXT_VOLUME));
    const uint32_t next = h.Panel().m_CurRecord;
    QCOMPARE(h.Panel().NodeItem(next).Name(), std::u16string_view(u"三字經"));
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(next, 1));
    QVERIFY(h.TakeMessages().isEmpty());
}

// The page's position in its volume follows every way of moving, the slider included.
void NavCommandsTest::statusLineFollowsThePage() {
    PanelHarness h;
    QVERIFY(h.StatusText().isEmpty());
    QCOMPARE(h.Frame().windowTitle(), QStringLiteral("Lunvar--Quessel(Ostrel)"));
    const uint32_t v = h.Record(QStringLiteral("周南"));
    h.SelectRecord(v);
    // Its pages are titled with the volume's name, which the line shows once.
    QCOMPARE(h.StatusText(), QStringLiteral("詩經 › 國風 › 周南｜1 / 11 頁"));
    QCOMPARE(h.Frame().windowTitle(), QStringLiteral("『國風』周南 - Lunvar--Quessel(Ostrel)"));
    CXSliderCtrl& slider = h.Frame().m_wndToolBar.m_wndSlider;
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_End);
    QCOMPARE(h.Panel().m_CurPageNo, 11);
    // This volume's pages start at 1, so place and page number are equal and no number in brackets
    // is added.
    QCOMPARE(h.StatusText(), QStringLiteral("詩經 › 國風 › 周南｜11 / 11 頁"));
    // The status line can be hidden and shown from the 表示 menu.
    QVERIFY(h.Frame().Commands().Execute(ID_VIEW_STATUS_BAR));
    // The same command hides and shows the line, so it is run twice and the line ends up visible.
    QVERIFY(!h.Frame().statusBar()->isVisible());
    QVERIFY(h.Frame().Commands().Execute(ID_VIEW_STATUS_BAR));
    QVERIFY(h.Frame().statusBar()->isVisible());
}

int main(int argc, char** argv) {
    NavCommandsTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "navcommands_test.moc"
