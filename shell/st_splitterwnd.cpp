/*
 * Holds two panes with a bar between them, hides and shows either one, and keeps the layout in the
 * profile. Create must run first, as it adds the panes and allows the destructor to save.
 * m_nHiddenCol and m_nHiddenRow hold the hidden pane's index or -1, and these methods hide at most
 * one pane at a time. Hiding first stores both sizes in m_nSize, which ShowPane and SaveLayout use
 * later.
 */
#include "shell/st_splitterwnd.h"

#include <QApplication>
#include <QTextStream>

#include "platform/profile.h"
#include "res/resource.h"

ST_SplitterWnd::ST_SplitterWnd(int level, QWidget* parent) : QSplitter(parent), m_nLevel(level) {}

ST_SplitterWnd::~ST_SplitterWnd() {
    // Without Create there are no panes, and saving would overwrite the stored layout with
    // defaults.
    if (m_bCreated) SaveLayout();
}

bool ST_SplitterWnd::Create(QWidget* parent, QWidget* pane0, QWidget* pane1, bool vertical, int id) {
    m_bVertical = vertical;
    setParent(parent);
    // vertical describes the bar, while Qt's orientation describes the row of panes, hence the
    // apparent reversal.
    setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
    setObjectName(QString::number(id));
    setChildrenCollapsible(false);
    setHandleWidth(6);
    addWidget(pane0);
    addWidget(pane1);
    pane0->setObjectName(QString::number(ID_FIRST_PANE));
    pane1->setObjectName(QString::number(vertical ? ID_FIRST_PANE + 1 : ID_FIRST_PANE + 16));
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    // The panel starts kFirstPaneWidth wide; the book view takes the rest.
    const int extent = vertical ? width() : height();
    // A width of 1200 gives 340 and 1200 - 340 - 6 = 854; the floor of 100 serves a window that is
    // still too small.
    setSizes({kFirstPaneWidth, std::max(100, extent - kFirstPaneWidth - handleWidth())});
    m_bCreated = true;
    return true;
}

QWidget* ST_SplitterWnd::GetPane(int row, int col) const {
    // Side by side only row 0 exists, stacked only column 0; other positions give -1 and so null.
    const int index = m_bVertical ? (row == 0 ? col : -1) : (col == 0 ? row : -1);
    if (index < 0 || index >= count()) return nullptr;
    return widget(index);
}

int ST_SplitterWnd::GetColumnCount() const {
    if (!m_bVertical) return 1;
    return m_nHiddenCol == -1 ? count() : count() - 1;
}

void ST_SplitterWnd::TogglePane(int index) {
    if (m_bVertical) {
        // While one pane is hidden a request for the other is ignored, so the two are not hidden
        // together.
        if (m_nHiddenCol == -1)
            HideColumn(index);
        else if (index == m_nHiddenCol)
            ShowColumn();
    } else {
        if (m_nHiddenRow == -1)
            HideRow(index);
        else if (index == m_nHiddenRow)
            ShowRow();
    }
}

void ST_SplitterWnd::HidePane(int index) {
    QWidget* pane = widget(index);
    if (!pane) return;
    // The active pane moves to the next one when it is the one going away.
    QWidget* focus = QApplication::focusWidget();
    if (focus && pane->isAncestorOf(focus)) {
        if (QWidget* next = widget((index + 1) % count())) next->setFocus(Qt::OtherFocusReason);
    }
    pane->hide();
}

void ST_SplitterWnd::ShowPane(int index) {
    QWidget* pane = widget(index);
    if (!pane) return;
    pane->show();
    // Back at the width it had when it was hidden.
    QList<int> list = sizes();
    int total = 0;
    for (int s : list) total += s;
    // A total of 1200 and a stored 340 leave 1200 - 340 - 6 = 854. The other pane is 1 - index,
    // which holds for two panes only.
    const int other = std::max(0, total - m_nSize[index] - handleWidth());  // the bar is back too
    list[index] = m_nSize[index];
    list[1 - index] = other;
    setSizes(list);
}

