// The real application object and main frame offscreen: enable rules, the page bar at
// start, accelerators, the book view's Ctrl key, right button and copy limit, the panel
// toggle, the toolbar toggle and the layout written at shutdown.
#include <unistd.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QStatusBar>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <QPushButton>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/translations.h"
#include "platform/webprofile.h"
#include "res/resources.h"
#include "shell/book.h"
#include "shell/bookview.h"
#include "panel/htmlctrl.h"
#include "panel/leftform.h"
#include "shell/helpwnd.h"
#include "shell/mainfrm.h"
#include "shell/printpreview.h"

namespace {

// Collects the text of each message box through the hook that main installs, so no box waits for
// an answer and a test can compare what was said. The list lives for the whole run: a test that
// compares it either clears it first or counts on the earlier ones having left it empty.
QStringList g_messages;

// Writes a small page into the configuration's temporary folder and returns its path, ready for
// Show. The body goes in unescaped, so "<" or "&" in it would be read as markup. The charset line
// keeps kanji intact, and a name used twice replaces the earlier file.
QString WritePage(const QString& name, const QString& body) {
    const QString path = GetAppConfig().tempDir + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + body.toUtf8() +
               "</body></html>");
    return path;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one application object, so
// the order is part of the test. initTestCase builds it, the slots up to shutdownWritesTheLayout
// use and change the same frame, and nextStartRestoresThePanelWidth builds another one of its own.
// A new slot that needs Frame() belongs before the shutdown slot and should leave the panel, the
// bars and the focus as it found them.
class FrameTest : public QObject {
    Q_OBJECT
private:
    // Null before initTestCase and again after each delete. The accessors below go through it
    // without a check, so they may be called only while the application object exists.
    CBookApp* m_app = nullptr;
    CMainFrame* Frame() { return m_app->m_pMainWnd; }
    CBookView* View() { return Frame()->GetBookView(); }
    CommandRouter& Router() { return Frame()->Commands(); }

    // Navigates and waits up to 20 seconds. True means that the load finished and that
    // loadFinished carried true. The spy has to exist before Navigate, or an early signal would be
    // missed and the wait would run out.
    bool Show(const QString& path) {
        QSignalSpy loaded(View(), &QWebEngineView::loadFinished);
        View()->Navigate(path);
        return loaded.wait(20000) && loaded.first().first().toBool();
    }
    // The selection arrives from the web engine some time after the command, so this polls for up
    // to 10 seconds. It needs a page with text: on an empty one there is nothing to select and it
    // returns false.
    bool SelectAll() {
        View()->OnSelectAll();
        return QTest::qWaitFor([&] { return !View()->SelectedText().isEmpty(); }, 10000);
    }

private slots:
    void initTestCase() {
        m_app = new CBookApp;
        QVERIFY(m_app->InitInstance());
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        g_messages.clear();  // whatever the panel said about the collection
    }

    // Has to run before any page is shown: it compares the empty page box, the 0 to 0 slider and
    // the blank address that only a fresh start has.
    void startsWithCaptionPageBarAndPanelActive() {
        QCOMPARE(Frame()->windowTitle(), QString("Lunvar--Quessel(Ostrel)"));
        CSCrollToolBar& bar = Frame()->m_wndToolBar;
        QCOMPARE(bar.m_wndSlider.minimum(), 0);
        QCOMPARE(bar.m_wndSlider.maximum(), 0);
        QCOMPARE(bar.m_wndPageBox.text(), QString());
        QVERIFY(!bar.m_wndPageBox.isReadOnly());  // a page number may be typed into it
        QCOMPARE(bar.m_wndSlider.objectName(), QString("101"));
        QCOMPARE(bar.m_wndSlider.width(), 300);
        QCOMPARE(bar.m_wndPageBox.width(), 100);
        QCOMPARE(bar.m_pLeftForm, Frame()->m_pLeftForm);
        // Ten command buttons, back / forward and 縦書き; the two placeholders carry the page bar instead.
        int buttons = 0;
        // A button's object name is its command id in decimal. An id of the resource that has no
        // such button adds nothing, so the sum counts the buttons really made.
        for (int id : LoadToolBarResource(IDR_MAINFRAME))
            buttons += bar.findChild<QToolButton*>(QString::number(id)) != nullptr;
        QCOMPARE(buttons, 13);
        QCOMPARE(bar.findChild<QToolButton*>("32901")->toolTip(), QString("戻る (Alt+←)"));
        QCOMPARE(bar.findChild<QToolButton*>("32902")->toolTip(), QString("進む (Alt+→)"));
        QVERIFY(!bar.findChild<QToolButton*>("32787"));
        QVERIFY(!bar.findChild<QToolButton*>("32788"));
        QCOMPARE(Router().ActivePane(), static_cast<QWidget*>(Frame()->m_pLeftForm));
        QCOMPARE(View()->GetLocationURL(), QString("about:blank"));
        QCOMPARE(Frame()->m_wndSplitter.sizes().at(0), ST_SplitterWnd::kFirstPaneWidth);
    }

