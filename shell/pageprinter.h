// Printing the page shown as the web engine lays it out for paper: a PDF that keeps its
// text as text (selectable, small), one sheet per page of the book, handed to the printer
// as it is where the system's print service takes PDF.
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <functional>

class QPrinter;
class QWebEnginePage;

// Lays the page out on paper of this layout; done gets the PDF (empty on failure).
void MakePagePdf(QWebEnginePage* page, const QPageLayout& layout, std::function<void(const QByteArray&)> done);
// The same, waiting for the result.
QByteArray MakePagePdfNow(QWebEnginePage* page, const QPageLayout& layout);

// Sends the PDF to the printer chosen in the print dialog: into its file when it prints
// to a file, else to the print service (CUPS takes PDF as it is); where that fails, the
// sheets are drawn onto the printer at its resolution. False with a message when nothing
// could be printed.
bool PrintPdf(const QByteArray& pdf, QPrinter& printer, const QString& title, QString* error);
