/*
 * Marks one tree item as the range, in red, and one as being read, in bold with an icon and a
 * tooltip. Both can be the same item, so Restyle derives the look from m_range and m_reading,
 * which are updated before it is called.
 */
#include "panel/treemarks.h"

#include <QTreeWidget>

namespace {
const QColor kRangeColour(255, 0, 0);  // as the range label
const QString kReadingTip = QStringLiteral("読んでいる巻");
}  // namespace

void CTreeMarks::Attach(QTreeWidget* tree, const QIcon& readingIcon) {
    m_tree = tree;
    m_readingIcon = readingIcon;
    Forget();
}

// Needed before the next mark once the items are deleted, as marking restyles the old item.
void CTreeMarks::Forget() {
    m_range = nullptr;
    m_reading = nullptr;
}

void CTreeMarks::Restyle(QTreeWidgetItem* item) {
    if (!item) return;
    QFont font = item->font(0);
    font.setBold(item == m_reading);
    item->setFont(0, font);
    if (item == m_range) {
        item->setForeground(0, kRangeColour);
    } else {
        item->setData(0, Qt::ForegroundRole, QVariant());
    }
}

void CTreeMarks::MarkRange(QTreeWidgetItem* item) {
    QTreeWidgetItem* old = m_range;
    m_range = item;
    Restyle(old);
    Restyle(item);
}

void CTreeMarks::MarkReading(QTreeWidgetItem* item) {
    if (item == m_reading) {
        if (item && m_tree) m_tree->scrollToItem(item);
        return;
    }
    if (QTreeWidgetItem* old = m_reading) {
        m_reading = nullptr;
        old->setIcon(0, m_readingItemIcon);
        // A tooltip the item had of its own stays.
        if (old->toolTip(0) == kReadingTip) old->setToolTip(0, QString());
        Restyle(old);
    }
    m_reading = item;
    if (!item) return;
    m_readingItemIcon = item->icon(0);
    item->setIcon(0, m_readingIcon);
    if (item->toolTip(0).isEmpty()) item->setToolTip(0, kReadingTip);
    Restyle(item);
    if (m_tree) m_tree->scrollToItem(item);  // expands the branches above it
}