    // Follows the page rules from the blank start to a shown page and back to blank. It relies on
    // the view still being at about:blank and on the panel being the active pane.
    void pageCommandsFollowWhetherAPageIsShown() {
        const int frameRules[] = {ID_EDIT_COPY, ID_SELECT_ALL, ID_PRINT, ID_PAGE_SETUP};
        for (int id : frameRules) QVERIFY2(!Router().IsEnabled(id), qPrintable(QString::number(id)));
        // Asked of the view's own command target: the panel is the active pane here, so a search
        // through the router would not pass the view.
        QVERIFY(!View()->Commands().Enabled(ID_RIGHT_COPY));
        QVERIFY(!View()->Commands().Enabled(ID_RIGHT_SELECT_ALL));
        for (int id :
             {ID_FULL_VIEW, ID_VIEW_STATUS_BAR, ID_APP_ABOUT, ID_HELP_FILE, ID_APP_EXIT, ID_VIEW_TOOLBAR})
            QVERIFY2(Router().IsEnabled(id), qPrintable(QString::number(id)));

        QVERIFY(Show(WritePage("rules.html", "頁")));
        for (int id : frameRules) QVERIFY2(Router().IsEnabled(id), qPrintable(QString::number(id)));
        QVERIFY(View()->Commands().Enabled(ID_RIGHT_COPY));
        QVERIFY(View()->Commands().Enabled(ID_RIGHT_SELECT_ALL));
        // Carries the rules' present answers over to the actions. IsEnabled asks a rule directly,
        // while a QAction keeps its state until it is refreshed.
        Router().UpdateCommandUI();
        QVERIFY(Router().Action(ID_EDIT_COPY)->isEnabled());

        // Print setup: page setup from the book view, preview from the frame.
        Router().SetActivePane(View());
        // With the book view active, its own handler comes before the frame's. Copy is found at
        // the frame even then, and with the panel active page setup falls to the frame as well.
        QCOMPARE(Router().Route(ID_PAGE_SETUP), &View()->Commands());
        QCOMPARE(Router().Route(ID_PRINT), &View()->Commands());
        QCOMPARE(Router().Route(ID_EDIT_COPY), &Frame()->FrameCommands());
        Router().SetActivePane(Frame()->m_pLeftForm);
        QCOMPARE(Router().Route(ID_PAGE_SETUP), &Frame()->FrameCommands());
        View()->Navigate("about:blank");
        // Asked right after Navigate with no wait for the load, so the rule has to turn off as
        // soon as the blank page is requested.
        QVERIFY(!Router().IsEnabled(ID_EDIT_COPY));
    }

    // Puts a counter in place of the frame's handler for the next hit and presses F3 twice, once
    // with the rule false and once with it true. Only the second press may count.
    void acceleratorRunsOnlyWhileEnabled() {
        bool enabled = false;
        int runs = 0;
        Frame()->FrameCommands().On(
            ID_NEXT_HIT, [&] { ++runs; }, [&] { return enabled; });
        Frame()->activateWindow();
        Frame()->m_pLeftForm->setFocus();
        // When no widget holds the focus, the key is sent to the panel, so that it still starts
        // inside the frame.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Frame()->m_pLeftForm;
        QTest::keyClick(target, Qt::Key_F3);
        QCOMPARE(runs, 0);
        enabled = true;
        QTest::keyClick(target, Qt::Key_F3);
        QCOMPARE(runs, 1);
        // Puts the frame's own handler and rule back. The ones set above refer to local variables
        // of this slot and must not be called after it returns.
        Frame()->FrameCommands().On(
            ID_NEXT_HIT, [this] { Frame()->OnNextHit(); }, [this] { return Frame()->CanNextHit(); });
    }

