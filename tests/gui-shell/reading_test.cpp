// The reader's own layout of pages offscreen, on two small collections built here:
// Kanseki Repository text (printed lines kept) and our own folder layout. Vertical
// mode and its notes, the switch, the page-turn direction, the choice kept per
// collection across restarts, copying and printing.
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QtTest>

#include "panel/leftform.h"
#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/webprofile.h"
#include "res/resources.h"
#include "search/index.h"
#include "shell/book.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"
#include "shell/pagetextgrab.h"
#include "shell/readerstate.h"
#include "shell/readinglayer.h"
#include "tools/builder/buildcommand.h"

namespace {

// Both are set in main before a test reads them, and lie under main's temporary folder, so they go
// away with it.
QString g_kanseki;  // the two collections
QString g_ours;

// 孟子 卷1, three leaves of it as the repository holds them (notes in two columns split by "/").
const char kJuan[] =
    "#+TITLE: 孟子\n"
    "<pb:KR1h0002_SBCK_001-1a>¶\n"
    "孟子卷第一　趙氏注¶\n"
    "梁惠王章句上(梁惠王者魏惠王也魏國名惠謚/也王號也時天下有七王皆僭號)¶\n"
    "(者也猶春秋之時吳楚之君稱王也魏惠王居於大梁/故號曰梁王聖人及大賢有道德者王公侯伯及卿大)¶\n"
    "孟子見梁惠王(孟子適梁魏惠王/禮請孟子見之)王曰叟不逺¶\n"
    "千里而來亦將有以利吾國乎(曰辭也叟/長老之稱)¶\n"
    "<pb:KR1h0002_SBCK_001-1b>¶\n"
    "孟子對曰王何必曰利亦有仁義而巳矣¶\n"
    "<pb:KR1h0002_SBCK_001-2a>¶\n"
    "之家(天子建國諸侯立家百乗之家謂大國之卿食/菜邑有兵車百乗之賦者也若齊崔衞寗晉六)¶\n";

// Creates the missing parent folders first, since QFile does not. False means the file could not
// be opened or took fewer bytes than given.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the builder in this process with the arguments a command line would give. argv needs
// writable char pointers, hence the arrays and the two QByteArrays, which must stay alive until
// the call returns. An exit code of 0 is success.
bool BuildCollection(const QString& source, const QString& folder) {
    QByteArray src = source.toUtf8(), out = folder.toUtf8();
    char build[] = "build", quiet[] = "--quiet";
    char* argv[] = {build, quiet, src.data(), out.data()};
    return RunBuildCommand(4, argv) == 0;
}

// Without the Unicode option \s matches ASCII white space only, so line breaks and plain blanks go
// but an ideographic space (U+3000) stays.
QString RemoveSpaces(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

}  // namespace

// One running application serves the slots in the order they are declared, and its look carries
// over from slot to slot: those that switch to horizontal switch back, because the next ones start
// from vertical. A slot typically changes something through ShowPage() or Toggle(), which wait for
// the layout report, and then asks the live page through Script(). Stop() followed by Start()
// stands for a restart of the program.
class ReadingTest : public QObject {
    Q_OBJECT
private:
    // Owned here: Start() creates it, Stop() deletes it. The accessors below go straight through
    // this pointer, so they must not be called between the two.
    CBookApp* m_app = nullptr;
    CMainFrame* Frame() { return m_app->m_pMainWnd; }
    CBookView* View() { return Frame()->GetBookView(); }
    CLeftForm* Panel() { return Frame()->m_pLeftForm; }
    CReadingLayer* Layer() { return Frame()->ReadingLayer(); }

    void Start() {
        m_app = new CBookApp;
        QVERIFY(m_app->InitInstance());
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
    }
    void Stop() {
        delete m_app;
        // Null again, so that a second Stop() deletes nothing.
        m_app = nullptr;
    }

