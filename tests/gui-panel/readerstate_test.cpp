// Finding one's way back, in the real frame on the fixture collection: history, text
// size, go to page, bookmarks, citations, search history, reading on, the session and
// switching collections (with a count of what a switch leaves behind).
#include <malloc.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QClipboard>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "panel/concordanceview.h"
#include "panel/htmlctrl.h"
#include "panel/resultviews.h"
#include "panel/sortlistctrl.h"
#include "panelharness.h"
#include "platform/appconfig.h"
#include "platform/codepage.h"
#include "platform/pageref.h"
#include "platform/session.h"
#include "platform/profile.h"
#include "platform/textzoom.h"
#include "res/resource.h"
#include "shell/bookmarksdialog.h"
#include "shell/readerstate.h"
#include "shell/statusline.h"

namespace {

// The volume 千字文: pages 5 to 16.
uint32_t Qianziwen(PanelHarness& h) {
    return h.FindVolume(5, 12);
}

bool ShowVolumePage(PanelHarness& h, uint32_t volume, int page) {
    h.SelectRecord(volume);
    return h.Panel().ShowPage(volume, 0, page) && h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile));
}

// The three-hit result page, moved to its second hit.
bool ShowThreeHitPage(PanelHarness& h) {
    h.SelectRecord(h.Record(fixture::kThreeHitRange));
    if (!h.Search(fixture::kThreeHitQuery)) return false;
    for (int row = 0; row < h.List().topLevelItemCount(); ++row) {
        h.SelectRow(row);
        if (h.Panel().m_HitCount == 3) break;
    }
    if (h.Panel().m_HitCount != 3) return false;
    h.Frame().Commands().Execute(ID_NEXT_HIT);
    return h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile, "0001"));
}

// The application's pre-filter, as CBookApp installs it: keys and mouse buttons reach
// the frame's accelerators and the reader's keys.
class FrameKeys : public QObject {
public:
    explicit FrameKeys(CMainFrame& frame) : m_frame(frame) { qApp->installEventFilter(this); }
    ~FrameKeys() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return m_frame.PreTranslateMessage(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    CMainFrame& m_frame;
};

// Mappings of files inside the collection folders (the index is mapped, not read).
int CollectionMappings(const QStringList& folders) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    int n = 0;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        for (const QString& folder : folders) n += line.contains(QFile::encodeName(folder) + '/');
    }
    return n;
}

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

int OpenFiles() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) QFile::copy(from + '/' + name, to + '/' + name);
}

}  // namespace

class ReaderStateTest : public QObject {
    Q_OBJECT
private slots:
    void backAndForwardOverEveryWayAPageOpens();
    void textSizeFromMenuAndKeysIsKept();
    void goToPageByNumber();
    void bookmarksAddListRenameDeleteExportImport();
    void citationsOfTheShownPage();
    void copiesKeepTheNotesApart();
    void pageDownTurnsAtEveryTextSize_data();
    void pageDownTurnsAtEveryTextSize();
    void resultPagesKeepTheirMarks();
    void pageBoxTakesAPageNumber();
    void searchHistoryFromTheKeywordField();
    void readingOnPastThePageAndTheVolume();
    void sessionComesBackWithItsHits();
    void refusedWordsOfASessionMarkNothing();
    void otherCollectionsSwitchAndLeaveNothingBehind();
};