void ST_SplitterWnd::HideColumn(int column) {
    if (m_nHiddenCol != -1 || !m_bVertical || column < 0 || column >= count()) return;
    // Must come before m_nHiddenCol is set, since CaptureSizes does nothing while a pane is marked
    // hidden.
    CaptureSizes();
    m_nHiddenCol = column;
    HidePane(column);
}

void ST_SplitterWnd::ShowColumn() {
    if (m_nHiddenCol == -1) return;
    const int column = m_nHiddenCol;
    m_nHiddenCol = -1;
    ShowPane(column);
}

void ST_SplitterWnd::HideRow(int row) {
    if (m_nHiddenRow != -1 || m_bVertical || row < 0 || row >= count()) return;
    CaptureSizes();
    m_nHiddenRow = row;
    HidePane(row);
}

void ST_SplitterWnd::ShowRow() {
    if (m_nHiddenRow == -1) return;
    const int row = m_nHiddenRow;
    m_nHiddenRow = -1;
    ShowPane(row);
}

void ST_SplitterWnd::CaptureSizes() {
    // While a pane is hidden the sizes captured when it was hidden stay.
    if ((m_bVertical && m_nHiddenCol != -1) || (!m_bVertical && m_nHiddenRow != -1)) return;
    const QList<int> list = sizes();
    for (int i = 0; i < 2 && i < list.size(); ++i) {
        m_nSize[i] = list[i];
        const QWidget* pane = widget(i);
        const int minimum = pane ? (m_bVertical ? pane->minimumWidth() : pane->minimumHeight()) : 0;
        m_nMinSize[i] = std::max(10, minimum);
    }
}

QString ST_SplitterWnd::LayoutText() {
    CaptureSizes();
    const int size0 = m_nSize[0] == -1 ? 100 : m_nSize[0];
    const int size1 = m_nSize[1] == -1 ? 100 : m_nSize[1];
    // Gives text such as "-1 340 -1 854". LoadLayout and RestorePaneSize read the four numbers in
    // this order.
    return QString::asprintf("%d %d %d %d", m_nHiddenCol, size0, m_nHiddenRow, size1);
}

void ST_SplitterWnd::SaveLayout() {
    const QString entry = QString::asprintf("Panes_%d", m_nLevel);
    WriteProfileString(m_strSection, entry, LayoutText());
}

void ST_SplitterWnd::RestorePaneSize() {
    QString text = GetProfileString(m_strSection, QString::asprintf("Panes_%d", m_nLevel), QString());
    QTextStream in(&text);
    int hiddenCol = -1, size0 = 0, hiddenRow = -1, size1 = 0;
    in >> hiddenCol >> size0 >> hiddenRow >> size1;
    // A missing entry reads as empty text and fails the stream, so the present sizes stay.
    if (in.status() != QTextStream::Ok || size0 < 10) return;
    // Pane 1 takes what the window leaves; it absorbs later changes of the window's size.
    const int extent = m_bVertical ? width() : height();
    setSizes({size0, std::max(100, extent - size0 - handleWidth())});
}

void ST_SplitterWnd::LoadLayout() {
    const QString entry = QString::asprintf("Panes_%d", m_nLevel);
    QString text = GetProfileString(m_strSection, entry, QStringLiteral("-1 150 -1 150"));
    QTextStream in(&text);
    int hiddenCol = -1, hiddenRow = -1;
    in >> hiddenCol >> m_nSize[0] >> hiddenRow >> m_nSize[1];
    // A failed read may have filled some of the values, so all four are reset.
    if (in.status() != QTextStream::Ok) {
        hiddenCol = hiddenRow = -1;
        m_nSize[0] = m_nSize[1] = 150;
    }
    setSizes({m_nSize[0], m_nSize[1]});
    const int hidden = m_bVertical ? hiddenCol : hiddenRow;
    // The sizes are set before this, because hiding captures them. TogglePane hides only when
    // nothing is hidden yet.
    if (hidden > -1) TogglePane(hidden);
}