    QVariant Script(const QString& js) {
        QVariant result;
        bool done = false;
        // The answer comes later through the event loop, hence the flag and the wait.
        // ApplicationWorld shares the page's DOM but not the variables of the page's own scripts.
        View()->page()->runJavaScript(js, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        // A readable text in place of an empty value, so a failed string comparison shows that the
        // page never answered. As a bool this text counts as true.
        if (!QTest::qWaitFor([&] { return done; }, 10000)) return QStringLiteral("(no answer)");
        return result;
    }

    // Starts at record 1, which leaves 0 free to mean that no volume was found.
    uint32_t FirstVolume() {
        for (uint32_t r = 1; r < Panel()->NodeCount(); ++r)
            if (Panel()->IsVolume(r)) return r;
        return 0;
    }

    // Runs what shows a page and waits for its layout: the page script's report.
    QJsonObject LaidOut(const std::function<void()>& show) {
        // The spy has to exist before show() runs, or a quick report could be missed. On a timeout
        // the result is an empty object, whose values read as false and 0, so checks for a
        // positive value fail.
        QSignalSpy laid(Layer(), &CReadingLayer::laidOut);
        show();
        if (!laid.wait(20000)) return {};
        return QJsonDocument::fromJson(laid.last().first().toString().toUtf8()).object();
    }
    QJsonObject ShowPage(int page) {
        return LaidOut([&] { QVERIFY(Panel()->ShowPage(FirstVolume(), 0, page)); });
    }
    // Waits for a new layout, so it suits only commands that lay the page out again. Calling it
    // twice with the same id restores the earlier state.
    QJsonObject Toggle(int id) {
        return LaidOut([&] { QVERIFY(Frame()->Commands().Execute(id)); });
    }

private slots:
    void initTestCase() { Start(); }

    // Nothing has been chosen yet in the fresh configuration, so this slot sees the defaults for a
    // collection with printed lines. It must stay ahead of the slots that change the look.
    void kansekiTextsOpenVerticalWithNotesBetweenTheColumns() {
        QVERIFY(Layer()->HasPrintedLines());
        QVERIFY(Layer()->Look().vertical);
        QVERIFY(Layer()->Look().printedLines);
        // Brings the command states up to date before the check mark is read.
        Frame()->Commands().UpdateCommandUI();
        QVERIFY(Frame()->Commands().IsChecked(ID_VIEW_VERTICAL));
        const QJsonObject report = ShowPage(1);
        QVERIFY2(report.value("vertical").toBool(), qPrintable(QJsonDocument(report).toJson()));
        QVERIFY(report.value("matched").toBool());  // the printed lines fit the stored page
        // The leaf has four bracketed stretches, but the first two are one note running over a
        // printed line end, which leaves three.
        QCOMPARE(report.value("notes").toInt(), 3);
        // A lower bound only: a note may be cut into several pieces, and how many depends on the
        // layout.
        QVERIFY(report.value("pieces").toInt() >= 3);
        // The first leaf, 1a, has five printed lines, so there are four line ends between them.
        QCOMPARE(report.value("breaks").toInt(), 4);
        QCOMPARE(Script("getComputedStyle(document.documentElement).writingMode").toString(), QString("vertical-rl"));
        // The first note as printed: its first small column ends with 謚, and the piece is
        // as long as those 13 small characters and as wide as a main one.
        QCOMPARE(Script("var p = document.querySelector('.qv-wari'), r = document.createRange();"
                        "r.setStart(p, 0); r.setEndBefore(p.querySelector('.qv-cb')); r.toString()")
                     .toString(),
                 QString("梁惠王者魏惠王也魏國名惠謚"));
        // Sizes are divided by the piece's own font size, which makes the result independent of
        // pixels: 13 small characters high and two small columns wide.
        QCOMPARE(Script("var p = document.querySelector('.qv-wari'), b = p.getBoundingClientRect();"
                        "var s = parseFloat(getComputedStyle(p).fontSize);"
                        "Math.round(b.height / s) + ' ' + Math.round(b.width / s)")
                     .toString(),
                 QString("13 2"));
        // The page file is the stored page, byte for byte.
        std::string stored;
        // The layout is made in the live page only; the file handed to the view must not carry any
        // of it.
        QVERIFY(Panel()->Index().ReadEntry(Panel()->m_CurEntry, stored));
        QFile shown(Panel()->m_ShownFile);
        QVERIFY(shown.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), QByteArray::fromStdString(stored));
    }