void ReaderStateTest::backAndForwardOverEveryWayAPageOpens() {
    PanelHarness h;
    FrameKeys keys(h.Frame());
    CReaderState& reader = *h.Frame().Reader();
    CommandRouter& router = h.Frame().Commands();
    const uint32_t v = Qianziwen(h);
    // Nothing saved yet: the start is as it always was, the whole collection the range.
    QCOMPARE(h.Panel().m_RangeItem, CLeftForm::kWholeCollection);
    QCOMPARE(h.Location(), QString("about:blank"));
    QVERIFY(!router.IsEnabled(ID_HISTORY_BACK));
    h.SelectRecord(v);  // the tree: page 5
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile)));
    QVERIFY(router.Execute(ID_NEXT_PAGE));  // a page command: 6
    QVERIFY(h.Panel().GoToPage(9));         // a number: 9
    QVERIFY(ShowThreeHitPage(h));           // a result row, then F3
    const QString resultFile = h.Panel().m_CurResultFile;
    QCOMPARE(reader.History().Steps().size(), size_t(4));

    QVERIFY(router.Execute(ID_HISTORY_BACK));
    QCOMPARE(h.Panel().m_CurPageNo, 9);
    QVERIFY(!h.Panel().m_bResultShown);
    // Alt+Left from the panel, the mouse's back button over the book view.
    h.Panel().Tree()->setFocus();
    QTest::keyClick(h.Panel().Tree(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(h.Panel().m_CurPageNo, 6);
    QWidget* surface = h.View().focusProxy() ? h.View().focusProxy() : &h.View();
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(20, 20), surface->mapToGlobal(QPointF(20, 20)),
                     Qt::BackButton, Qt::BackButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &back);
    QCOMPARE(h.Panel().m_CurPageNo, 5);
    QVERIFY(!router.IsEnabled(ID_HISTORY_BACK));

    // Forward to the result page: its hits marked again, at the hit it was left at.
    QTest::keyClick(h.Panel().Tree(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(h.Panel().m_CurPageNo, 6);
    QVERIFY(router.Execute(ID_HISTORY_FORWARD));
    auto* forwardButton = h.Frame().m_wndToolBar.findChild<QToolButton*>(QString::number(ID_HISTORY_FORWARD));
    QVERIFY(forwardButton);
    router.UpdateCommandUI();
    QVERIFY(forwardButton->isEnabled());
    forwardButton->click();
    QVERIFY(h.Panel().m_bResultShown);
    QCOMPARE(h.Panel().m_HitCount, 3);
    QCOMPARE(h.Panel().m_CurHit, 1);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile, "0001")));
    QVERIFY(CountAnchors(ReadAll(h.Panel().m_CurResultFile)) == 3);
    QVERIFY(!router.IsEnabled(ID_HISTORY_FORWARD));
    Q_UNUSED(resultFile);

    // A new page after going back drops the steps ahead.
    QVERIFY(router.Execute(ID_HISTORY_BACK));
    QVERIFY(ShowVolumePage(h, v, 12));
    QVERIFY(!router.IsEnabled(ID_HISTORY_FORWARD));
    QVERIFY(h.TakeMessages().isEmpty());
}

void ReaderStateTest::textSizeFromMenuAndKeysIsKept() {
    {
        PanelHarness h;
        CommandRouter& router = h.Frame().Commands();
        QVERIFY(router.Execute(ID_TEXT_RESET) || h.Frame().Reader()->Zoom().IsDefault());
        QVERIFY(!router.IsEnabled(ID_TEXT_RESET));
        QVERIFY(router.Execute(ID_TEXT_LARGER));
        QVERIFY(router.Execute(ID_TEXT_LARGER));
        QCOMPARE(h.View().zoomFactor(), 1.25);
        QVERIFY(router.Execute(ID_TEXT_SMALLER));
        QCOMPARE(h.View().zoomFactor(), 1.1);
        // A page shown later keeps the size.
        QVERIFY(ShowVolumePage(h, Qianziwen(h), 7));
        QTRY_COMPARE(h.View().zoomFactor(), 1.1);
        while (router.Execute(ID_TEXT_LARGER)) {
        }
        QCOMPARE(h.View().zoomFactor(), CTextZoom::kMax);
        QVERIFY(!router.IsEnabled(ID_TEXT_LARGER));
        QVERIFY(router.Execute(ID_TEXT_RESET));
        QVERIFY(router.Execute(ID_TEXT_SMALLER));
        QCOMPARE(h.View().zoomFactor(), 0.9);
    }
    QCOMPARE(OpenProfile().value(QLatin1String(kTextZoomKey)).toDouble(), 0.9);
    PanelHarness again;  // a new start reads it
    QCOMPARE(again.View().zoomFactor(), 0.9);
    QVERIFY(again.Frame().Commands().Execute(ID_TEXT_RESET));
}

void ReaderStateTest::goToPageByNumber() {
    PanelHarness h;
    FrameKeys keys(h.Frame());
    CommandRouter& router = h.Frame().Commands();
    QVERIFY(!router.IsEnabled(ID_GO_TO_PAGE));  // no volume yet
    QVERIFY(ShowVolumePage(h, Qianziwen(h), 5));
    QVERIFY(router.IsEnabled(ID_GO_TO_PAGE));
    // The ジャンプ dialog of Ctrl+G: a number typed, Enter.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog && dialog->objectName() == "jumpDialog");
        QVERIFY(dialog->labelText().contains("5〜16"));
        dialog->setIntValue(11);
        dialog->accept();
    });
    QTest::keyClick(h.Panel().Tree(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(h.Panel().m_CurPageNo, 11);
    QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(h.Panel().m_CurRecord, 11));
    // Outside the volume: the usual message, the page stays.
    for (int page : {4, 17, -3}) {
        QVERIFY(!h.Frame().Reader()->GoToPage(page));
        QCOMPARE(h.TakeMessages(), QStringList{QStringLiteral("この巻に %1 頁は見つかりません。").arg(page)});
        QCOMPARE(h.Panel().m_CurPageNo, 11);
    }
}

