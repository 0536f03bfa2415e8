// Command routing, the code page measure, BlendBackground, the splitter, the splash
// screen, the resource button, the command line and the status line, offscreen.
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "panel/keywordhelp.h"
#include "platform/appconfig.h"
#include "platform/applog.h"
#include "platform/codepage.h"
#include "platform/collectionfolder.h"
#include "platform/commands.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/translations.h"
#include "res/resources.h"
#include "shell/collectionchooser.h"
#include "shell/pageboxinput.h"
#include "shell/pagetextgrab.h"
#include "shell/splash.h"
#include "shell/st_splitterwnd.h"
#include "shell/statusline.h"
#include "panel/tooltipresourcebutton.h"
#include "shell/xtoolbar.h"

// Makes the struct known to QVariant, so that the status line tests can carry it in a data column
// and fetch it again.
Q_DECLARE_METATYPE(ShownPageTag)

// ------------------------------------------------------------------ command routing

class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    // The search goes from the active pane's target to the frame and then to the application, and
    // the first handler found runs. Command 1 runs at the frame while no pane is active and at the
    // view once one is; command 2 is known only to the application; command 3 has no handler, so
    // Execute and IsEnabled return false.
    void routesToTheFirstHandlerOfViewFrameApp() {
        CommandRouter router;
        CommandTarget view, frame, app;
        QWidget pane;
        // Ties the target to the pane widget. It takes part in the search only while that pane is
        // the active one.
        router.AddView(&pane, &view);
        router.SetFrameTarget(&frame);
        router.SetAppTarget(&app);
        QStringList ran;
        app.On(1, [&] { ran << "app1"; });
        frame.On(1, [&] { ran << "frame1"; });
        app.On(2, [&] { ran << "app2"; });
        view.On(1, [&] { ran << "view1"; });

        QVERIFY(router.Execute(1));  // no active view yet: the frame
        router.SetActivePane(&pane);
        QVERIFY(router.Execute(1));
        QVERIFY(router.Execute(2));
        QCOMPARE(ran, QStringList({"frame1", "view1", "app2"}));
        QVERIFY(!router.Execute(3));  // nobody handles it
        QVERIFY(!router.IsEnabled(3));
    }

    // A handler and a rule for one command may sit in different targets, because each is searched
    // for on its own along the same route. Stopping the search for a rule at the target that has
    // the handler would leave command 7 enabled all the time.
    void rulesAreLookedUpAlongTheRouteApartFromHandlers() {
        CommandRouter router;
        CommandTarget view, frame;
        QWidget pane;
        router.AddView(&pane, &view);
        router.SetActivePane(&pane);
        router.SetFrameTarget(&frame);
        bool frameRule = false;
        int viewRuns = 0;
        view.On(7, [&] { ++viewRuns; });  // handler, no rule
        frame.On(
            7, [] {}, [&] { return frameRule; });  // rule held by the frame
        // The view handles 7 without a rule, so the search for one goes on to the frame and finds
        // false there; the view's handler must not run.
        QVERIFY(!router.IsEnabled(7));
        QVERIFY(!router.Execute(7));
        QCOMPARE(viewRuns, 0);
        frameRule = true;
        QVERIFY(router.IsEnabled(7));
        QVERIFY(router.Execute(7));
        QCOMPARE(viewRuns, 1);  // the view's handler ran under the frame's rule

        CommandTarget ruleOnly;
        router.SetAppTarget(&ruleOnly);
        // OnUpdate registers a rule alone. The rule says true, and Execute still returns false
        // because there is no handler.
        ruleOnly.OnUpdate(8, [] { return true; });
        QVERIFY(!router.Execute(8));  // a rule without any handler runs nothing
        view.On(9, [] {});
        QVERIFY(router.IsEnabled(9));  // handler without rule: enabled
    }

    // Two guards are tried. Qt ignores trigger on a disabled action, and the router asks the rule
    // once more when an enabled action fires. Of the three triggers only the last finds both open,
    // so the count ends at 1.
    void disabledCommandNeverRunsFromTheAction() {
        CommandRouter router;
        CommandTarget frame;
        router.SetFrameTarget(&frame);
        bool enabled = false;
        int runs = 0;
        frame.On(
            5, [&] { ++runs; }, [&] { return enabled; });
        // An action already carries the rule's answer when it is handed out, with no refresh
        // called before.
        QAction* action = router.Action(5);
        QVERIFY(!action->isEnabled());
        action->trigger();
        QCOMPARE(runs, 0);
        // A stale enabled state is not trusted either: the rule is asked again.
        enabled = true;
        router.UpdateCommandUI();
        QVERIFY(action->isEnabled());
        enabled = false;
        action->trigger();
        QCOMPARE(runs, 0);
        QVERIFY(!action->isEnabled());  // refreshed after the command
        enabled = true;
        router.UpdateCommandUI();
        action->trigger();
        QCOMPARE(runs, 1);
    }

    // A QAction does not notice that its rule has changed. Opening a watched menu is one of the
    // moments at which the router asks the rules again.
    void statesRefreshWhenAMenuOpensAndCheckMarksFollow() {
        CommandRouter router;
        CommandTarget frame;
        router.SetFrameTarget(&frame);
        bool enabled = false, checked = false;
        frame.On(
            11, [] {}, [&] { return enabled; }, [&] { return checked; });
        QAction* action = router.Action(11);
        // The check mark can only follow its rule on a checkable action; Qt ignores setChecked on
        // others.
        action->setCheckable(true);
        QMenu menu;
        menu.addAction(action);
        router.WatchMenu(&menu);
        enabled = checked = true;
        QVERIFY(!action->isEnabled());
        // The signal is sent by hand, so the refresh is tested without a popup on the screen.
        emit menu.aboutToShow();
        QVERIFY(action->isEnabled());
        QVERIFY(action->isChecked());
    }

    // Each edit lies inside a pane and is no pane itself, so the router has to climb from the
    // focus widget to the pane that was registered. Both panes handle command 3; the counters at
    // the end show that each was reached exactly once.
    void activePaneFollowsTheFocus() {
        CommandRouter router;
        CommandTarget left, right;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* paneA = new QWidget;
        auto* paneB = new QWidget;
        auto* editA = new QLineEdit(paneA);
        auto* editB = new QLineEdit(paneB);
        layout->addWidget(paneA);
        layout->addWidget(paneB);
        router.AddView(paneA, &left);
        router.AddView(paneB, &right);
        int a = 0, b = 0;
        left.On(3, [&] { ++a; });
        right.On(3, [&] { ++b; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        editB->setFocus();
        // The active pane is waited for, as window activation and focus may take effect only after
        // some events have been handled.
        QTRY_COMPARE(router.ActivePane(), paneB);
        router.Execute(3);
        editA->setFocus();
        QTRY_COMPARE(router.ActivePane(), paneA);
        router.Execute(3);
        QCOMPARE(a, 1);
        QCOMPARE(b, 1);
    }
};

// ------------------------------------------------------------------ code page

class CodePageTest : public QObject {
    Q_OBJECT
private slots:
    // The measure is bytes of code page 932, not QString units: ASCII and halfwidth katakana take
    // one byte, kanji and the fullwidth space two. A character the code page lacks counts as one
    // byte, although it fills two units of the QString.
    void measuresAsTheJapaneseCodePage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("ascii") << QString("abc") << 3;
        QTest::newRow("kanji") << QString("漢字") << 4;
        QTest::newRow("halfwidth katakana") << QString("ｱｲ") << 2;
        QTest::newRow("fullwidth space") << QString(QChar(0x3000)) << 2;
        QTest::newRow("extension B, not in the code page") << QString::fromUcs4(U"\U0002000B") << 1;
        QTest::newRow("600 ascii") << QString(600, 'a') << 600;
        QTest::newRow("300 kanji") << QString(300, QChar(0x6F22)) << 600;
    }
    void measuresAsTheJapaneseCodePage() {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(Cp932Length(text), size_t(bytes));
    }

    // The kept text is the longest beginning that fits into 600 bytes without splitting a
    // character, so it may come out one byte short.
    void cutsAt600BytesNeverInsideACharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        const QString kanji300(300, QChar(0x6F22));
        QTest::newRow("exactly 600 stays") << QString(600, 'a') << QString(600, 'a');
        QTest::newRow("601 ascii") << QString(601, 'a') << QString(600, 'a');
        QTest::newRow("300 kanji stay") << kanji300 << kanji300;
        // 1 + 300 x 2 = 601 bytes: the last kanji begins at byte 600 and would end at 601. It is
        // dropped whole, which leaves 1 + 299 x 2 = 599.
        QTest::newRow("byte 600 starts a kanji") << ("a" + kanji300) << ("a" + QString(299, QChar(0x6F22)));
        // The 599 letters and the one byte counted for the rare character make exactly 600. Both
        // halves of the surrogate pair must stay, and the "b" at byte 601 goes.
        QTest::newRow("surrogate pair stays whole")
            << (QString(599, 'a') + QString::fromUcs4(U"\U0002000B") + "b")
            << (QString(599, 'a') + QString::fromUcs4(U"\U0002000B"));
    }
    void cutsAt600BytesNeverInsideACharacter() {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        const QString prefix = Cp932Prefix(text, 600);
        QCOMPARE(prefix, kept);
        // The measuring function is turned on the result of the cutting one, so the two have to
        // count alike.
        QVERIFY(Cp932Length(prefix) <= 600);
    }
};