    void switchingToHorizontalShowsTheNotesAsStored() {
        QVERIFY(!Toggle(ID_VIEW_VERTICAL).value("vertical").toBool());
        QVERIFY(!Layer()->Look().vertical);
        QCOMPARE(Script("getComputedStyle(document.documentElement).writingMode").toString(),
                 QString("horizontal-tb"));
        QCOMPARE(Script("document.querySelectorAll('.qv-wari').length").toInt(), 0);
        QCOMPARE(Script("document.querySelectorAll('.qv-lb').length").toInt(), 0);  // off when horizontal
        // The first font element is the whole first note. The "/" is gone, each right column is
        // followed by its left one (…惠謚 then 也王號也…), and the two bracketed source lines are joined
        // (…皆僭號 then 者也猶…).
        QCOMPARE(Script("document.querySelector('font').textContent").toString(),
                 QString("梁惠王者魏惠王也魏國名惠謚也王號也時天下有七王皆僭號者也猶春秋之時吳楚之君稱王也魏惠王居於大梁"
                         "故號曰梁王聖人及大賢有道德者王公侯伯及卿大"));
        // 原本の改行 in horizontal mode too, kept for that direction.
        QCOMPARE(Toggle(ID_VIEW_PRINTED_LINES).value("breaks").toInt(), 4);
        QCOMPARE(Script("document.querySelectorAll('.qv-lb').length").toInt(), 4);
        // Turns the printed lines off again for horizontal. The vertical check below then proves
        // that the directions keep separate choices: off here, still 4 breaks there.
        Toggle(ID_VIEW_PRINTED_LINES);
        QVERIFY(Toggle(ID_VIEW_VERTICAL).value("vertical").toBool());
        QCOMPARE(Script("document.querySelectorAll('.qv-lb').length").toInt(), 4);  // on again, as vertical had it
    }

    // step is +1 for the next page, -1 for the one before and 0 for a key that is left to the
    // page. Vertical columns run from right to left, so ← reads on; in horizontal text the arrows
    // turn nothing.
    void pageTurnsFollowTheReadingDirection_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("step");
        QTest::newRow("← vertical") << int(Qt::Key_Left) << true << +1;
        QTest::newRow("→ vertical") << int(Qt::Key_Right) << true << -1;
        QTest::newRow("PgDn vertical") << int(Qt::Key_PageDown) << true << +1;
        QTest::newRow("PgUp vertical") << int(Qt::Key_PageUp) << true << -1;
        QTest::newRow("↓ vertical") << int(Qt::Key_Down) << true << 0;
        QTest::newRow("← horizontal") << int(Qt::Key_Left) << false << 0;
        QTest::newRow("→ horizontal") << int(Qt::Key_Right) << false << 0;
    }
    void pageTurnsFollowTheReadingDirection() {
        QFETCH(int, key);
        QFETCH(bool, vertical);
        QFETCH(int, step);
        // A static function of key and direction, so this table needs no page; the next slot tries
        // the same rule with real key presses.
        QCOMPARE(CReadingLayer::ReadingStep(key, vertical), step);
    }

    void leftReadsOnAndRightGoesBack() {
        QVERIFY(Layer()->Look().vertical);
        ShowPage(1);
        // Keys go to the view's focus proxy, the child widget that takes web input, not to the
        // view itself.
        QWidget* surface = View()->focusProxy();
        QVERIFY(surface);
        // ← scrolls on along the columns; at their end it turns to the next page.
        for (int k = 0; k < 6 && Panel()->m_CurPageNo == 1; ++k) {
            QSignalSpy shown(Panel(), &CLeftForm::pageShown);
            QTest::keyClick(surface, Qt::Key_Left);
            // The result is ignored because a press that only scrolls shows no page and simply
            // runs out the 1.5 seconds. Six presses are the limit, so a page that never turns
            // fails below instead of looping.
            shown.wait(1500);
        }
        QCOMPARE(Panel()->m_CurPageNo, 2);
        QSignalSpy back(Panel(), &CLeftForm::pageShown);
        QTest::keyClick(View()->focusProxy(), Qt::Key_Right);  // page 2 opens at its start
        QVERIFY(back.wait(5000));
        QCOMPARE(Panel()->m_CurPageNo, 1);

        // Horizontal: the arrows are the page's own again.
        Toggle(ID_VIEW_VERTICAL);
        QSignalSpy none(Panel(), &CLeftForm::pageShown);
        QTest::keyClick(View()->focusProxy(), Qt::Key_Left);
        // That nothing happens can only be shown by waiting: no page may appear within 800 ms.
        QVERIFY(!none.wait(800));
        QCOMPARE(Panel()->m_CurPageNo, 1);
        Toggle(ID_VIEW_VERTICAL);
    }