void ReaderStateTest::bookmarksAddListRenameDeleteExportImport() {
    QTemporaryDir scratch;
    const QString file = scratch.filePath("しおり.json");
    {
        PanelHarness h;
        CReaderState& reader = *h.Frame().Reader();
        CCollectionState& state = reader.State();
        for (const BookmarkTag& b : std::vector<BookmarkTag>(state.Bookmarks().Items())) state.DeleteBookmark(b.id);
        QVERIFY(!h.Frame().Commands().IsEnabled(ID_BOOKMARK_ADD));
        const uint32_t v = Qianziwen(h);
        QVERIFY(ShowVolumePage(h, v, 8));
        QVERIFY(reader.AddBookmark("忠則盡命"));
        QVERIFY(ShowVolumePage(h, v, 12));
        QVERIFY(reader.AddBookmark(QString()));
        QVERIFY(reader.AddBookmark("二度目"));  // the same page: its note changes
        QCOMPARE(state.Bookmarks().Items().size(), size_t(2));
        QCOMPARE(state.Bookmarks().Items()[1].note, QString("二度目"));

        CBookmarksDialog dialog(state, &h.Frame());
        QCOMPARE(dialog.List()->topLevelItemCount(), 2);
        QCOMPARE(dialog.List()->topLevelItem(0)->text(1), QString("忠則盡命"));
        QVERIFY(dialog.List()->topLevelItem(0)->text(0).endsWith("p.8"));
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
        QVERIFY(dialog.RenameSelected("春"));
        QCOMPARE(dialog.List()->topLevelItem(1)->text(1), QString("春"));
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
        dialog.OpenSelected();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(reader.OpenBookmark(dialog.ChosenId()));
        QCOMPARE(h.Panel().m_CurPageNo, 8);
        QCOMPARE(ReadAll(h.Panel().m_TempPageFile), h.StoredPage(v, 8));

        QVERIFY(reader.ExportBookmarks(file));
        CBookmarksDialog again(state, &h.Frame());
        again.List()->setCurrentItem(again.List()->topLevelItem(0));
        // The delete button asks first, naming the page and its note; キャンセル keeps it.
        QString asked;
        auto answer = [&](const QString& button) {
            QTimer::singleShot(0, [&asked, button] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                asked = box->text();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == button) b->click();
            });
        };
        answer(QStringLiteral("キャンセル"));
        again.AskAndDeleteSelected();
        QVERIFY2(asked.contains("忠則盡命") && asked.contains("p.8"), qPrintable(asked));
        QCOMPARE(state.Bookmarks().Items().size(), size_t(2));
        answer(QStringLiteral("削除"));
        again.AskAndDeleteSelected();
        QCOMPARE(state.Bookmarks().Items().size(), size_t(1));
        again.DeleteSelected();
        QCOMPARE(again.List()->topLevelItemCount(), 0);
        QVERIFY(state.Bookmarks().Items().empty());
        QVERIFY(h.TakeMessages().isEmpty());
    }
    // A new start: none left; the file brings both back, notes and all.
    PanelHarness h;
    CReaderState& reader = *h.Frame().Reader();
    QVERIFY(reader.State().Bookmarks().Items().empty());
    QVERIFY(reader.ImportBookmarks(file));
    const QStringList said = h.TakeMessages();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains("2"), qPrintable(said.first()));
    QCOMPARE(reader.State().Bookmarks().Items().size(), size_t(2));
    QCOMPARE(reader.State().Bookmarks().Items()[1].note, QString("春"));
    // A file that is not bookmarks changes nothing and says so.
    QFile junk(scratch.filePath("junk.json"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("{\"bookmarks\": 7");
    junk.close();
    QVERIFY(!reader.ImportBookmarks(junk.fileName()));
    QCOMPARE(h.TakeMessages().size(), 1);
    QCOMPARE(reader.State().Bookmarks().Items().size(), size_t(2));
}

void ReaderStateTest::citationsOfTheShownPage() {
    PanelHarness h;
    CommandRouter& router = h.Frame().Commands();
    QVERIFY(!router.IsEnabled(ID_COPY_CITATION));
    QSignalSpy loaded(&h.View(), &QWebEngineView::loadFinished);
    QVERIFY(ShowVolumePage(h, Qianziwen(h), 8));
    QVERIFY(loaded.count() > 0 || loaded.wait(20000));
    QTRY_VERIFY(router.IsEnabled(ID_COPY_CITATION));
    QVERIFY(router.Execute(ID_COPY_CITATION));
    QCOMPARE(QApplication::clipboard()->text(), QString("『千字文』, p. 8"));
    // The selection, then the citation on its own line.
    h.Frame().activateWindow();
    h.View().setFocus();
    QVERIFY(QTest::qWaitFor(
        [&] {
            h.View().OnSelectAll();
            return !h.View().SelectedText().isEmpty();
        },
        10000));
    const QString selection = h.View().SelectedText();
    QSignalSpy copied(h.Frame().Reader(), &CReaderState::copied);
    QVERIFY(router.Execute(ID_COPY_WITH_CITATION));
    QVERIFY(copied.count() > 0 || copied.wait(10000));
    const QString text = QApplication::clipboard()->text();
    QVERIFY2(text.endsWith("\n『千字文』, p. 8"), qPrintable(text));
    QVERIFY2(text.startsWith(selection.simplified().left(4)), qPrintable(text.left(20) + " / " + selection.left(20)));
    QVERIFY(h.TakeMessages().isEmpty());
}

// Notes stay notes in what is copied: in parentheses, apart from the main text, both in
// 出典付きでコピー and in 頁全体をコピー, which keeps to the copy rule as well.
void ReaderStateTest::copiesKeepTheNotesApart() {
    PanelHarness h;
    CommandRouter& router = h.Frame().Commands();
    // 唐詩三百首: each poem's author is an annotation after its title.
    const uint32_t book = h.Record(QStringLiteral("唐詩三百首"));
    QVERIFY(book != 0);
    uint32_t volume = 0;
    for (uint32_t v : h.Volumes())
        if (h.Panel().TreeItem(v)->parent() == h.Panel().TreeItem(book)) volume = v;
    QVERIFY(volume != 0);
    QSignalSpy loaded(&h.View(), &QWebEngineView::loadFinished);
    QVERIFY(ShowVolumePage(h, volume, h.Panel().NodeItem(volume).curFileName));
    QVERIFY(loaded.count() > 0 || loaded.wait(20000));
    const QByteArray page = ReadAll(h.Panel().m_TempPageFile);
    const int open = page.indexOf("<font size=-1");
    QVERIFY(open > 0);
    const int from = page.indexOf('>', open) + 1;
    const QString note = QString::fromUtf8(page.mid(from, page.indexOf("</font>", from) - from)).trimmed();
    QVERIFY(!note.isEmpty());

    QSignalSpy copied(h.Frame().Reader(), &CReaderState::copied);
    QTRY_VERIFY(router.IsEnabled(ID_COPY_PAGE));
    QVERIFY(router.Execute(ID_COPY_PAGE));
    QVERIFY(copied.wait(10000));
    const QString whole = QApplication::clipboard()->text();
    QVERIFY2(whole.contains("(" + note + ")"), qPrintable(whole.left(80) + " / " + note));
    QVERIFY(Cp932Prefix(whole, 600) == whole);
    QVERIFY2(h.Frame().StatusLine()->currentMessage().startsWith("頁の本文"),
             qPrintable(h.Frame().StatusLine()->currentMessage()));

    h.Frame().activateWindow();
    h.View().setFocus();
    QVERIFY(QTest::qWaitFor(
        [&] {
            h.View().OnSelectAll();
            return !h.View().SelectedText().isEmpty();
        },
        10000));
    QVERIFY(router.Execute(ID_COPY_WITH_CITATION));
    QVERIFY(copied.wait(10000));
    const QString cited = QApplication::clipboard()->text();
    QVERIFY2(cited.contains("(" + note + ")"), qPrintable(cited.left(80)));
    QVERIFY(cited.section('\n', -1).startsWith("『唐詩三百首』"));
}

// Page Down at a page's end turns it at every text size (the page's height and its
// scroll position are both in the zoomed view's pixels).
void ReaderStateTest::pageDownTurnsAtEveryTextSize_data() {
    QTest::addColumn<int>("steps");  // from 50 % up the scale
    for (int steps : {0, 5, 6, 7, 8, 10, 12}) QTest::newRow(qPrintable(QString::number(steps))) << steps;
}

void ReaderStateTest::pageDownTurnsAtEveryTextSize() {
    QFETCH(int, steps);
    PanelHarness h;
    FrameKeys keys(h.Frame());
    CommandRouter& router = h.Frame().Commands();
    router.Execute(ID_TEXT_RESET);
    while (router.Execute(ID_TEXT_SMALLER)) {
    }
    for (int i = 0; i < steps; ++i) QVERIFY(router.Execute(ID_TEXT_LARGER));
    // 大學: a page of about a thousand characters, then a second page.
    const uint32_t volume = h.Record(fixture::kLongPageRange) + 1;
    QVERIFY(h.Panel().IsVolume(volume));
    const int32_t first = h.Panel().NodeItem(volume).curFileName;
    QVERIFY(ShowVolumePage(h, volume, first));
    QTRY_VERIFY_WITH_TIMEOUT(!h.View().page()->isLoading(), 10000);
    QTRY_COMPARE(h.View().zoomFactor(), h.Frame().Reader()->Zoom().Factor());
    QTest::qWait(200);
    QWidget* surface = h.View().focusProxy() ? h.View().focusProxy() : &h.View();
    h.View().setFocus();
    const bool longer = h.View().page()->contentsSize().height() > h.View().height() + 4;
    int presses = 0;
    while (h.Panel().m_CurPageNo == first && presses < 60) {
        QTest::keyClick(surface, Qt::Key_PageDown);
        ++presses;
        if (presses == 1 && longer) QCOMPARE(h.Panel().m_CurPageNo, first);  // it scrolled first
        QTest::qWait(150);
    }
    QCOMPARE(h.Panel().m_CurPageNo, first + 1);
    QVERIFY(h.TakeMessages().isEmpty());
    router.Execute(ID_TEXT_RESET);
}

// A page of the current result keeps its marks however it is reached again: the next
// and previous page, the history.
void ReaderStateTest::resultPagesKeepTheirMarks() {
    PanelHarness h;
    CommandRouter& router = h.Frame().Commands();
    const uint32_t v = Qianziwen(h);
    QVERIFY(ShowVolumePage(h, v, 8));  // 忠則盡命, before any search: no marks
    QVERIFY(!h.Panel().m_bResultShown);
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
    QVERIFY(h.Search(QStringLiteral("忠則盡命")));
    QVERIFY(ShowVolumePage(h, v, 7));
    QVERIFY(!h.Panel().m_bResultShown);
    QVERIFY(router.Execute(ID_NEXT_PAGE));  // page 8, a page of the result
    QCOMPARE(h.Panel().m_CurPageNo, 8);
    QVERIFY(h.Panel().m_bResultShown);
    QVERIFY(CountAnchors(ReadAll(h.Panel().m_CurResultFile)) > 0);
    QCOMPARE(h.Panel().m_CurHit, -1);  // at the page's top: F3 goes to the first hit
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile)));
    QVERIFY2(h.StatusText().contains("該当"), qPrintable(h.StatusText()));
    QVERIFY(router.Execute(ID_NEXT_HIT));
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile, "0000")));
    QVERIFY(router.Execute(ID_NEXT_PAGE));  // page 9: no hits
    QVERIFY(!h.Panel().m_bResultShown);
    QVERIFY(router.Execute(ID_PREV_PAGE));
    QVERIFY(h.Panel().m_bResultShown);
    // The history: page 8 as first shown (step 1, before the search) comes back marked now,
    // and the steps ahead stay.
    const CPageHistory& history = h.Frame().Reader()->History();
    const size_t steps = history.Steps().size();
    QVERIFY(!history.Steps()[1].result);
    for (int back = 0; history.CurrentIndex() > 1 && back < 20; ++back) QVERIFY(router.Execute(ID_HISTORY_BACK));
    QCOMPARE(history.CurrentIndex(), 1);
    QCOMPARE(h.Panel().m_CurPageNo, 8);
    QVERIFY(h.Panel().m_bResultShown);
    QCOMPARE(history.Steps().size(), steps);
    QVERIFY(router.IsEnabled(ID_HISTORY_FORWARD));
    QVERIFY(h.TakeMessages().isEmpty());
}

