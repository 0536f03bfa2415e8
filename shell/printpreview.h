// Print preview: the very PDF that printing sends, sheet by sheet, with the paper
// choice and the print command beside it.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QWebEnginePage;

class CPrintPreviewDlg : public QDialog {
    Q_OBJECT
public:
    CPrintPreviewDlg(QWebEnginePage* page, QPrinter& printer, const QString& title, QWidget* parent = nullptr);
    ~CPrintPreviewDlg() override;

    // Lays the page out on the printer's paper again and shows the sheets.
    void Refresh();
    QPdfDocument* Document() const { return m_pDocument; }
    QByteArray Pdf() const { return m_pdf; }

private:
    void OnPageSetup();
    void OnPrint();

    QWebEnginePage* m_pPage;
    QPrinter& m_printer;
    QString m_title;
    QByteArray m_pdf;
    QString m_file;
    QPdfDocument* m_pDocument;
    QPdfView* m_pView;
    QLabel* m_pSheets;
};
