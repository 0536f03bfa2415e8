/*
 * Lays the page out as a PDF on the printer's current paper, writes it to a temporary file and
 * shows that file sheet by sheet. The constructor, the page setup and the print command all go
 * through Refresh, which renews the bytes, the file and the loaded document together. The printer
 * belongs to the caller and must outlive the dialog; the setup and print dialogs work on it
 * directly, so the next layout picks up the paper chosen there.
 */
#include "shell/printpreview.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/appconfig.h"
#include "platform/messagebox.h"
#include "shell/pageprinter.h"

CPrintPreviewDlg::CPrintPreviewDlg(QWebEnginePage* page, QPrinter& printer, const QString& title,
                                   QWidget* parent)
    : QDialog(parent), m_pPage(page), m_printer(printer), m_title(title) {
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setObjectName(QStringLiteral("PrintPreview"));
    m_file = GetAppConfig().tempDir + QStringLiteral("/preview.pdf");
    m_pDocument = new QPdfDocument(this);
    m_pView = new QPdfView(this);
    m_pView->setDocument(m_pDocument);
    m_pView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pView->setZoomMode(QPdfView::ZoomMode::FitInView);
    m_pSheets = new QLabel(this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* setup = buttons->addButton(QStringLiteral("用紙の設定..."), QDialogButtonBox::ActionRole);
    QPushButton* print = buttons->addButton(QStringLiteral("印刷..."), QDialogButtonBox::AcceptRole);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    setup->setObjectName(QStringLiteral("setup"));
    print->setObjectName(QStringLiteral("print"));
    connect(setup, &QPushButton::clicked, this, &CPrintPreviewDlg::OnPageSetup);
    connect(print, &QPushButton::clicked, this, &CPrintPreviewDlg::OnPrint);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pView, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pSheets, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    resize(760, 900);
    Refresh();
}

CPrintPreviewDlg::~CPrintPreviewDlg() {
    // Closed before the removal, since some platforms refuse to delete an open file. The document
    // is a child object and still exists while this body runs.
    m_pDocument->close();
    QFile::remove(m_file);
}

void CPrintPreviewDlg::Refresh() {
    m_pdf = MakePagePdfNow(m_pPage, m_printer.pageLayout());
    // The document was loaded from the file about to be rewritten, so it lets go of it first. If a
    // step below fails, it stays closed.
    m_pDocument->close();
    QFile out(m_file);
    if (m_pdf.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(m_pdf) != m_pdf.size()) {
        m_pSheets->setText(QStringLiteral("プレビューを用意できませんでした。"));
        return;
    }
    // Closing flushes the buffered bytes, so that the load by name finds the whole PDF.
    out.close();
    m_pDocument->load(m_file);
    m_pSheets->setText(QStringLiteral("%1 枚（%2）")
                           .arg(m_pDocument->pageCount())
                           .arg(m_printer.pageLayout().pageSize().name()));
}

void CPrintPreviewDlg::OnPageSetup() {
    QPageSetupDialog dialog(&m_printer, this);
    dialog.setWindowTitle(QStringLiteral("用紙の設定"));
    if (dialog.exec() == QDialog::Accepted) Refresh();
}

void CPrintPreviewDlg::OnPrint() {
    QPrintDialog dialog(&m_printer, this);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    if (dialog.exec() != QDialog::Accepted) return;
    // The paper may have changed in the dialog: lay out again so that what prints is what was seen.
    Refresh();
    QString error;
    // A failed print leaves the dialog open, so the reader can change the printer and try again.
    if (!PrintPdf(m_pdf, m_printer, m_title, &error)) {
        ShowMessageBox(this, error);
        return;
    }
    accept();
}