// The toolbar's page box: a number typed and Enter shows that page of the volume; the
// box goes on showing "total/current".
void ReaderStateTest::pageBoxTakesAPageNumber() {
    PanelHarness h;
    QLineEdit& box = h.Frame().m_wndToolBar.m_wndPageBox;
    const QString total = QString::number(h.Panel().Index().GetTotal());
    QVERIFY(ShowVolumePage(h, Qianziwen(h), 5));
    QCOMPARE(box.text(), total + "/5");
    QVERIFY(!box.isReadOnly());
    h.Frame().activateWindow();
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, "12");
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(h.Panel().m_CurPageNo, 12);
    QCOMPARE(box.text(), total + "/12");
    // "total/N" edited in place works as well; a page the volume lacks gets the message.
    box.setText(total + "/7");
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(h.Panel().m_CurPageNo, 7);
    box.setText("99");
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(h.TakeMessages(), QStringList{QStringLiteral("この巻に 99 頁は見つかりません。")});
    QCOMPARE(box.text(), total + "/7");
    box.setText("abc");
    QTest::keyClick(&box, Qt::Key_Escape);
    QCOMPARE(box.text(), total + "/7");
}

void ReaderStateTest::searchHistoryFromTheKeywordField() {
    PanelHarness h;
    FrameKeys keys(h.Frame());
    CReaderState& reader = *h.Frame().Reader();
    reader.State().ClearSearchHistory();
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
    h.SelectRecord(h.Record(fixture::kThreeHitRange));
    QVERIFY(h.Search(fixture::kThreeHitQuery));
    const int threeHitRows = h.List().topLevelItemCount();
    h.SelectRecord(h.Record(fixture::kManyRange));
    h.Control<QRadioButton>(IDC_OR)->click();
    QVERIFY(h.Search(fixture::kTwoWords));
    QCOMPARE(reader.State().SearchHistory().Searches().size(), size_t(2));

    // Down in the field offers the searches, the last first, with their options.
    QTest::keyClick(h.Field().focusProxy(), Qt::Key_Down);
    QTRY_VERIFY(QApplication::activePopupWidget());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const QList<QAction*> items = menu->actions();
    QVERIFY(items.size() >= 2);
    auto words = [](QString text) { return text.section('\t', 0, 0).replace(QChar(0x3000), ' '); };
    QCOMPARE(words(items[0]->text()), QString(fixture::kTwoWords).replace(QChar(0x3000), ' '));
    QVERIFY2(items[0]->text().section('\t', 1).startsWith("or"), qPrintable(items[0]->text()));
    QVERIFY2(items[1]->text().startsWith(fixture::kThreeHitQuery + "\tand"), qPrintable(items[1]->text()));
    QVERIFY(items[1]->text().contains(fixture::kThreeHitRange));
    // Chosen: words, options and range come back and the search runs again.
    items[1]->trigger();
    menu->close();
    QCOMPARE(h.Field().Value(), fixture::kThreeHitQuery);
    QVERIFY(h.Control<QRadioButton>(IDC_AND)->isChecked());
    QCOMPARE(h.Panel().m_RangePath.section(" › ", -1), fixture::kThreeHitRange);
    QTRY_COMPARE(h.List().topLevelItemCount(), threeHitRows);
    QCOMPARE(reader.State().SearchHistory().Searches().front().keywords, fixture::kThreeHitQuery);
    QVERIFY(h.TakeMessages().isEmpty());
}