// ------------------------------------------------------------------ fonts

class FontTest : public QObject {
    Q_OBJECT
private slots:
    // The web views fall back through fontconfig; some installed face must carry each
    // extension's characters, or the rare characters of the texts show as empty boxes.
    void rareCharactersHaveAFace_data() {
        // One code point for each row, so a failure names the block that has no face.
        QTest::addColumn<uint>("cp");
        QTest::newRow("Extension A") << 0x3400u;
        QTest::newRow("Extension B") << 0x20000u;
        QTest::newRow("Extension B, late") << 0x2A6D6u;
        QTest::newRow("Extension C") << 0x2A700u;
        QTest::newRow("Extension D") << 0x2B740u;
        QTest::newRow("Extension E") << 0x2B820u;
        QTest::newRow("Extension F") << 0x2CEB0u;
    }
    void rareCharactersHaveAFace() {
        QFETCH(uint, cp);
        bool covered = false;
        // One of the listed families is enough for a character; no single one has to carry them
        // all.
        for (const char* family : {"HanaMinA", "HanaMinB", "BabelStone Han", "Noto Serif CJK JP"}) {
            QFont font{QString::fromLatin1(family)};
            // Without this Qt would borrow a missing glyph from another font, and the question
            // would no longer be about this family.
            font.setStyleStrategy(QFont::NoFontMerging);
            const QRawFont raw = QRawFont::fromFont(font);
            // Qt silently puts another font in place of one that is not installed. Comparing the
            // family name keeps such a substitute from passing for the wanted face.
            covered = covered || (raw.familyName() == QLatin1String(family) && raw.supportsCharacter(cp));
        }
        QVERIFY2(covered, qPrintable(QString::number(cp, 16)));
    }
};

// ------------------------------------------------------------------ BlendBackground

namespace {

// Builds a picture of three bytes a pixel with no padding between rows, so w x h x 3 bytes hold
// it. The fill function gets the column, the row counted from the bottom, and a pointer to the
// pixel's blue, green and red bytes. The cast makes the product a size_t from the first factor on.
DibTag MakeDib(int w, int h, const std::function<void(int c, int r, unsigned char* px)>& fill) {
    DibTag dib;
    dib.width = w;
    dib.height = h;
    dib.bits.resize(size_t(w) * h * 3);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) fill(c, r, dib.Pixel(c, r));
    return dib;
}

// A fill function for MakeDib that gives every pixel the transparent colour. Blue and red are
// equal in it, so the byte order cannot hide a mistake here.
void Magenta(int, int, unsigned char* px) {
    px[0] = 255;
    px[1] = 0;
    px[2] = 255;
}

// Copies a pixel's three bytes into a value that QCOMPARE can compare and print; bare pointers
// would be compared by address.
QByteArray Bytes(const unsigned char* px) {
    return QByteArray(reinterpret_cast<const char*>(px), 3);
}

// The colour handed to BlendBackground as transparent, the same one that Magenta writes.
const QRgb kMagenta = qRgb(255, 0, 255);

}  // namespace

class BlendTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each slot. Three different values make the button face easy to tell from a
    // background pixel and show a swapped byte order: colour (1, 2, 3) lies in a picture as the
    // bytes 3, 2, 1.
    void init() {
        QPalette pal = QApplication::palette();
        pal.setColor(QPalette::Button, QColor(1, 2, 3));
        QApplication::setPalette(pal);
    }

    // Checks the placing by hand on tiny pictures. A transparent pixel of the strip takes the
    // background pixel it will lie over, or the button face where the background has ended; other
    // pixels stay as they are.
    void smallVectors() {
        // Background 10 x 6: pixel (c, r) = blue c, green r, red 100 (rows from the bottom).
        const DibTag back = MakeDib(10, 6, [](int c, int r, unsigned char* px) {
            px[0] = c;
            px[1] = r;
            px[2] = 100;
        });
        CXToolBar bar;
        // The 0 is a separator and takes no image, so the buttons 1, 2 and 3 stand for the images
        // 0, 1 and 2.
        bar.SetButtons({1, 0, 2, 3});
        bar.SetImageSize(2, 2);
        bar.SetBackgroundDib(171, back);
        // The count is set to two by hand although the strip has room for three images of two
        // pixels. The third part must then be left alone.
        bar.m_nImageCount = 2;
        DibTag strip = MakeDib(6, 2, Magenta);
        const unsigned char mark[3] = {7, 7, 7};
        // One pixel inside image 0 that is not transparent, to show that artwork is kept.
        std::copy(mark, mark + 3, strip.Pixel(1, 1));
        std::copy(mark, mark + 3, strip.Pixel(4, 0));  // under no image of the strip's two
        bar.BlendBackground(strip, kMagenta);

        // Image 0 lies at x = 3 (left margin) and y = 4 (top margin, counted from the bottom).
        QCOMPARE(Bytes(strip.Pixel(0, 0)), Bytes(back.Pixel(3, 4)));
        QCOMPARE(Bytes(strip.Pixel(1, 0)), Bytes(back.Pixel(4, 4)));
        QCOMPARE(Bytes(strip.Pixel(0, 1)), Bytes(back.Pixel(3, 5)));
        QCOMPARE(Bytes(strip.Pixel(1, 1)), Bytes(mark));  // not transparent: unchanged
        // Image 1 after a 9-pixel button and a 6-pixel separator: x = 18, beyond the picture.
        const unsigned char face[3] = {3, 2, 1};
        // A button is 7 pixels wider than its image, here 2 + 7 = 9, so image 1 starts at 3 + 9 +
        // 6 = 18. The background has only the columns 0 to 9, and the whole image takes the face.
        for (int c = 2; c < 4; ++c)
            for (int r = 0; r < 2; ++r) QCOMPARE(Bytes(strip.Pixel(c, r)), Bytes(face));
        // The third button has no image in a strip of two: left out.
        QCOMPARE(Bytes(strip.Pixel(4, 0)), Bytes(mark));
        unsigned char magenta[3] = {255, 0, 255};
        // The untouched part keeps even its transparent colour; nothing is blended there.
        QCOMPARE(Bytes(strip.Pixel(5, 1)), Bytes(magenta));
    }

    // The height is handled as the width is. The image is three rows high and starts at row 4, but
    // the background ends at row 5: two rows come from the picture and the third from the face.
    void rowsBeyondThePictureTakeTheFace() {
        const DibTag back = MakeDib(20, 6, [](int c, int r, unsigned char* px) {
            px[0] = c;
            px[1] = r;
            px[2] = 50;
        });
        CXToolBar bar;
        bar.SetButtons({1});
        bar.SetImageSize(1, 3);
        bar.SetBackgroundDib(171, back);
        bar.m_nImageCount = 1;
        DibTag strip = MakeDib(1, 3, Magenta);
        bar.BlendBackground(strip, kMagenta);
        QCOMPARE(Bytes(strip.Pixel(0, 0)), Bytes(back.Pixel(3, 4)));
        QCOMPARE(Bytes(strip.Pixel(0, 1)), Bytes(back.Pixel(3, 5)));
        const unsigned char face[3] = {3, 2, 1};
        QCOMPARE(Bytes(strip.Pixel(0, 2)), Bytes(face));  // row 2 + 4 = 6: past the top
    }

    // No background has been set, so there is nothing to blend with. The strip has to come back
    // byte for byte, transparent pixels included.
    void withoutBackgroundTheStripStays() {
        CXToolBar bar;
        bar.SetButtons({1});
        bar.SetImageSize(2, 2);
        bar.m_nImageCount = 1;
        DibTag strip = MakeDib(2, 2, Magenta);
        const DibTag before = strip;
        bar.BlendBackground(strip, kMagenta);
        QCOMPARE(strip.bits, before.bits);
    }

    // Repeats the check with the real button list and background. Every image lies inside the
    // picture: the last one ends at column 450 + 39 = 489 of 600, and the top row is 39 + 4 = 43
    // of 0 to 46.
    void mainToolbarTakesBackgroundRows4To43AndNoFace() {
        CXToolBar bar;
        QVERIFY(bar.LoadToolBar(IDR_MAINFRAME));
        bar.SetImageSize(40, 40);
        bar.SetBackgroundBitmap(IDB_TOOLBAR_BACK);
        bar.m_nImageCount = 10;
        const DibTag back = LoadDib(IDB_TOOLBAR_BACK);
        QCOMPARE(back.width, 600);
        QCOMPARE(back.height, 47);
        DibTag strip = MakeDib(400, 40, Magenta);
        bar.BlendBackground(strip, kMagenta);
        // Left edges of the ten images. The step is 40 + 7 = 47 from one button to the next and 6
        // more across a separator: 3 + 47 = 50, then 50 + 53 = 103. A change in the order of the
        // buttons or separators has to be followed here.
        const int x[10] = {3, 50, 103, 156, 203, 250, 297, 350, 397, 450};
        // The whole strip is transparent, so every pixel of it must now equal the background pixel
        // beneath. The message names image, column and row of the first one that does not.
        for (int k = 0; k < 10; ++k)
            for (int j = 0; j < 40; ++j)
                for (int r = 0; r < 40; ++r)
                    if (Bytes(strip.Pixel(k * 40 + j, r)) != Bytes(back.Pixel(x[k] + j, r + 4)))
                        QFAIL(qPrintable(QString("image %1 column %2 row %3").arg(k).arg(j).arg(r)));
    }

    // Other code counts on these sizes: 400 x 40 is a strip of ten images of 40 pixels, and 128 x
    // 32 gives a button its four images of 32.
    void artworkHasTheFixedSizes_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QSize>("size");
        QTest::newRow("171") << 171 << QSize(600, 47);
        for (int id : {172, 173, 174}) QTest::newRow(qPrintable(QString::number(id))) << id << QSize(400, 40);
        for (int id : {184, 185}) QTest::newRow(qPrintable(QString::number(id))) << id << QSize(128, 32);
        for (int id : {159, 160}) QTest::newRow(qPrintable(QString::number(id))) << id << QSize(20, 20);
        QTest::newRow("168") << 168 << QSize(500, 350);
    }
    void artworkHasTheFixedSizes() {
        QFETCH(int, id);
        QFETCH(QSize, size);
        QFile file(ResPath(id, "bitmap"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bmp = file.readAll();
        // 24 bits per pixel, bottom-up (positive height), rows of exactly 3 * width bytes.
        auto u32 = [&](int at) { return qFromLittleEndian<qint32>(bmp.constData() + at); };
        QCOMPARE(bmp.left(2), QByteArray("BM"));
        QCOMPARE(u32(18), size.width());
        QCOMPARE(u32(22), size.height());
        QCOMPARE(qFromLittleEndian<quint16>(bmp.constData() + 28), quint16(24));
        // BMP rows are padded to a multiple of four bytes. All widths listed are multiples of
        // four, so no padding arises and the product is exact: 20 pixels give 60 bytes. A new
        // picture of another width would not pass this check.
        QCOMPARE(bmp.size() - u32(10), size.width() * 3 * size.height());
    }
};

// ------------------------------------------------------------------ splitter

class SplitterTest : public QObject {
    Q_OBJECT
private slots:
    void togglesThePanelAndStoresTheLayout() {
        QWidget host;
        host.resize(1000, 600);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The number becomes part of the profile key, here Panes_0, so two splitters with
        // different numbers keep separate layouts.
        auto* splitter = new ST_SplitterWnd(0);
        auto* left = new QWidget;
        auto* right = new QWidget;
        splitter->Create(&host, left, right, true, 59648);
        layout->addWidget(splitter);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const int first = ST_SplitterWnd::kFirstPaneWidth;
        QCOMPARE(splitter->sizes().at(0), first);
        // Remembered because the second pane must also get its old width back after the panel has
        // been hidden and shown.
        const int rightWidth = splitter->sizes().at(1);
        QCOMPARE(splitter->LayoutText(), QString("-1 %1 -1 %2").arg(first).arg(rightWidth));

        splitter->TogglePane(0);
        QTRY_VERIFY(!left->isVisible());
        // Holds the index of the hidden pane, or -1 while both are shown.
        QCOMPARE(splitter->m_nHiddenCol, 0);
        QTRY_COMPARE(right->width(), splitter->width());
        splitter->TogglePane(1);  // not the hidden one: nothing
        QVERIFY(!left->isVisible());
        // The first number of a pair is -1 for a shown pane and 0 for the hidden first one. The
        // widths are those from before the hiding, not 0 and the full width, so that a later start
        // can bring the panel back at its size.
        QCOMPARE(splitter->LayoutText(), QString("0 %1 -1 %2").arg(first).arg(rightWidth));

        splitter->TogglePane(0);
        QTRY_VERIFY(left->isVisible());
        QCOMPARE(splitter->m_nHiddenCol, -1);
        QTRY_COMPARE(splitter->sizes().at(0), first);
        QTRY_COMPARE(splitter->sizes().at(1), rightWidth);

        // The panel is hidden on purpose before the delete, so that the stored text has to carry
        // the hidden state as well as the widths.
        splitter->TogglePane(0);  // hidden at shutdown
        delete splitter;          // the destructor writes the layout
        QCOMPARE(GetProfileString("SplitterWnd", "Panes_0", {}), QString("0 %1 -1 %2").arg(first).arg(rightWidth));
    }

    void loadLayoutAppliesTheStoredValue() {
        // A first pane that is hidden and was 200 wide. The number 3 keeps this layout apart from
        // the one the slot before has written.
        WriteProfileString("SplitterWnd", "Panes_3", "0 200 -1 500");
        QWidget host;
        host.resize(800, 400);
        auto* layout = new QVBoxLayout(&host);
        auto* splitter = new ST_SplitterWnd(3);
        auto* left = new QWidget;
        splitter->Create(&host, left, new QWidget, true, 59648);
        layout->addWidget(splitter);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        splitter->LoadLayout();
        QCOMPARE(splitter->m_nHiddenCol, 0);
        // The width waits here while the pane is hidden; the toggle further down takes it from
        // here and shows the pane 200 pixels wide.
        QCOMPARE(splitter->m_nSize[0], 200);
        QTRY_VERIFY(!left->isVisible());
        splitter->TogglePane(0);
        QTRY_COMPARE(splitter->sizes().at(0), 200);
    }
};

// ------------------------------------------------------------------ splash

namespace {

// Stands where the application's own filter would be and passes each event on to the splash.
// Returning true ends the event there, so the window it was meant for does not get it.
class SplashFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return CSplashWnd::FilterAppMessage(watched, event);
    }
};

}  // namespace

