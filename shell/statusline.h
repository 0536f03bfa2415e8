// The status line under the book view: where the page shown stands (category › book ›
// volume, its position in the volume, its own title) and, on a result page, the hit
// that F3 and Alt+F3 step through.
#pragma once

#include <QStatusBar>
#include <QString>

#include "panel/shownpage.h"

class QLabel;

struct StatusTextsTag {
    QString place;     // "詩經 › 國風 › 周南"
    QString position;  // "3 / 11 頁"
    QString title;     // the page's own title, when it says more than the volume's name
    QString hits;      // "該当 2 / 5", or why none can be shown
};

// The texts for a page shown; all empty while none is.
StatusTextsTag StatusTexts(const ShownPageTag& shown);
// The window caption: the book and volume of the page shown, then the program's caption.
QString PageCaption(const ShownPageTag& shown, const QString& caption);

class CStatusLine : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusLine(QWidget* parent = nullptr);
    void ShowPage(const ShownPageTag& shown);
    // What the line shows now, its parts joined by "｜".
    QString Text() const;

private:
    QLabel* m_pPlace;
    QLabel* m_pPosition;
    QLabel* m_pTitle;
    QLabel* m_pHits;
};