void ReaderStateTest::readingOnPastThePageAndTheVolume() {
    PanelHarness h;
    FrameKeys keys(h.Frame());
    CReaderState& reader = *h.Frame().Reader();
    const uint32_t v = Qianziwen(h);
    QVERIFY(ShowVolumePage(h, v, 15));
    QTRY_VERIFY_WITH_TIMEOUT(!h.View().page()->isLoading(), 10000);
    // Page Down at the end of a short page turns it; Page Up at its top turns back.
    QWidget* surface = h.View().focusProxy() ? h.View().focusProxy() : &h.View();
    h.View().setFocus();
    QTest::keyClick(surface, Qt::Key_PageDown);
    QCOMPARE(h.Panel().m_CurPageNo, 16);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempPageFile)));
    QTRY_VERIFY_WITH_TIMEOUT(!h.View().page()->isLoading(), 10000);
    QTest::keyClick(surface, Qt::Key_PageUp);
    QCOMPARE(h.Panel().m_CurPageNo, 15);
    QVERIFY(h.Frame().Commands().Execute(ID_NEXT_PAGE));

    // The volume's end: one offer in the status line, one click goes on.
    const uint32_t next = h.Panel().NextVolumeRecord();
    QVERIFY(next != 0);
    QVERIFY(!reader.IsNextVolumeOffered());
    QVERIFY(h.Frame().Commands().Execute(ID_NEXT_PAGE));
    QVERIFY(reader.IsNextVolumeOffered());
    auto* button = h.Frame().findChild<QPushButton*>("readOnButton");
    QVERIFY(button && button->isVisible());
    QVERIFY2(button->text().contains(h.Panel().RecordPath(next).last()), qPrintable(button->text()));
    QCOMPARE(h.Panel().m_CurRecord, v);
    button->click();
    QCOMPARE(h.Panel().m_CurRecord, next);
    QCOMPARE(h.Panel().m_CurPageNo, int32_t(h.Panel().NodeItem(next).curFileName));
    QVERIFY(!reader.IsNextVolumeOffered());
    QVERIFY(!button->isVisible());
    // 次の頁 twice at the end does the same.
    QVERIFY(ShowVolumePage(h, v, 16));
    QVERIFY(h.Frame().Commands().Execute(ID_NEXT_PAGE));
    QVERIFY(h.Frame().Commands().Execute(ID_NEXT_PAGE));
    QCOMPARE(h.Panel().m_CurRecord, next);
    QVERIFY(h.TakeMessages().isEmpty());
}