class SplashTest : public QObject {
    Q_OBJECT
private slots:
    // Set once for the class: every splash below is made with the player switched off.
    void initTestCase() { CSplashWnd::s_bPlayerEnabled = false; }
    // Runs after each slot, a failed one too. The splash state is static and would reach the next
    // test, so an open splash is closed, the timeout goes back to 50 seconds and the splash is
    // disabled again.
    void cleanup() {
        if (CSplashWnd::s_pSplash) CSplashWnd::s_pSplash->HideSplash();
        CSplashWnd::s_nTimeoutMs = 50000;
        CSplashWnd::EnableSplash(false);
    }

    // ShowSplash asks the switch itself. A caller may call it in any case and finds the pointer
    // still null when the splash is disabled.
    void notShownWhenDisabled() {
        CSplashWnd::EnableSplash(false);
        CSplashWnd::ShowSplash(nullptr);
        QVERIFY(!CSplashWnd::s_pSplash);
    }

    void keyEndsItAndReachesNoWindow() {
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        edit.setFocus();
        CSplashWnd::EnableSplash(true);
        CSplashWnd::ShowSplash(&edit);
        // The static pointer is set only while a splash exists; the tests read from it whether one
        // is open.
        QVERIFY(CSplashWnd::s_pSplash);
        CSplashWnd::ShowSplash(&edit);  // never twice
        SplashFilter filter;
        qApp->installEventFilter(&filter);
        // The key is sent to the edit, but a filter on the application sees it first. It ends the
        // splash and is swallowed, so no "a" arrives in the field.
        QTest::keyClick(&edit, Qt::Key_A);
        // The filter is a local object and is taken off before the checks, which may leave the
        // slot early.
        qApp->removeEventFilter(&filter);
        QVERIFY(!CSplashWnd::s_pSplash);
        QCOMPARE(edit.text(), QString());
    }

