/*
 * Lists results one per row, with the page-store entry kept as hidden data on column 0. A click on
 * the page header takes the rows out, sorts them by number and puts them back, with the current
 * and selected rows restored and the selection signals held back meanwhile.
 */
#include "panel/sortlistctrl.h"

#include <QHeaderView>
#include <algorithm>
#include <vector>

#include "panel/textnumber.h"

namespace {

constexpr int kDataRole = Qt::UserRole;

}  // namespace

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Qt's own sorting would compare the page column as text, so OnColumnClick sorts instead.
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

QTreeWidgetItem* CSortListCtrl::MakeRow(const QStringList& texts, quint32 data) {
    auto* item = new QTreeWidgetItem(texts);
    item->setData(0, kDataRole, data);
    return item;
}

void CSortListCtrl::InsertRow(const QStringList& texts, quint32 data) {
    addTopLevelItem(MakeRow(texts, data));
}

quint32 CSortListCtrl::RowData(int row) const {
    // Null for a row out of range, so FirstSelectedRow's -1 gives 0 here; entries count from 0, so
    // 0 alone does not mean that no row was found.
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
    // Pages "12" and "9" give 3, so 9 comes first; as text, 12 would.
    return LeadingNumber(first->text(kPageColumn)) - LeadingNumber(second->text(kPageColumn));
}

void CSortListCtrl::OnColumnClick(int column) {
    if (column != kPageColumn) return;
    QTreeWidgetItem* current = currentItem();
    // Sorting moves rows; it chooses none, so the page shown stays as it is.
    const QSignalBlocker blocker(selectionModel());
    // Kept as an item, since row numbers change; taking a row out of the tree loses its selection.
    const int selectedRow = FirstSelectedRow();
    QTreeWidgetItem* selected = selectedRow >= 0 ? topLevelItem(selectedRow) : nullptr;
    std::vector<QTreeWidgetItem*> rows;
    rows.reserve(topLevelItemCount());
    while (topLevelItemCount() > 0) rows.push_back(takeTopLevelItem(0));
    // Rows with equal page numbers keep their order, and a second click changes nothing.
    std::stable_sort(rows.begin(), rows.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return ComparePageColumn(a, b) < 0;
    });
    for (QTreeWidgetItem* item : rows) addTopLevelItem(item);
    // NoUpdate leaves the selection alone: the current row need not be the selected one.
    if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    if (selected) selected->setSelected(true);
}