void ReaderStateTest::sessionComesBackWithItsHits() {
    QString range;
    int rows = 0;
    QByteArray page;
    {
        PanelHarness h;
        h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
        h.Control<QCheckBox>(IDC_VARIANTS)->setChecked(false);
        QVERIFY(ShowThreeHitPage(h));
        range = h.Panel().m_RangePath;
        rows = h.List().topLevelItemCount();
        page = ReadAll(h.Panel().m_CurResultFile);
        h.Frame().close();  // the session is written as the window closes
    }
    PanelHarness h;
    QTRY_VERIFY_WITH_TIMEOUT(h.Panel().m_bResultShown, 10000);
    QCOMPARE(h.Panel().CurrentTab(), int(CLeftForm::kTabSearch));
    QCOMPARE(h.Panel().m_RangePath, range);
    QVERIFY(!h.Control<QCheckBox>(IDC_VARIANTS)->isChecked());
    QCOMPARE(h.Field().Value(), fixture::kThreeHitQuery);
    QCOMPARE(h.List().topLevelItemCount(), rows);
    QCOMPARE(h.Panel().m_CurHit, 1);
    QCOMPARE(ReadAll(h.Panel().m_CurResultFile), page);
    QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_CurResultFile, "0001")));
    QVERIFY(h.TakeMessages().isEmpty());
    // Restoring is no new search: the history holds it once.
    QCOMPARE(h.Frame().Reader()->State().SearchHistory().Searches().front().keywords, fixture::kThreeHitQuery);
    h.Control<QCheckBox>(IDC_VARIANTS)->setChecked(true);
}