    void clickEndsItAndDoesNothingElse_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void clickEndsItAndDoesNothingElse() {
        QFETCH(Qt::MouseButton, button);
        QPushButton push("x");
        int clicks = 0;
        connect(&push, &QPushButton::clicked, [&] { ++clicks; });
        push.show();
        QVERIFY(QTest::qWaitForWindowExposed(&push));
        CSplashWnd::EnableSplash(true);
        CSplashWnd::ShowSplash(&push);
        QVERIFY(CSplashWnd::s_pSplash);
        SplashFilter filter;
        qApp->installEventFilter(&filter);
        QTest::mouseMove(&push, QPoint(3, 3));  // moving is no input that ends it
        QVERIFY(CSplashWnd::s_pSplash);
        // Sends a press and a release. The press ends the splash and is kept from the button;
        // without a press the button cannot report a click when the release follows.
        QTest::mouseClick(&push, button);
        qApp->removeEventFilter(&filter);
        QVERIFY(!CSplashWnd::s_pSplash);
        QCOMPARE(clicks, 0);
    }

    // The first frame, drawn at once: the still picture and the line saying how it ends.
    void firstFrameIsTheStillWithTheHint() {
        CSplashWnd::EnableSplash(true);
        QWidget owner;
        CSplashWnd::ShowSplash(&owner);
        QVERIFY(CSplashWnd::s_pSplash);
        // grab paints the widget into a picture at once, with no turn of the event loop, so this
        // is what the user would see first.
        const QImage frame = CSplashWnd::s_pSplash->grab().toImage();
        QVERIFY(!frame.isNull());
        // Counts the pixels of exactly one colour in an area. The mask drops the alpha byte, so
        // the colours can be written as plain red, green and blue.
        auto count = [&](QRect area, QRgb colour) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) n += (frame.pixel(x, y) & 0xFFFFFF) == colour;
            return n;
        };
        // The lowest 44 rows are the band with the hint and everything above them is the picture.
        // The counts are checked against low bounds, not exact numbers, so a small change in the
        // drawing does not break the test.
        const QRect picture(0, 0, frame.width(), frame.height() - 44);
        const QRect band(0, frame.height() - 44, frame.width(), 44);
        QVERIFY(count(picture, 0xd8bf86) > 1000);  // the bamboo slips
        QVERIFY(count(picture, 0xc0392b) > 100);   // the seal
        QCOMPARE(CSplashWnd::HintText(), QStringLiteral("クリックまたはキーで閉じます"));
        int hint = 0;  // the hint's strokes on the night-blue band
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) hint += (frame.pixel(x, y) & 0xFFFFFF) != 0x141a2e;
        QVERIFY(hint > 50);
    }

    void endsByItselfAfterTheTimeout() {
        // Shortens the wait from 50 seconds to 50 milliseconds before the splash is made; no key
        // or click is sent, so only the timer can end it.
        CSplashWnd::s_nTimeoutMs = 50;
        CSplashWnd::EnableSplash(true);
        QWidget owner;
        CSplashWnd::ShowSplash(&owner);
        QVERIFY(CSplashWnd::s_pSplash);
        QTRY_VERIFY(!CSplashWnd::s_pSplash);
    }
};

