// Pages the builder writes, shown by the browser engine of the book view: the
// text cell is the wide one on even and odd pages, line ends show and copy as
// line breaks, and one page prints on one sheet; stored and rendered alike.
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "search/index.h"

class PageViewTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    CIndex m_index;
    QWebEngineView* m_view = nullptr;
    int m_shown = 0;

    void Show(const std::string& html) {
        const QString path = m_dir.filePath(QString("page%1.html").arg(++m_shown));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html.data(), qint64(html.size()));
        file.close();
        QSignalSpy loaded(m_view, &QWebEngineView::loadFinished);
        m_view->load(QUrl::fromLocalFile(path));
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
    }

    QVariant Run(const QString& script) {
        QVariant result;
        bool done = false;
        m_view->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000)) return QVariant();
        return result;
    }

    // The widths of the two cells and which one holds the text.
    void CheckTextCellIsTheWideOne(int textCell) {
        const QVariantList widths =
            Run("[...document.querySelectorAll('td')].map(td => td.offsetWidth)").toList();
        QCOMPARE(widths.size(), 2);
        QVERIFY2(widths[textCell].toInt() >= 400 && widths[1 - textCell].toInt() <= 120,
                 qPrintable(QString("cell widths %1 %2").arg(widths[0].toInt()).arg(widths[1].toInt())));
    }

    // What a copy of the whole page gives as plain text, without the table's
    // own line ends around it and the TAB after its cell.
    QString SelectedText() {
        m_view->page()->triggerAction(QWebEnginePage::SelectAll);
        QString text;
        const bool selected = QTest::qWaitFor(
            [&] {
                text = Run("window.getSelection().toString()").toString();
                return !text.isEmpty();
            },
            10000);
        return selected ? text.trimmed() : QString();
    }

    int PrintedSheets() {
        const QString pdf = m_dir.filePath("page.pdf");
        QFile::remove(pdf);
        QSignalSpy printed(m_view->page(), &QWebEnginePage::pdfPrintingFinished);
        m_view->page()->printToPdf(pdf);
        if (!printed.wait(20000) || !printed.first().at(1).toBool()) return -1;
        QFile file(pdf);
        if (!file.open(QIODevice::ReadOnly)) return -1;
        const QByteArray bytes = file.readAll();
        return int(bytes.count("/Type /Page")) - int(bytes.count("/Type /Pages"));
    }

    static constexpr uint32_t kEvenEntry = 825;  // 千字文, page 6: 乃服衣裳 / 推位讓國 / ...
    static constexpr uint32_t kOddEntry = 826;   // page 7

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QCOMPARE(m_index.Open(QUVO_FIXTURE_DIR, "Index", kIndexWhole), 1);
        m_view = new QWebEngineView;
        m_view->resize(1000, 700);
        m_view->show();
    }
    void cleanupTestCase() { delete m_view; }

    void storedEvenPage() {
        std::string html;
        QVERIFY(m_index.ReadEntry(kEvenEntry, html));
        Show(html);
        CheckTextCellIsTheWideOne(0);
        const QString text = SelectedText();
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.first(), QString("乃服衣裳"));
        QCOMPARE(lines[1], QString("推位讓國"));
        QCOMPARE(lines.last(), QString("男效才良"));
        QCOMPARE(PrintedSheets(), 1);
    }

    void storedOddPage() {
        std::string html;
        QVERIFY(m_index.ReadEntry(kOddEntry, html));
        Show(html);
        CheckTextCellIsTheWideOne(1);
        QCOMPARE(PrintedSheets(), 1);
    }

    // The result page of a search: the renderer's own frame around the stored cells.
    void renderedEvenPage() {
        std::string html;
        QCOMPARE(m_index.RenderPage(kEvenEntry, html, u"裳?推 乃*國", 0, false), 5);
        Show(html);
        CheckTextCellIsTheWideOne(0);
        const QString text = SelectedText();
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.first(), QString("乃服衣裳"));
        QCOMPARE(lines[1], QString("推位讓國"));
        QCOMPARE(Run("document.querySelectorAll('a[name]').length").toInt(), 5);
        QCOMPARE(PrintedSheets(), 1);
    }
};

int main(int argc, char** argv) {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    PageViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pageview_test.moc"