// A stored session whose words a search would refuse (written by hand, or by an older
// reader) is no search to run again and marks nothing: its page comes back as stored.
void ReaderStateTest::refusedWordsOfASessionMarkNothing() {
    for (const QString& words : {QStringLiteral("br"), QStringLiteral("td"), QStringLiteral("　"), QString()}) {
        QByteArray stored;
        {
            PanelHarness h;
            const uint32_t v = Qianziwen(h);
            QVERIFY(ShowVolumePage(h, v, 8));
            stored = h.StoredPage(v, 8);
            CCollectionState& state = h.Frame().Reader()->State();
            SessionTag session;
            session.collection = state.Id().folder;
            session.search.keywords = words;
            session.resultsShown = true;
            session.tab = CLeftForm::kTabSearch;
            PageVisitTag visit;
            visit.page = MakePageRef(h.Panel().Catalog(), v, 8, h.Panel().m_CurEntry);
            visit.result = true;
            visit.query.keywords = words;
            session.page = visit;
            QVERIFY(state.SaveSession(session));
        }
        PanelHarness h;
        QTRY_VERIFY_WITH_TIMEOUT(h.Panel().m_bResultShown, 10000);
        QCOMPARE(ReadAll(h.Panel().m_CurResultFile), stored);
        QCOMPARE(h.Panel().m_HitCount, 0);
        QCOMPARE(h.List().topLevelItemCount(), 0);
        QVERIFY(h.TakeMessages().isEmpty());
    }
}

