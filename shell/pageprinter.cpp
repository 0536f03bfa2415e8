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

#include "platform/appconfig.h"

void MakePagePdf(QWebEnginePage* page, const QPageLayout& layout, std::function<void(const QByteArray&)> done) {
    page->printToPdf([done = std::move(done)](const QByteArray& pdf) { done(pdf); }, layout);
}

QByteArray MakePagePdfNow(QWebEnginePage* page, const QPageLayout& layout) {
    QByteArray result;
    bool finished = false;
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    MakePagePdf(page, layout, [&, guard](const QByteArray& pdf) {
        if (!guard) return;
        result = pdf;
        finished = true;
        loop.quit();
    });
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
        if (i > 0) printer.newPage();
        const QRect target = painter.viewport();
        const QSizeF points = document.pagePointSize(i);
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
        if (QProcess::execute(lp, args) == 0) return true;
    }
#endif
    return DrawSheets(file.fileName(), printer, error);
}