    // The page's text as 頁全体をコピー and 出典付きでコピー take it, and as Ctrl+C takes
    // the whole page selected.
    QString PageText() {
        // The text arrives through a callback, and an empty string stands for no answer yet, so
        // this works only for pages that have text.
        QString text;
        GrabPageText(View()->page(), false, [&](const QString& t) { text = t; });
        if (!QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000)) return QStringLiteral("(none)");
        return text;
    }
    QString SelectedPage() {
        // A click into the page gives it the focus that selecting needs.
        QTest::mouseClick(View()->focusProxy(), Qt::LeftButton, {}, QPoint(View()->width() / 2, 8));
        // The click also drops the old selection. Waiting until it is gone keeps the previous
        // call's text from being taken for the new one.
        if (!QTest::qWaitFor([&] { return View()->SelectedText().isEmpty(); }, 5000)) return QStringLiteral("(stale)");
        View()->OnSelectAll();
        if (!QTest::qWaitFor([&] { return !View()->SelectedText().isEmpty(); }, 10000)) return QStringLiteral("(none)");
        return View()->SelectedText();
    }

    void copyAndCitationKeepTheTextInEitherDirection() {
        ShowPage(1);
        // Both texts are taken before the switch, since they can only be read from the page as it
        // is laid out now.
        const QString vertical = PageText(), selectedVertical = SelectedPage();
        QVERIFY2(vertical.contains("梁惠王章句上(梁惠王者魏惠王也魏國名惠謚也王號也"), qPrintable(vertical));
        Toggle(ID_VIEW_VERTICAL);
        ShowPage(1);
        const QString horizontal = PageText(), selectedHorizontal = SelectedPage();
        // White space may differ between the directions here, so only the characters are compared;
        // the selected text below has to match exactly.
        QCOMPARE(RemoveSpaces(vertical), RemoveSpaces(horizontal));
        // Neither the printed line ends nor the small columns get into a copy.
        QCOMPARE(selectedVertical, selectedHorizontal);
        QVERIFY2(selectedVertical.contains("梁惠王者魏惠王也魏國名惠謚也王號也"), qPrintable(selectedVertical));
        Toggle(ID_VIEW_VERTICAL);
    }

    void printsVerticalOnOneSheetWithItsText() {
        ShowPage(1);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("page.pdf"));
        QVERIFY(View()->PrintShownPage(printer));
        QPdfDocument document;
        QCOMPARE(document.load(dir.filePath("page.pdf")), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 1);
        // Text read back from a PDF can hold compatibility characters, such as the forms for
        // vertical writing. KC normalisation turns them into the ordinary ones, and U+3000 into a
        // plain blank that RemoveSpaces() can take out.
        const QString text = RemoveSpaces(document.getAllText(0).text().normalized(QString::NormalizationForm_KC));
        QVERIFY2(text.contains(QStringLiteral("孟子見梁惠王")), qPrintable(text.left(120)));
        // The screen has its columns back.
        QVERIFY(QTest::qWaitFor([&] { return Script("document.documentElement.classList.contains('qv-print')").toBool() == false; }, 5000));
        // Read only after the wait above, because the qv-print class comes off the page some time
        // after PrintShownPage() has returned.
        QCOMPARE(Script("getComputedStyle(document.documentElement).writingMode").toString(), QString("vertical-rl"));
    }

    // Gives the two collections opposite directions and moves between them: the first stays
    // horizontal while the second becomes vertical, so a choice shared by both would fail one of
    // the checks. The restarts show that the choice is stored and not just held in memory.
    void theChoiceIsKeptPerCollectionAcrossRestarts() {
        Layer()->SetVertical(false);
        Stop();
        Start();
        QVERIFY(!Layer()->Look().vertical);  // chosen for this collection
        // Our own folder layout keeps no printed lines: horizontal, 原本の改行 greyed.
        QVERIFY(Frame()->Reader()->OpenCollection(g_ours));
        QVERIFY(!Layer()->HasPrintedLines());
        QVERIFY(!Layer()->Look().vertical);
        Frame()->Commands().UpdateCommandUI();
        QVERIFY(!Frame()->Commands().IsEnabled(ID_VIEW_PRINTED_LINES));
        Layer()->SetVertical(true);
        QVERIFY(Frame()->Reader()->OpenCollection(g_kanseki));
        QVERIFY(!Layer()->Look().vertical);
        QVERIFY(Frame()->Reader()->OpenCollection(g_ours));
        QVERIFY(Layer()->Look().vertical);
        QVERIFY(Frame()->Reader()->OpenCollection(g_kanseki));
        // Back to vertical for the slots that follow, with a second restart to show that this
        // value is stored as well, not only the horizontal one.
        Layer()->SetVertical(true);
        Stop();
        Start();
        QVERIFY(Layer()->Look().vertical);
    }

    void typefaceAndSpacingAreKept() {
        Layer()->SetTypeface(Typeface::kKaisho);
        Layer()->SetLineSpacing(LineSpacing::kWide);
        ShowPage(1);
        // The computed style gives the list of families asked for, with quotes around a name that
        // has blanks, so the check holds whether or not the font is installed.
        QVERIFY(Script("getComputedStyle(document.querySelector('td.qv-text')).fontFamily").toString().startsWith(
            "\"AR PL UKai TW\""));
        Stop();
        Start();
        QCOMPARE(Layer()->Look().typeface, Typeface::kKaisho);
        QCOMPARE(Layer()->Look().spacing, LineSpacing::kWide);
        // The choice outlives a restart, so it is set back by hand; otherwise a slot added after
        // this one would start with kKaisho and wide lines.
        Layer()->SetTypeface(Typeface::kMincho);
        Layer()->SetLineSpacing(LineSpacing::kNormal);
    }

    // The application object has to go while main's QApplication still exists; the test object has
    // no destructor that would do it.
    void cleanupTestCase() { Stop(); }
};