void ReaderStateTest::otherCollectionsSwitchAndLeaveNothingBehind() {
    QTemporaryDir scratch;
    const QString first = GetAppConfig().dataDir;
    const QString second = scratch.filePath("第二");
    CopyFolder(first, second);
    const QString notCollection = scratch.filePath("空のフォルダ");
    QDir().mkpath(notCollection);

    PanelHarness h;
    CReaderState& reader = *h.Frame().Reader();
    const uint32_t v = Qianziwen(h);
    QVERIFY(ShowVolumePage(h, v, 9));

    // Not a collection: the message and the folder, and nothing changes.
    QVERIFY(!reader.OpenCollection(notCollection));
    const QStringList said = h.TakeMessages();
    QCOMPARE(said.size(), 1);
    // Which folder, and what it lacks; the collection open now stays.
    QVERIFY2(said.first().startsWith("コレクションを開けません："), qPrintable(said.first()));
    QVERIFY(said.first().contains(QDir::toNativeSeparators(notCollection)));
    QVERIFY2(said.first().contains("空のフォルダです"), qPrintable(said.first()));
    QCOMPARE(GetAppConfig().dataDir, first);
    QCOMPARE(h.Panel().m_CurPageNo, 9);

    // A search's concordance belongs to its collection and goes with it.
    CConcordanceModel& lines = h.Frame().m_pResultViews->Concordance().Model();
    QVERIFY(h.Search(fixture::kManyQuery));
    QTRY_VERIFY(lines.rowCount() > 0);

    // The second collection: nothing shown, its own tree, history and bookmarks.
    QVERIFY(reader.OpenCollection(second));
    QTRY_COMPARE(lines.rowCount(), 0);
    QCOMPARE(GetAppConfig().dataDir, QDir(second).absolutePath());
    QVERIFY(h.WaitForLocation("about:blank"));
    QCOMPARE(h.Panel().m_CurRecord, 0u);
    QVERIFY(!reader.CanGoBack());
    QCOMPARE(h.Panel().Tree()->topLevelItem(0)->text(0), QString("第二"));
    QCOMPARE(h.Frame().m_wndToolBar.m_wndPageBox.text(), QString());
    QVERIFY(ShowVolumePage(h, v, 13));
    QCOMPARE(reader.Recent().Folders().first(), QDir(second).canonicalPath());
    QVERIFY(reader.RecentMenu() && reader.RecentMenu()->actions().size() >= 2);

    // Back to the first: the page it was left at comes back (its session), and so on.
    QVERIFY(reader.OpenCollection(first));
    QTRY_COMPARE(h.Panel().m_CurPageNo, 9);
    QVERIFY(reader.OpenCollection(second));
    QTRY_COMPARE(h.Panel().m_CurPageNo, 13);

    // Many switches leave no widget, object or open file behind.
    auto objects = [&] { return h.Frame().findChildren<QObject*>().size(); };
    for (int i = 0; i < 4; ++i) {  // settle: the first switches make what is kept
        QVERIFY(reader.OpenCollection(i % 2 ? second : first));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList folders{QDir(first).canonicalPath(), QDir(second).canonicalPath()};
    const qsizetype objectsBefore = objects();
    const int filesBefore = OpenFiles();
    const int mappingsBefore = CollectionMappings(folders);
    const size_t heapBefore = HeapInUse();
    for (int i = 0; i < 40; ++i) QVERIFY(reader.OpenCollection(i % 2 ? second : first));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(objects(), objectsBefore);
    QCOMPARE(OpenFiles(), filesBefore);
    QVERIFY(mappingsBefore > 0);
    QCOMPARE(CollectionMappings(folders), mappingsBefore);
    // The heap: a catalog, tree or result list kept per switch would grow it by
    // megabytes over forty switches; the browser's own threads move it a little.
    const qint64 grown = qint64(HeapInUse()) - qint64(heapBefore);
    qInfo("after 40 switches: %lld objects, %d open files, %d collection mappings, heap %+lld bytes",
          qint64(objectsBefore), filesBefore, mappingsBefore, grown);
    QVERIFY2(grown < 2 * 1024 * 1024, qPrintable(QString::number(grown)));
    QCOMPARE(reader.Recent().Folders().size(), 2);
    QVERIFY(h.TakeMessages().isEmpty());
}

int main(int argc, char** argv) {
    ReaderStateTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "readerstate_test.moc"