    void ctrlKeyInTheBookViewShowsTheMessage() {
        // QWebEngineView takes its input in an inner widget that it names as focus proxy. Keys
        // sent to the outer view would not travel the way real ones do; the view itself is used
        // only while there is no proxy.
        QWidget* inside = View()->focusProxy() ? View()->focusProxy() : View();
        g_messages.clear();
        // Ctrl alone: the message when it is let go (a frame key may still follow).
        QTest::keyPress(inside, Qt::Key_Control);
        QTest::keyRelease(inside, Qt::Key_Control);
        QCOMPARE(g_messages, QStringList{"マウスの右ボタンでコピーして下さい。"});
        g_messages.clear();
        // Ctrl with a key no command takes: the message, and the key goes nowhere.
        QTest::keyPress(inside, Qt::Key_Control);
        QTest::keyClick(inside, Qt::Key_S, Qt::ControlModifier);
        QTest::keyRelease(inside, Qt::Key_Control);
        QCOMPARE(g_messages, QStringList{"マウスの右ボタンでコピーして下さい。"});
        // The text size keys reach the frame: no message.
        g_messages.clear();
        const double zoom = View()->zoomFactor();
        QTest::keyPress(inside, Qt::Key_Control);
        // Shift pressed during Ctrl is itself a key event that no command takes. It must not bring
        // up the message, since a command key may still follow.
        QTest::keyPress(inside, Qt::Key_Shift, Qt::ControlModifier);  // "+" is a shifted key on many keyboards
        QTest::keyClick(inside, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(inside, Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyRelease(inside, Qt::Key_Control);
        QCOMPARE(g_messages, QStringList());
        QVERIFY(View()->zoomFactor() > zoom);
        // Ctrl+0 brings the zoom back to exactly 1.0, which also gives the later tests a page at
        // normal size.
        QTest::keyClick(inside, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(View()->zoomFactor(), 1.0);
        QCOMPARE(g_messages, QStringList());
        g_messages.clear();
        // A plain letter without Ctrl is no attempt to copy, so nothing is said.
        QTest::keyClick(inside, Qt::Key_A);
        QCOMPARE(g_messages, QStringList());
        QTest::keyPress(Frame()->m_pLeftForm, Qt::Key_Control);  // the panel: no message
        QTest::keyRelease(Frame()->m_pLeftForm, Qt::Key_Control);
        QCOMPARE(g_messages, QStringList());
    }

    // Every key a menu shows works while the page has the focus, as anywhere else.
    void menuKeysWorkInThePage() {
        // 601 one-byte characters are one more than a copy may hold, so the text on the clipboard
        // shows whether Ctrl+C went through the limit.
        QVERIFY(Show(WritePage("keys.html", QString(601, 'k'))));
        QWidget* inside = View()->focusProxy() ? View()->focusProxy() : View();
        Frame()->activateWindow();
        View()->setFocus();
        g_messages.clear();
        // Sends the full sequence of a real keyboard: Ctrl down, the key, Ctrl up. The message
        // would come on the release, so a bare keyClick would not show whether the view knows that
        // the key was taken.
        auto ctrl = [&](Qt::Key key) {
            QTest::keyPress(inside, Qt::Key_Control);
            QTest::keyClick(inside, key, Qt::ControlModifier);
            QTest::keyRelease(inside, Qt::Key_Control);
        };
        // Ctrl+A selects the page, Ctrl+C copies it within the copy rule.
        ctrl(Qt::Key_A);
        QTRY_COMPARE_WITH_TIMEOUT(View()->SelectedText().size(), 601, 10000);
        // A known text on the clipboard tells a finished copy from one that has not happened yet.
        QGuiApplication::clipboard()->setText("before");
        ctrl(Qt::Key_C);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString(600, 'k'));
        // Ctrl+P and Ctrl+O open their dialogs (closed at once here).
        for (Qt::Key key : {Qt::Key_P, Qt::Key_O}) {
            QString shown;
            // The dialog is modal, so the timer has to be set before the key is sent; it fires
            // while the dialog is open, notes its title and closes it. The lambda writes to shown
            // by reference, and the wait below keeps that variable alive until the timer has run.
            QTimer::singleShot(300, [&] {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    shown = dialog->windowTitle();
                    dialog->close();
                }
            });
            ctrl(key);
            QTRY_VERIFY2(!shown.isEmpty(), qPrintable(QString("Ctrl+%1").arg(QChar(key))));
        }
        // Ctrl+F: the keyword field, on the search tab.
        Frame()->activateWindow();  // the dialogs took the activation with them
        QTRY_VERIFY(Frame()->isActiveWindow());
        View()->setFocus();
        ctrl(Qt::Key_F);
        QCOMPARE(Frame()->m_pLeftForm->CurrentTab(), int(CLeftForm::kTabSearch));
        QWidget* field = Frame()->m_pLeftForm->KeywordField();
        // A compound field may hand the focus to a child, so a focus widget inside the field
        // counts as well.
        QTRY_VERIFY(QApplication::focusWidget() == field || field->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(g_messages, QStringList());
        // Every key of the menus and the accelerator table has its command.
        for (const AccelTag& accel : LoadAccelerators(IDR_MAINFRAME)) {
            // The comparison below works in both directions: an accelerator outside the list must
            // have a handler in the frame or the view, and one in the list must have none. Giving
            // such an id a handler therefore means taking it out of the list.
            const bool owned = Frame()->FrameCommands().Handles(accel.id) || View()->Commands().Handles(accel.id);
            // Cut, paste, undo, new and save have no command here: in a field they edit it.
            const bool commandless = accel.id == ID_EDIT_CUT || accel.id == ID_EDIT_PASTE ||
                                     accel.id == ID_EDIT_UNDO || accel.id == ID_FILE_NEW || accel.id == ID_FILE_SAVE;
            QVERIFY2(owned != commandless, qPrintable(accel.keys.toString()));
        }
        for (const MenuTag& menu : LoadMenuResource(IDR_MAINFRAME)) {
            for (const MenuItemTag& item : menu.items) {
                const QString text = QString::fromUtf8(item.text);
                if (!text.contains('\t')) continue;
                // A menu text is the label, a tab and the keys, so for a label followed by a tab
                // and "Ctrl+C" the part after the tab gives Ctrl+C.
                const QKeySequence shown(text.section('\t', 1), QKeySequence::PortableText);
                bool found = false;
                // The keys must stand in the accelerator table under the same command. Print is
                // the exception: the table may hold its key under ID_FILE_PRINT_DIRECT. The two
                // Alt+arrow texts pass without an entry.
                for (const AccelTag& accel : LoadAccelerators(IDR_MAINFRAME))
                    found |= accel.keys == shown && (accel.id == item.id || (item.id == ID_PRINT && accel.id == ID_FILE_PRINT_DIRECT));
                QVERIFY2(found || text.contains("Alt+←") || text.contains("Alt+→"), qPrintable(text));
            }
        }
        // Leaves the panel on the contents tab with the focus in the tree, away from the keyword
        // field, for the tests that follow.
        Frame()->m_pLeftForm->SetCurrentTab(CLeftForm::kTabContents);
        Frame()->m_pLeftForm->Tree()->setFocus();
    }

    void rightButtonOpensOurMenuOnlyOnAPage() {
        QWidget* inside = View()->focusProxy() ? View()->focusProxy() : View();
        View()->Navigate("about:blank");
        // On the blank page the press must open no popup. The check comes before the release,
        // because the menu belongs to the press.
        QTest::mousePress(inside, Qt::RightButton, {}, QPoint(20, 20));
        QVERIFY(!QApplication::activePopupWidget());
        QTest::mouseRelease(inside, Qt::RightButton, {}, QPoint(20, 20));

        QVERIFY(Show(WritePage("menu.html", "頁")));
        QStringList items;
        // The press further down returns only after the menu has closed, since the items are
        // compared right after it without waiting. The timer therefore has to be running first: it
        // fires inside the open menu, reads the entries in order and closes it.
        QTimer::singleShot(200, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions()) items << a->text();
                menu->close();
            }
        });
        QTest::mousePress(inside, Qt::RightButton, {}, QPoint(20, 20));
        QCOMPARE(items, QStringList({"コピー(300字以内に制限しています。)", "すべて選択。", "類似箇所を探す"}));
    }