// ------------------------------------------------------------------ buttons and command line

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    // The bitmap is four images side by side, each a quarter of its width: 0 normal, 1 pressed, 2
    // under the pointer, 3 disabled. Each gets its own colour, so one pixel tells which image is
    // drawn.
    void resourceButtonShowsOneOfFourImages() {
        QPixmap bitmap(128, 32);
        QPainter p(&bitmap);
        const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
        for (int i = 0; i < 4; ++i) p.fillRect(i * 32, 0, 32, 32, colours[i]);
        // The painter has to let go of the pixmap before the button reads it.
        p.end();
        QWidget parent;
        CToolTipResourceButton button(&parent);
        button.move(10, 20);
        QVERIFY(button.LoadBitmap(bitmap));
        QCOMPARE(button.size(), QSize(32, 32));
        // Loading fits the size to one image, 128 / 4 = 32, and must leave the position as it was.
        QCOMPARE(button.pos(), QPoint(10, 20));
        // Looks at the middle of the drawn button, which checks the painting itself and not just
        // the index from CurrentImage.
        auto shown = [&] { return button.grab().toImage().pixelColor(16, 16); };
        QCOMPARE(button.CurrentImage(), 0);
        QCOMPARE(shown(), QColor(Qt::red));
        // The enter event is built by hand and sent straight to the button, so the test does not
        // depend on a real pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(button.CurrentImage(), 2);
        QCOMPARE(shown(), QColor(Qt::blue));
        // The pointer is still over the button here, so a pressed button takes image 1 in
        // preference to image 2.
        button.setDown(true);
        QCOMPARE(button.CurrentImage(), 1);
        button.setDown(false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QCOMPARE(button.CurrentImage(), 0);
        button.setEnabled(false);
        QCOMPARE(button.CurrentImage(), 3);
        QCOMPARE(shown(), QColor(Qt::gray));
    }

    void pagingBitmapTakesTheThemeFace() {
        QPalette pal = QApplication::palette();
        pal.setColor(QPalette::Button, QColor(10, 20, 30));
        CToolTipResourceButton button;
        // The palette is set before the bitmap is loaded, because the colour is exchanged in the
        // stored bitmap and not while painting. The check below reads m_bitmap directly for that
        // reason.
        button.setPalette(pal);
        QVERIFY(button.LoadBitmap(IDB_PREV_RESULTS));
        QCOMPARE(button.size(), QSize(32, 32));
        QCOMPARE(button.m_bitmap.toImage().pixelColor(0, 0), QColor(10, 20, 30));  // was silver
    }

    // A null text leaves the button without a tip, whatever the flag says. The flag alone turns a
    // tip off while its text is there, as the last call shows.
    void tooltipOnlyWithText() {
        CToolTipButton button;
        button.SetToolTipText(nullptr, true);
        QVERIFY(!button.HasToolTip());
        button.SetToolTipText(QStringLiteral("Previous Page"), true);
        QVERIFY(button.HasToolTip());
        QCOMPARE(button.ToolTipText(), QString("Previous Page"));
        QVERIFY(button.IsToolTipActive());
        button.SetToolTipText(QStringLiteral("Next Page"), false);
        QVERIFY(!button.IsToolTipActive());
    }

    // Each row gives the arguments and what is expected of them. An empty data column stands for
    // the program's own folder, the default, and 0x5A is the default mask. Both "-" and "/"
    // introduce the start options that suppress the splash.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("splash");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("error");
        QTest::newRow("none") << QStringList{"quvo"} << true << QString() << 0x5A << false;
        QTest::newRow("embedding") << QStringList{"quvo", "-Embedding"} << false << QString() << 0x5A
                                   << false;
        QTest::newRow("automation") << QStringList{"quvo", "/Automation"} << false << QString() << 0x5A
                                    << false;
        QTest::newRow("no splash") << QStringList{"quvo", "--no-splash"} << false << QString() << 0x5A
                                   << false;
        QTest::newRow("data and mask") << QStringList{"quvo", "--data", "/srv/c", "--mask", "7f"} << true
                                       << QString("/srv/c") << 0x7F << false;
        // The mask is read as hexadecimal and has to fit into one byte. 1FF does not, so an error
        // is reported and the default stays.
        QTest::newRow("bad mask") << QStringList{"quvo", "--mask", "1FF"} << true << QString() << 0x5A
                                  << true;
        QTest::newRow("missing value") << QStringList{"quvo", "--data"} << true << QString() << 0x5A << true;
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, splash);
        QFETCH(QString, data);
        QFETCH(int, mask);
        QFETCH(bool, error);
        QString problem;
        const AppConfig config = ParseAppConfig(args, &problem);
        QCOMPARE(config.splash, splash);
        // The program's folder is known only at run time, so the row leaves it empty and it is
        // filled in here.
        QCOMPARE(config.dataDir, data.isEmpty() ? QCoreApplication::applicationDirPath() : data);
        QCOMPARE(int(config.storeMask), mask);
        QCOMPARE(!problem.isEmpty(), error);
    }

    // The order of precedence is argument, then environment, then the default. The variables must
    // be gone again afterwards, since every later ParseAppConfig in this process would read them.
    void environmentChoosesTheCollection() {
        qputenv("QUVO_DATA", "/from/env");
        qputenv("QUVO_MASK", "0x11");
        const AppConfig fromEnv = ParseAppConfig({"quvo"});
        const AppConfig fromArgs = ParseAppConfig({"quvo", "--data", "/from/args"});
        QVERIFY(!fromEnv.fresh);
        // The switch has to work together with other options that follow it.
        QVERIFY(ParseAppConfig({"quvo", "--fresh", "--data", "/from/args"}).fresh);
        qunsetenv("QUVO_DATA");
        qunsetenv("QUVO_MASK");
        QCOMPARE(fromEnv.dataDir, QString("/from/env"));
        QCOMPARE(int(fromEnv.storeMask), 0x11);
        QCOMPARE(fromArgs.dataDir, QString("/from/args"));
    }

    void privateTemporaryFolderLivesAsLongAsTheScope() {
        QString folder;
        {
            // The inner block ends the scope's life before the last check, so its destructor has
            // to have removed the folder by then.
            AppConfigScope scope({"quvo"});
            folder = GetAppConfig().tempDir;
            QVERIFY(QFileInfo(folder).isDir());
            // The folder must be closed to everyone but its owner: the three permissions asked for
            // must all be absent.
            QCOMPARE(
                QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                QFileDevice::Permissions());
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // While a hook is set, ShowMessageBox hands it the text and opens nothing, which is how the
    // tests get past modal boxes. An empty hook brings the real box back, and here it must be set
    // before the list that the lambda refers to goes away.
    void messageBoxHookReplacesTheModalBox() {
        QStringList shown;
        SetMessageBoxHook([&](const QString& text) { shown << text; });
        ShowMessageBox(nullptr, "テスト");
        SetMessageBoxHook({});
        QCOMPARE(shown, QStringList{"テスト"});
        QCOMPARE(AppName(), QString("Lunvar--Quesselシリーズ㉚(Ostrel)"));
    }
};

// ------------------------------------------------------------------ status line

class StatusLineTest : public QObject {
    Q_OBJECT
    static ShownPageTag Page(int page, int firstPage, const QString& title) {
        // A page with fixed surroundings, of which each row changes the page number, the first
        // page and the title. The path runs from the category down: its last entry is the volume
        // and the one before it the book, which is what the caption is made of.
        ShownPageTag shown;
        shown.record = 7;
        shown.entry = 40;
        shown.page = page;
        shown.firstPage = firstPage;
        shown.pageCount = 12;
        shown.path = QStringList{"經部", "四書類", "孟子", "卷二"};
        shown.title = title;
        shown.file = "/tmp/windows.html";
        return shown;
    }

private slots:
    // Each row gives the shown page, the status line and the window caption. The line joins the
    // path, the position in the volume and an optional last part; an empty tag gives an empty line
    // and the bare program name.
    void textsOfThePageShown_data() {
        QTest::addColumn<ShownPageTag>("shown");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("caption");
        const QString caption = QStringLiteral("『孟子』卷二 - quvo");
        QTest::newRow("nothing shown") << ShownPageTag{} << "" << "quvo";
        QTest::newRow("page with its own title") << Page(3, 1, "孟子 卷二 2a") << "經部 › 四書類 › 孟子 › 卷二｜3 / 12 頁｜孟子 卷二 2a"
                                                 << caption;
        // A title that only repeats the last name of the path is left out, so the volume is not
        // named twice.
        QTest::newRow("title that is the volume's name") << Page(3, 1, "卷二") << "經部 › 四書類 › 孟子 › 卷二｜3 / 12 頁"
                                                         << caption;
        // The position counts from the volume's first page: 7 - 5 + 1 = 3. The number 7 is added
        // in brackets because it differs from the position; in a volume that starts at page 1 both
        // are the same and it is left out.
        QTest::newRow("volume from page 5") << Page(7, 5, "") << "經部 › 四書類 › 孟子 › 卷二｜3 / 12 頁（7頁）" << caption;
        ShownPageTag result = Page(3, 1, "");
        result.isResult = true;
        // The hit is counted from 0 and shown from 1, so 1 of 4 reads as 2 / 4.
        result.hit = 1;
        result.hitCount = 4;
        result.indexHits = 4;
        QTest::newRow("result page") << result << "經部 › 四書類 › 孟子 › 卷二｜3 / 12 頁｜該当 2 / 4" << caption;
        // The index counted hits the rendered page cannot mark: said, never a silent page.
        result.hit = 0;
        result.hitCount = 0;
        result.indexHits = 2;
        QTest::newRow("hits the page cannot show")
            << result << "經部 › 四書類 › 孟子 › 卷二｜3 / 12 頁｜この頁の該当箇所は表示できません" << caption;
        ShownPageTag sameNames = Page(1, 1, "");
        // When book and volume carry one name the caption gives it once, while the line still
        // shows the whole path.
        sameNames.path = QStringList{"蒙學", "千字文", "千字文"};
        QTest::newRow("book and volume of one name") << sameNames << "蒙學 › 千字文 › 千字文｜1 / 12 頁" << "『千字文』 - quvo";
    }

    void textsOfThePageShown() {
        QFETCH(ShownPageTag, shown);
        QFETCH(QString, line);
        QFETCH(QString, caption);
        // One tag feeds both the status line and the caption, so the two texts are checked against
        // the same page.
        CStatusLine status;
        status.ShowPage(shown);
        QCOMPARE(status.Text(), line);
        QCOMPARE(PageCaption(shown, "quvo"), caption);
    }

    // A toolbar button's tip covers the line while the pointer rests on it; a page turned
    // by that button meanwhile must not draw its texts over the tip.
    void commandTipCoversThePageTexts() {
        CStatusLine status;
        status.resize(800, 24);
        // isVisible is true only when the parents are shown too, so the line itself has to be on
        // the screen.
        status.show();
        QVERIFY(QTest::qWaitForWindowExposed(&status));
        auto* place = status.findChild<QLabel*>("place");
        QVERIFY(place);
        status.ShowPage(Page(3, 1, ""));
        QVERIFY(place->isVisible());
        status.showMessage(QStringLiteral("次の頁を表示します"));
        // The page turns while the tip is up. The new text must be stored at once, as Text shows,
        // but its label must stay hidden until the message is cleared.
        status.ShowPage(Page(4, 1, ""));
        QVERIFY(!place->isVisible());
        QCOMPARE(status.Text(), QStringLiteral("經部 › 四書類 › 孟子 › 卷二｜4 / 12 頁"));
        status.clearMessage();
        QVERIFY(place->isVisible());
    }
};

// ------------------------------------------------------------------ new user's helpers

class NewUserTest : public QObject {
    Q_OBJECT
private slots:
    // A folder that is no collection: one Japanese message naming it and what is missing.
    void notACollectionSaysWhatIsMissing() {
        QTemporaryDir dir;
        const QString base = dir.path();
        QDir(base).mkpath("empty");
        QDir(base).mkpath("source/01 詩經");
        QDir(base).mkpath("half");
        // Opening a temporary QFile for writing creates an empty file, and the object closes it at
        // the end of the statement. Names alone matter here; the contents are never needed.
        QFile(base + "/half/quvo.dir").open(QIODevice::WriteOnly);
        QDir(base).mkpath("other");
        QFile(base + "/other/notes.pdf").open(QIODevice::WriteOnly);
        QDir(base).mkpath("whole");
        QFile(base + "/whole/quvo.dir").open(QIODevice::WriteOnly);
        QFile(base + "/whole/Index-fl.h").open(QIODevice::WriteOnly);
        QFile(base + "/a-file").open(QIODevice::WriteOnly);
        QDir(base).mkpath("programs/player");
        QFile(base + "/programs/quvo-cli").open(QIODevice::WriteOnly);
        QFile(base + "/programs/variants.txt").open(QIODevice::WriteOnly);
        // Pairs each folder with a phrase its message must contain. Only the telling part is
        // compared, so the rest of the wording may change.
        const struct {
            const char* folder;
            const char* says;
        } cases[] = {
            {"empty", "空のフォルダ"},
            {"source", "quvo-cli build"},
            {"half", "Index-fl.h がありません"},
            {"other", "コレクションのファイル（quvo.dir と Index-fl.h など）がありません"},
            {"a-file", "ファイルです"},
            {"nowhere", "というフォルダはありません"},
            {"programs", "プログラムのフォルダ"},
        };
        for (const auto& c : cases) {
            const QString folder = base + "/" + c.folder;
            const QString message = NotACollectionMessage(folder);
            QVERIFY2(message.startsWith("コレクションを開けません："), qPrintable(message));
            QVERIFY2(message.contains(QDir::toNativeSeparators(folder)), qPrintable(message));
            QVERIFY2(message.contains(QString::fromUtf8(c.says)), qPrintable(message));
            // The message has to stay on one line, whatever the reason.
            QVERIFY(!message.contains('\n'));
        }
        // An empty answer means that the folder is a collection. Two empty files with the right
        // names are enough, so the check goes by names and not by what is in them.
        QCOMPARE(NotACollectionMessage(base + "/whole"), QString());
        // A library part is named as well.
        QVERIFY(NotACollectionMessage(base + "/empty", "第二部").contains("（第二部）"));
    }

    // The chooser offered at start: the reason, the collections that still are ones, and
    // a folder tried from it that is none only changes the reason.
    void chooserOffersCollections() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("one");
        QFile(dir.path() + "/one/quvo.dir").open(QIODevice::WriteOnly);
        QFile(dir.path() + "/one/Index-fl.h").open(QIODevice::WriteOnly);
        // The constructor takes the reason to show and the folders to offer; nothing is executed
        // modally, the test works the widgets by their object names.
        CCollectionChooser chooser("理由", {dir.path() + "/one"});
        auto* list = chooser.findChild<QListWidget*>("chooserList");
        auto* message = chooser.findChild<QLabel*>("chooserMessage");
        QVERIFY(list && message);
        QCOMPARE(message->text(), QString("理由"));
        QCOMPARE(list->count(), 1);
        // The parent folder is no collection itself, so TryFolder refuses it. The dialog must stay
        // unaccepted and the message must now speak of that folder.
        QVERIFY(!chooser.TryFolder(dir.path()));
        QVERIFY(message->text().contains(QDir::toNativeSeparators(dir.path())));
        QCOMPARE(chooser.result(), int(QDialog::Rejected));
        // No entry has been selected by the test, so the first one must already be the choice when
        // the button is clicked.
        chooser.findChild<QPushButton*>("chooserOpen")->click();
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QCOMPARE(chooser.ChosenFolder(), dir.path() + "/one");
        CCollectionChooser none("理由", {});
        // With no folder to offer there is nothing to open, so the button must not be usable.
        QVERIFY(!none.findChild<QPushButton*>("chooserOpen")->isEnabled());
    }

    void fullWidthAsteriskIsTheWildcard() {
        // The fullwidth asterisk becomes the wildcard and the ideographic space a plain one that
        // parts the words. The fullwidth question mark stays as typed.
        QVERIFY(KeywordsFromField(QStringLiteral("學＊習　天？下")) == u"學*習 天？下");
        QVERIFY(CKeywordHelpButton::HelpText().contains("＊"));
        // So are the marks of "-" and "~", where they can stand.
        QVERIFY(KeywordsFromField(QStringLiteral("學～２０習　－之 學－習")) == u"學~20習 -之 學－習");
        // The wave dash counts as a tilde too. The fullwidth digit does not follow the mark
        // directly, so it is text and stays.
        QVERIFY(KeywordsFromField(QStringLiteral("學〜習２")) == u"學~習２");
        QVERIFY(CKeywordHelpButton::HelpText().contains("學~20習"));
        QVERIFY(CKeywordHelpButton::HelpText().contains("學 -習"));
    }

    // The box may hold "total/current", so only what follows the slash is read: "111259/7" gives
    // 7. Nothing after the slash is a failure and does not fall back to the total. -2 is returned
    // as it stands, so checking the range is the caller's task.
    void pageBoxReadsANumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");  // -1: none
        QTest::newRow("a number") << "12" << 12;
        QTest::newRow("total/current edited") << "111259/7" << 7;
        QTest::newRow("blanks") << " 3 " << 3;
        QTest::newRow("negative") << "-2" << -2;
        QTest::newRow("words") << "abc" << -1;
        QTest::newRow("empty after the slash") << "111259/" << -1;
    }
    void pageBoxReadsANumber() {
        QFETCH(QString, text);
        QFETCH(int, page);
        // Starts at -1 and is compared only when a number was found, as the function need not set
        // it otherwise.
        int read = -1;
        const bool ok = CPageBoxInput::PageOfText(text, read);
        QCOMPARE(ok, page != -1);
        if (ok) QCOMPARE(read, page);
    }

    void copiedTextIsTidied() {
        // Shows the rules in one text: blanks at the ends of lines go, several empty lines become
        // one, a pair of brackets with only blanks in it is dropped while (毛傳) stays, and a run of
        // blanks and tabs becomes one blank.
        QCOMPARE(TidyPageText("\n\n 關關雎鳩 \n \n\n\n 在河之洲(  )。(毛傳) \t x \n"),
                 QString("關關雎鳩\n\n在河之洲。(毛傳) x"));
    }

    // Qt's print dialog keeps no English label: "Pages" has its Japanese.
    void printDialogIsJapanese() {
        InstallQtTranslations(*qApp);  // this test runs last: the others keep Qt's English
        // Answers only for texts that are to be supplied in addition to Qt's own translations.
        // "Copies" is not one of them, so the answer is empty.
        QCOMPARE(MissingQtTranslation("QPrintSettingsOutput", "Pages"), QString("ページ指定"));
        QCOMPARE(MissingQtTranslation("QPrintSettingsOutput", "Copies"), QString());
        QCOMPARE(QCoreApplication::translate("QPrintSettingsOutput", "Pages"), QString("ページ指定"));
        QPrinter printer;
        QPrintDialog dialog(&printer);
        QStringList english;
        // Looks through the buttons of the real dialog, which also catches a label that is
        // translated under another context. The object names are collected so that a failure says
        // which button it was.
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            if (b->text() == "Pages") english << b->objectName();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(',')));
    }

    // The reader's own warnings go to the log in the cache folder, the web engine's do not;
    // a full log is rotated.
    void logKeepsOnlyTheReadersWarnings() {
        QTemporaryDir dir;
        // The second value is the size in bytes at which the log is rotated, kept tiny so that a
        // few lines are enough.
        InstallAppLog(dir.path(), 300);
        qCWarning(lcQuvo) << "first of ours";
        // A category other than the reader's own. Its warning and the plain one below use the same
        // Qt message system and must both be kept out of the file.
        QLoggingCategory engine("js");
        qCWarning(engine) << "a page's console";
        qWarning() << "a warning of Qt's own";
        ShowMessageBoxSilently();
        QFile log(dir.filePath("quvo.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        log.close();
        QVERIFY2(text.contains("first of ours") && text.contains("告げたこと"), qPrintable(text));
        QVERIFY(!text.contains("console") && !text.contains("Qt's own"));
        // Ten lines of this length come to more than 300 bytes, so the log must have been moved to
        // quvo.log.1 at least once.
        for (int i = 0; i < 10; ++i) qCWarning(lcQuvo) << "a longer line to fill the log past its size" << i;
        QVERIFY(QFile::exists(dir.filePath("quvo.log.1")));
        // A line may still be written whole although it passes the limit, so the bound leaves room
        // for 200 bytes more.
        QVERIFY(QFile(dir.filePath("quvo.log")).size() < 300 + 200);
        // Ends the logging before the temporary folder goes, so later warnings are not written to
        // a file that is no longer there.
        RemoveAppLog();
        // Without a folder given, the log belongs in the user's cache folder.
        QVERIFY(AppLogPath().endsWith("/quvo.log"));
        QVERIFY(AppLogPath().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    }

private:
    // Shows a message with a hook that ignores it, so no modal box opens. The text must reach the
    // log all the same, and that is what the caller looks for. The hook is taken off again at
    // once.
    static void ShowMessageBoxSilently() {
        SetMessageBoxHook([](const QString&) {});
        ShowMessageBox(nullptr, "告げたこと");
        SetMessageBoxHook({});
    }
};

// Runs all test classes in one process around a single QApplication. The settings, cache and data
// folders lie in a temporary directory and are set before the application object is made, so the
// user's own files are not touched.
int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Only a default: a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppName());
    QuvoInitResources();
    int failures = 0;
    CommandsTest commands;
    CodePageTest codePage;
    BlendTest blend;
    SplitterTest splitter;
    SplashTest splash;
    ControlsTest controls;
    FontTest fonts;
    StatusLineTest statusLine;
    NewUserTest newUser;
    // The classes run in this order and share the application's palette and translators.
    // NewUserTest has to stay last, because the Japanese texts it installs remain for the rest of
    // the process.
    for (QObject* test : std::initializer_list<QObject*>{&commands, &codePage, &blend, &splitter, &splash, &controls,
                                                         &fonts, &statusLine, &newUser})
        failures += QTest::qExec(test, argc, argv);
    // qExec returns the number of failed tests. The sum is reduced to 0 or 1, because an exit
    // status keeps only eight bits and 256 failures would otherwise read as success.
    return failures ? 1 : 0;
}

#include "shell_units_test.moc"
