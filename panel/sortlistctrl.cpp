#include "panel/sortlistctrl.h"

#include <QHeaderView>
#include <algorithm>
#include <vector>

namespace {

constexpr int kDataRole = Qt::UserRole;

// The text read as C's atoi reads it: blanks, an optional sign, digits.
int AtoI(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = std::min<qint64>(value * 10 + (text[i].unicode() - u'0'), qint64(1) << 32);
    }
    return int(negative ? -value : value);
}

}  // namespace

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setFrameShape(QFrame::Box);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The chosen row stays marked while the reader works in the book view.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    connect(header(), &QHeaderView::sectionClicked, this, &CSortListCtrl::OnColumnClick);
}

void CSortListCtrl::InsertRow(const QStringList& texts, quint32 data) {
    auto* item = new QTreeWidgetItem(texts);
    item->setData(0, kDataRole, data);
    addTopLevelItem(item);
}

quint32 CSortListCtrl::RowData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, kDataRole).toUInt() : 0;
}

QString CSortListCtrl::RowText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

int CSortListCtrl::FirstSelectedRow() const {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected()) return row;
    }
    return -1;
}

int CSortListCtrl::ComparePageColumn(const QTreeWidgetItem* first, const QTreeWidgetItem* second) {
    return AtoI(first->text(kPageColumn)) - AtoI(second->text(kPageColumn));
}

void CSortListCtrl::OnColumnClick(int column) {
    if (column != kPageColumn) return;
    QTreeWidgetItem* current = currentItem();
    // Sorting moves rows; it chooses none, so the page shown stays as it is.
    const QSignalBlocker blocker(selectionModel());
    const int selectedRow = FirstSelectedRow();
    QTreeWidgetItem* selected = selectedRow >= 0 ? topLevelItem(selectedRow) : nullptr;
    std::vector<QTreeWidgetItem*> rows;
    rows.reserve(topLevelItemCount());
    while (topLevelItemCount() > 0) rows.push_back(takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return ComparePageColumn(a, b) < 0;
    });
    for (QTreeWidgetItem* item : rows) addTopLevelItem(item);
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    if (selected) selected->setSelected(true);
}