    // The limit counts bytes of the Japanese code page, where an ASCII letter takes one and a
    // kanji two. A text that fits keeps the browser's own formats, HTML among them; a cut one is
    // left as plain text, which the third column records.
    void copyKeepsAtMost600Bytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("browserFormats");
        QTest::newRow("600 bytes: the browser's copy") << QString(600, 'a') << QString(600, 'a') << true;
        QTest::newRow("601 bytes: cut") << QString(601, 'a') << QString(600, 'a') << false;
        // 1 + 300 x 2 = 601 bytes. The last kanji would take bytes 600 and 601, so it goes as a
        // whole and 1 + 299 x 2 = 599 bytes stay.
        QTest::newRow("a kanji across byte 600")
            << ("a" + QString(300, QChar(0x6F22))) << ("a" + QString(299, QChar(0x6F22))) << false;
    }
    void copyKeepsAtMost600Bytes() {
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QFETCH(bool, browserFormats);
        // Counts across the data rows, so each row loads a file name of its own and not the
        // address already shown.
        static int n = 0;
        QVERIFY(Show(WritePage(QString("copy%1.html").arg(++n), text)));
        QVERIFY(SelectAll());
        QCOMPARE(View()->SelectedText(), text);
        QGuiApplication::clipboard()->setText("before");
        QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);
        Router().Execute(ID_EDIT_COPY);
        // The copy may reach the clipboard after Execute has returned, so the test waits until the
        // marker text is gone before comparing.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text() != "before", 10000);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->hasHtml(), browserFormats);
    }

    // The key goes to the panel, but copying belongs to the frame's commands and takes the text
    // from the book view. The clipboard is compared without waiting, so a cut copy must be there
    // when the key event returns.
    void ctrlCInThePanelCopiesFromTheBookView() {
        QVERIFY(Show(WritePage("ctrlc.html", QString(601, 'c'))));
        QVERIFY(SelectAll());
        QGuiApplication::clipboard()->setText("before");
        Frame()->activateWindow();
        QWidget* tree = Frame()->m_pLeftForm->findChild<QTreeWidget*>();
        QWidget* target = tree ? tree : Frame()->m_pLeftForm;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(600, 'c'));
        QCOMPARE(g_messages, QStringList());
    }

    // The focus is put into the panel first, so hiding it takes away the active pane. The book
    // view has to take over, or commands would still be looked up at a pane nobody sees. The
    // second toggle brings the panel back for the later tests.
    void hidingThePanelMovesTheActivePane() {
        Frame()->activateWindow();
        QWidget* tree = Frame()->m_pLeftForm->findChild<QTreeWidget*>();
        QWidget* target = tree ? tree : Frame()->m_pLeftForm;
        target->setFocus();
        QTRY_COMPARE(Router().ActivePane(), static_cast<QWidget*>(Frame()->m_pLeftForm));
        QVERIFY(Router().Execute(ID_FULL_VIEW));
        QTRY_COMPARE(Router().ActivePane(), static_cast<QWidget*>(View()));
        QVERIFY(Router().Execute(ID_FULL_VIEW));
        QTRY_VERIFY(Frame()->m_pLeftForm->isVisible());
    }

    // With nothing selected no new text is copied, yet the limit still works on what the clipboard
    // already holds: 700 letters become 600.
    void copyWithoutSelectionStillCutsTheClipboard() {
        QVERIFY(Show(WritePage("empty.html", "頁")));
        QGuiApplication::clipboard()->setText(QString(700, 'b'));
        View()->OnCopyLimited();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(600, 'b'));
    }

    void viewMenuCommands() {
        QWidget* panel = Frame()->m_pLeftForm;
        // The width before hiding is what the panel must come back to; the splitter has to
        // remember it while the book view fills the whole row.
        const int before = panel->width();
        QVERIFY(Router().Execute(ID_FULL_VIEW));
        QTRY_VERIFY(!panel->isVisible());
        QTRY_COMPARE(View()->width(), Frame()->m_wndSplitter.width());
        QVERIFY(Router().Execute(ID_FULL_VIEW));
        QTRY_VERIFY(panel->isVisible());
        QTRY_COMPARE(panel->width(), before);

        // The status line goes and comes back; nothing else changes.
        QVERIFY(Router().IsChecked(ID_VIEW_STATUS_BAR));
        QVERIFY(Router().Execute(ID_VIEW_STATUS_BAR));
        QVERIFY(!Frame()->statusBar()->isVisible());
        QVERIFY(!Router().IsChecked(ID_VIEW_STATUS_BAR));
        QVERIFY(Router().Execute(ID_VIEW_STATUS_BAR));
        QVERIFY(Frame()->statusBar()->isVisible());
        QVERIFY(Frame()->m_wndToolBar.isVisible());
        QCOMPARE(Frame()->windowTitle(), QString("Lunvar--Quessel(Ostrel)"));

        QVERIFY(Router().IsChecked(ID_VIEW_TOOLBAR));
        QVERIFY(Router().Execute(ID_VIEW_TOOLBAR));
        QVERIFY(!Frame()->m_wndToolBar.isVisible());
        // Read with no call of UpdateCommandUI in between: after the command has run, the mark on
        // the action must already be right.
        QVERIFY(!Router().Action(ID_VIEW_TOOLBAR)->isChecked());
        QVERIFY(Router().Execute(ID_VIEW_TOOLBAR));
        QVERIFY(Frame()->m_wndToolBar.isVisible());
    }

    // Help opens the manual that ships inside the program, in one window.
    void helpOpensTheManual() {
        QVERIFY(Router().IsEnabled(ID_HELP_FILE));
        QVERIFY(Router().Execute(ID_HELP_FILE));
        auto* help = Frame()->findChild<CHelpWnd*>();
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        const QString text = help->toPlainText();
        // Each entry is a phrase the manual must contain, from the wildcard to the command line
        // tool. A rewritten manual has to keep them or this list has to change with it.
        for (const char* part : {"quvo の使い方", "ワイルドカード", "and / or", "検索対象", "異体字", "検索範囲",
                                 "キー操作", "600 バイト", "quvo-cli build", "quvo-cli search"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        // A second call must find the open window again, so one CHelpWnd stays below the frame.
        QVERIFY(Router().Execute(ID_HELP_FILE));
        QCOMPARE(Frame()->findChildren<CHelpWnd*>().size(), 1);
        QTest::keyClick(help, Qt::Key_Escape);
        // Escape has to destroy the window and not just hide it: a hidden one would still be found
        // among the frame's children. Deletion may be deferred, hence the wait.
        QTRY_VERIFY(Frame()->findChildren<CHelpWnd*>().isEmpty());
    }

    // Qt's own dialogs and buttons speak Japanese like the rest of the program.
    void qtTextsInJapanese() {
        QVERIFY(InstallQtTranslations(*qApp));
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        QVERIFY(QCoreApplication::translate("QPrintDialog", "Print") != QLatin1String("Print"));
    }

    // Printing makes a PDF whose text is text, one sheet for a page, even a long one;
    // the preview shows that very PDF.
    void printKeepsTextAsTextOnOneSheet() {
        // Looks for the first volume named 大學 among the records. The search starts at 1 because 0
        // stands for "not found", and it needs the fixture collection to succeed.
        CLeftForm* form = Frame()->m_pLeftForm;
        uint32_t record = 0;
        for (uint32_t r = 1; r < form->NodeCount() && !record; ++r)
            if (form->IsVolume(r) && form->NodeItem(r).Name() == std::u16string_view(u"大學")) record = r;
        QVERIFY(record != 0);  // the fixture's longest page, about 1000 characters
        // The spy is set before ShowPage, which starts the load that the wait below is for.
        QSignalSpy loaded(View(), &QWebEngineView::loadFinished);
        QVERIFY(form->ShowPage(record, 1, 0));
        QVERIFY(loaded.wait(20000));

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("page.pdf"));
        QVERIFY(View()->PrintShownPage(printer));
        QPdfDocument document;
        QCOMPARE(document.load(dir.filePath("page.pdf")), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 1);
        // The PDF's text maps some glyphs that a font shares with a Kangxi radical to the
        // radical (大 as U+2F24); compatibility normalisation reads them as the ideographs.
        const QString text = document.getAllText(0).text().normalized(QString::NormalizationForm_KC);
        QVERIFY2(text.contains(QStringLiteral("大學之道")), qPrintable(text.left(80)));
        QVERIFY(QFileInfo(dir.filePath("page.pdf")).size() < 400 * 1024);

        // The preview is given the same page and printer and is never shown, so its document has
        // to be complete once the constructor returns.
        CPrintPreviewDlg preview(View()->page(), printer, View()->title());
        QCOMPARE(preview.Document()->pageCount(), 1);
        QVERIFY(preview.Document()->getAllText(0).text().normalized(QString::NormalizationForm_KC).contains(
            QStringLiteral("大學之道")));
    }

    void aboutBoxClosesOnLeftReleaseOnly() {
        CAboutDlg dialog(Frame());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(500, 350));
        // A whole right click must leave the box open; the left one closes it and sets the result
        // to Accepted.
        QTest::mouseClick(&dialog, Qt::RightButton, {}, QPoint(100, 100));
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void shutdownWritesTheLayout() {
        // The widths have to be read before the frame is deleted, since the stored text is
        // compared with them afterwards. Each pane is stored as two numbers: -1 while it is shown,
        // then its width.
        const QList<int> sizes = Frame()->m_wndSplitter.sizes();
        delete m_app;  // the frame goes; the splitter writes its layout
        m_app = nullptr;
        QCOMPARE(GetProfileString("SplitterWnd", "Panes_0", {}),
                 QString("-1 %1 -1 %2").arg(sizes.at(0)).arg(sizes.at(1)));
    }

    // The next start shows the panel at the stored width, whatever the window's size.
    void nextStartRestoresThePanelWidth() {
        // The stored widths need not add up to the new window's width. The panel must get exactly
        // its 447 pixels and the book view whatever is left, which is why only the first pair is
        // compared at the end.
        WriteProfileString("SplitterWnd", "Panes_0", "-1 447 -1 1147");
        m_app = new CBookApp;
        QVERIFY(m_app->InitInstance());
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QTRY_COMPARE(Frame()->m_pLeftForm->width(), 447);
        QCOMPARE(Frame()->m_wndSplitter.sizes().at(0), 447);
        delete m_app;
        m_app = nullptr;
        QCOMPARE(GetProfileString("SplitterWnd", "Panes_0", {}).section(' ', 0, 1), QString("-1 447"));
    }

    // After a full run the pointer is null and the delete does nothing. If a slot stopped early,
    // this still takes the application object down.
    void cleanupTestCase() { delete m_app; }
};

// Sets up what the frame needs around one QApplication. The profile folders point into a temporary
// directory, so the tests neither read nor change the user's settings; it is declared first and so
// is removed last.
int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    // Chromium, on which Qt WebEngine is built, refuses to start as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Set only when the caller chose no platform, so the test can still be run in a visible
    // window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine wants custom URL schemes registered before the application object is made.
    RegisterAppSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppName());
    QuvoInitResources();
    const QString data = QFileInfo::exists(QUVO_FIXTURE_DIR) ? QStringLiteral(QUVO_FIXTURE_DIR) : home.path();
    // The scope object holds the configuration and its temporary folder, where WritePage puts its
    // pages, so it has to live until qExec has returned.
    AppConfigScope config({"quvo", "--no-splash", "--data", data});
    SetMessageBoxHook([](const QString& text) { g_messages << text; });
    FrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shell_frame_test.moc"
