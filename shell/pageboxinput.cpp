/*
 * Turns a line edit into a page entry field by filtering its events. Enter parses the text and
 * passes the number to goToPage; Escape, loss of focus or a refused page puts back what shownText
 * returns. No page number is kept here, so the restored text is always asked for afresh.
 */
#include "shell/pageboxinput.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

CPageBoxInput::CPageBoxInput(QLineEdit* box, std::function<bool(int)> goToPage, std::function<QString()> shownText)
    : QObject(box), m_box(box), m_goToPage(std::move(goToPage)), m_shownText(std::move(shownText)) {
    m_box->setReadOnly(false);
    m_box->setToolTip(QStringLiteral("全頁数/現在の頁　頁番号を入れて Enter でこの巻のその頁へ"));
    m_box->installEventFilter(this);
}

bool CPageBoxInput::PageOfText(const QString& text, int& page) {
    // Section -1 is the piece after the last slash, or the whole text without one: "300/ 45" gives
    // 45, while "300/" leaves an empty piece and fails. Range is not checked, so 0 or -3 also
    // reaches goToPage.
    const QString number = text.section(QLatin1Char('/'), -1).trimmed();
    bool ok = false;
    const int value = number.toInt(&ok);
    if (!ok) return false;
    page = value;
    return true;
}

void CPageBoxInput::Restore() {
    m_box->setText(m_shownText());
}

bool CPageBoxInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_box) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::FocusIn:
            // Typing replaces the whole text; the selection must outlast the click.
            QTimer::singleShot(0, m_box, [box = m_box] { box->selectAll(); });
            break;
        case QEvent::FocusOut:
            Restore();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                Restore();
                m_box->selectAll();
                return true;
            }
            if (key != Qt::Key_Return && key != Qt::Key_Enter) break;
            int page = 0;
            const bool asked = PageOfText(m_box->text(), page);
            // The short circuit keeps goToPage from being called with the placeholder 0.
            if (!asked || !m_goToPage(page)) Restore();
            m_box->selectAll();
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