int main(int argc, char** argv) {
    // Declared first and so destroyed last: the folder is removed only after the objects that use
    // files in it are gone.
    QTemporaryDir home;
    // Set before anything can ask for a settings or data path, so the run neither reads nor
    // changes the user's own settings.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    // Chromium refuses to start as root with its sandbox on, as happens in containers. The
    // variable has to be set before the web engine starts.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Only a default: a platform chosen by the caller is kept, for instance to watch the run on a
    // real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine wants custom URL schemes registered before the application object is created,
    // so this must stay above the next line.
    RegisterAppSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppName());
    QuvoInitResources();
    g_kanseki = home.filePath("kanseki");
    g_ours = home.filePath("ours");
    // The chain stops at the first failure, so nothing is built unless both source files were
    // written, and no test runs on a half-made collection.
    if (!WriteFile(home.filePath("src-kanseki/KR1h0002/KR1h0002_001.txt"), kJuan) ||
        !WriteFile(home.filePath("src-ours/01 詩經/01 國風/01 周南.txt"),
                   QByteArray("關關雎鳩，在河之洲。\n---\n窈窕淑女，君子好逑。\n")) ||
        !BuildCollection(home.filePath("src-kanseki"), g_kanseki) ||
        !BuildCollection(home.filePath("src-ours"), g_ours)) {
        qCritical("the test collections could not be built");
        return 1;
    }
    // This names the collection for every Start(), so a restart opens g_kanseki again. It has to
    // stay in scope until qExec() returns.
    AppConfigScope config({"quvo", "--no-splash", "--fresh", "--data", g_kanseki});
    // Swallows messages, since a box waiting for a click would hang an offscreen run.
    SetMessageBoxHook([](const QString&) {});
    ReadingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "reading_test.moc"
