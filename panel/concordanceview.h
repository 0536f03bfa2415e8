// The concordance of a search result: every hit in one line, left context, the
// hit and right context aligned on the hit, with the page it stands on. The
// first lines come at once and the rest as the view scrolls; sorting by context
// reads every line in a worker thread while the window goes on working.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "catalog/concordance.h"
#include "panel/resultsource.h"

class CFileList;
class QLabel;
class QMenu;
class QTableView;
class QThread;

class CConcordanceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kPlace, kLeft, kHit, kRight, kColumnCount };
    static constexpr size_t kFirstLines = 1000;  // made at once
    static constexpr size_t kMoreLines = 1000;   // each time the view asks for more

    explicit CConcordanceModel(QObject* parent = nullptr);
    ~CConcordanceModel() override;

    // How many lines come at once and with each request for more (for tests).
    void SetBatchSizes(size_t first, size_t more) {
        m_firstLines = first;
        m_moreLines = more;
    }
    // Starts over for a result, in the result's order, with its first lines.
    void SetSource(const ResultSourceTag& source);
    const ResultSourceTag& Source() const { return m_source; }
    // Sorts every line; lines not made yet are made first, in a worker thread,
    // and the model changes when they are all sorted (sorted() tells).
    void Sort(ConcordanceOrder order);
    ConcordanceOrder Order() const { return m_order; }
    bool IsSorting() const { return m_sorting != nullptr; }
    bool IsComplete() const { return !m_concordance || m_concordance->AtEnd(); }

    const ConcordanceLine& Line(int row) const { return m_lines[size_t(row)]; }
    // The line's page in the result.
    const SearchNodeTag& PageOf(const ConcordanceLine& line) const { return (*m_source.results)[line.result]; }
    // What the view shows of a row, column by column.
    QString CellText(int row, int column) const;
    // Rows as text: the columns joined by TAB, one row a line.
    QString RowsText(const std::vector<int>& rows) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // Lines were added or sorted; progress of a sort in pages read.
    void linesChanged();
    void sortProgress(size_t pagesRead, size_t pageCount);
    void sorted();

private:
    void Append(size_t maxLines);
    void StopSorting();
    void OnSorted(uint64_t generation, std::shared_ptr<std::vector<ConcordanceLine>> lines, ConcordanceOrder order);

    ResultSourceTag m_source;
    std::unique_ptr<CFileList> m_store;
    std::unique_ptr<CConcordance> m_concordance;
    std::vector<ConcordanceLine> m_lines;
    ConcordanceOrder m_order = ConcordanceOrder::kResult;
    size_t m_firstLines = kFirstLines;
    size_t m_moreLines = kMoreLines;
    uint64_t m_generation = 0;
    QThread* m_sorting = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

class CConcordanceView : public QWidget {
    Q_OBJECT
public:
    explicit CConcordanceView(QWidget* parent = nullptr);

    void SetSource(const ResultSourceTag& source);
    CConcordanceModel& Model() { return *m_model; }
    QTableView* Table() const { return m_table; }
    // The selected lines as text, in the view's order.
    QString SelectedText() const;
    // Copies the selected lines to the clipboard; false when none is selected.
    bool CopySelection();
    bool HasSelection() const;

signals:
    // A line was chosen: show its page at that hit.
    void hitChosen(quint32 entry, int anchor);

private:
    void OnHeaderClick(int section);
    void OnCurrentChanged(const QModelIndex& current);
    void UpdateStatus();
    void FitColumns();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CConcordanceModel* m_model = nullptr;
    bool m_tracePaint = false;  // the next paint shows new lines: the trace notes it
    QTableView* m_table = nullptr;
    QLabel* m_status = nullptr;
    QMenu* m_menu = nullptr;
};
