// The result list: a report-view list whose "頁" header sorts the rows shown.
#pragma once

#include <QTreeWidget>

class CSortListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kPageColumn = 3;

    explicit CSortListCtrl(QWidget* parent = nullptr);

    // Appends a row; data is the page-store entry it shows.
    void InsertRow(const QStringList& texts, quint32 data);
    // A row not yet in the list, for adding many at once.
    static QTreeWidgetItem* MakeRow(const QStringList& texts, quint32 data);
    quint32 RowData(int row) const;
    QString RowText(int row, int column) const;
    // The first selected row, -1 when none is.
    int FirstSelectedRow() const;

    // Header click: only the page column sorts.
    void OnColumnClick(int column);
    // First minus second of the page column's numbers.
    static int ComparePageColumn(const QTreeWidgetItem* first, const QTreeWidgetItem* second);
};
