// What the contents tree shows besides the items: the search range in red (the
// colour of the range label) and the volume being read in bold with an open book.
// Reading moves only the reading mark; the range moves only when one is chosen.
#pragma once

#include <QIcon>
#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;

class CTreeMarks {
public:
    CTreeMarks() = default;
    // The tree and the icon of an item being read; marks start over.
    void Attach(QTreeWidget* tree, const QIcon& readingIcon);
    // The tree was cleared: its items are gone.
    void Forget();

    void MarkRange(QTreeWidgetItem* item);
    // Null: nothing is being read. The item is brought into view.
    void MarkReading(QTreeWidgetItem* item);
    QTreeWidgetItem* RangeItem() const { return m_range; }
    QTreeWidgetItem* ReadingItem() const { return m_reading; }

private:
    void Restyle(QTreeWidgetItem* item);

    QTreeWidget* m_tree = nullptr;
    QIcon m_readingIcon;
    QTreeWidgetItem* m_range = nullptr;
    QTreeWidgetItem* m_reading = nullptr;
    QIcon m_readingItemIcon;  // the reading item's own icon, given back when it is left
};
