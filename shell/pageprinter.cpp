/*
 * Makes a PDF of a web page and delivers it. MakePagePdf chains asynchronous steps, fitting the
 * page, printing it and restoring the screen layout, and MakePagePdfNow waits for that chain in a
 * local event loop. PrintPdf writes straight to a file if the printer is set to one; otherwise it
 * tries lp on Unix and falls back to drawing the sheets as images from a temporary file.
 */
#include "shell/pageprinter.h"

#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <cmath>

#include "platform/appconfig.h"

void MakePagePdf(QWebEnginePage* page, const QPageLayout& layout, std::function<void(const QByteArray&)> done) {
    // Vertical columns are fitted to the sheet first (the reader's page script; a page
    // in horizontal mode prints as shown), and laid out for the screen again after.
    const QRectF sheet = layout.paintRect(QPageLayout::Point);
    // A point is 1/72 inch and a CSS pixel 1/96, so one pixel is 0.75 points. A printable area of
    // 595 x 842 points becomes 793.3 x 1122.7 pixels, and 98% of that, rounded down, is 777 x
    // 1100.
    const double cssPixel = 72.0 / 96.0;
    const QString fit = QStringLiteral("window.__quvoPrint ? window.__quvoPrint(%1, %2) : false")
                            .arg(std::floor(sheet.width() / cssPixel * 0.98))
                            .arg(std::floor(sheet.height() / cssPixel * 0.98));
    QPointer<QWebEnginePage> guard(page);
    // The world must be the one that defines __quvoPrint, since script worlds do not share
    // globals; elsewhere the test yields false and the page prints unfitted.
    page->runJavaScript(fit, QWebEngineScript::ApplicationWorld,
                        [guard, layout, done = std::move(done)](const QVariant& fitted) mutable {
                            if (!guard) return done(QByteArray());
                            guard->printToPdf(
                                [guard, fitted = fitted.toBool(), done = std::move(done)](const QByteArray& pdf) {
                                    // Only a page that was fitted is laid out again. The script is
                                    // merely started here, so done may run before the screen
                                    // layout is back.
                                    if (fitted && guard)
                                        guard->runJavaScript(QStringLiteral("window.__quvoScreen()"),
                                                             QWebEngineScript::ApplicationWorld);
                                    done(pdf);
                                },
                                layout);
                        });
}

QByteArray MakePagePdfNow(QWebEnginePage* page, const QPageLayout& layout) {
    QByteArray result;
    bool finished = false;
    QEventLoop loop;
    // The callback holds references to locals of this function. Should the loop end early and the
    // function return, the guard, captured by value, is null and stops a late callback from
    // writing to them.
    QPointer<QEventLoop> guard(&loop);
    MakePagePdf(page, layout, [&, guard](const QByteArray& pdf) {
        if (!guard) return;
        result = pdf;
        finished = true;
        loop.quit();
    });
    // A quit before exec has no effect, so a callback that has already run must skip the loop or
    // it would wait forever.
    if (!finished) loop.exec();
    return result;
}

namespace {

// Each sheet drawn as an image at the printer's resolution: for print services that do
// not take PDF.
bool DrawSheets(const QString& pdfFile, QPrinter& printer, QString* error) {
    QPdfDocument document;
    if (document.load(pdfFile) != QPdfDocument::Error::None || document.pageCount() == 0) {
        *error = QStringLiteral("印刷する頁を用意できませんでした。");
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        *error = QStringLiteral("プリンタを使えませんでした。");
        return false;
    }
    for (int i = 0; i < document.pageCount(); ++i) {
        // begin has already opened the first sheet, so three pages need only two newPage calls.
        if (i > 0) printer.newPage();
        const QRect target = painter.viewport();
        const QSizeF points = document.pagePointSize(i);
        // The smaller ratio wins: a 600 x 800 point page on a 2400 x 3000 pixel viewport scales by
        // 3.75 to 2250 x 3000, placed at the top left.
        const QSize size = points.scaled(target.size(), Qt::KeepAspectRatio).toSize();
        painter.drawImage(QRect(target.topLeft(), size), document.render(i, size));
    }
    painter.end();
    return true;
}

}  // namespace

bool PrintPdf(const QByteArray& pdf, QPrinter& printer, const QString& title, QString* error) {
    QString ignored;
    if (!error) error = &ignored;
    if (pdf.isEmpty()) {
        *error = QStringLiteral("印刷する頁を用意できませんでした。");
        return false;
    }
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QFile out(printer.outputFileName());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(pdf) != pdf.size()) {
            *error = QStringLiteral("%1 に書き込めませんでした。").arg(printer.outputFileName());
            return false;
        }
        return true;
    }
    // The file is deleted when this object goes out of scope, so it must outlive both lp and
    // DrawSheets, which open it by name. The flush makes the bytes visible to them.
    QTemporaryFile file(GetAppConfig().tempDir + QStringLiteral("/print-XXXXXX.pdf"));
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
        *error = QStringLiteral("印刷する頁を用意できませんでした。");
        return false;
    }
#ifdef Q_OS_UNIX
    // CUPS prints PDF as it is: the text stays text on the way to the printer.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (!lp.isEmpty()) {
        QStringList args;
        if (!printer.printerName().isEmpty()) args << QStringLiteral("-d") << printer.printerName();
        args << QStringLiteral("-n") << QString::number(std::max(1, printer.copyCount()));
        args << QStringLiteral("-t") << title << file.fileName();
        // execute blocks until lp exits. A failed start, a crash or a nonzero exit code all lead
        // on to drawing.
        if (QProcess::execute(lp, args) == 0) return true;
    }
#endif
    return DrawSheets(file.fileName(), printer, error);
}
