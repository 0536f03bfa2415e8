// The panel's result list: its pages of rows, the page of the collection a row shows
// with its hits marked, and the order of the rows.
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStyle>
#include <exception>

#include "panel/leftform.h"
#include "panel/leftformparts.h"
#include "panel/sortlistctrl.h"
#include "panel/textnumber.h"
#include "panel/tooltipresourcebutton.h"
#include "platform/trace.h"

using namespace leftform;

namespace {

const QString kResultOrderKey = QStringLiteral("Results/order");

}  // namespace

// ---- Result list ----------------------------------------------------------------------------

void CLeftForm::FillResultPage() {
    // Pages count from 1 and 0 means there is no page to show. Without this check page 0 would
    // give a row offset of -1 page, which wraps in size_t. An early return leaves the old rows and
    // page controls as they are.
    if (m_CurResultPage < 1 || m_CurResultPage > m_ResultPageCount) return;
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    UpdatePageControls();
    // Page n covers the rows from (n - 1) * kRowsPerResultPage, so page 1 starts at row 0 and page
    // 3 at twice the page size. The last page stops at the end of m_SearchResult.
    const size_t first = size_t(m_CurResultPage - 1) * kRowsPerResultPage;
    QList<QTreeWidgetItem*> rows;
    for (size_t k = first; k < m_SearchResult.size() && k < first + kRowsPerResultPage; ++k)
        rows.append(MakeResultRow(k));
    m_pList->addTopLevelItems(rows);
    FitColumns();
    m_pList->setUpdatesEnabled(true);
}

// Rows that arrived after the page was filled join it while it has room.
void CLeftForm::AppendResultRows() {
    // Needs m_CurResultPage to be at least 1, and does not check it: OnRowsArrived fills page 1
    // itself for the first rows and comes here only afterwards.
    const size_t first = size_t(m_CurResultPage - 1) * kRowsPerResultPage;
    const size_t end = std::min(m_SearchResult.size(), first + kRowsPerResultPage);
    QList<QTreeWidgetItem*> rows;
    // The rows already in the list tell where to go on, so no row is added twice. On a full page k
    // starts at end and nothing happens, however many rows have arrived for later pages.
    for (size_t k = first + size_t(m_pList->topLevelItemCount()); k < end; ++k) rows.append(MakeResultRow(k));
    if (rows.isEmpty()) return;
    m_pList->addTopLevelItems(rows);
    FitColumns();
}

// The row carries its docIndex as data. That is how a selected row is turned back into an entry
// after paging or sorting has changed its position.
QTreeWidgetItem* CLeftForm::MakeResultRow(size_t k) const {
    const SearchNodeTag& r = m_SearchResult[k];
    QTreeWidgetItem* row = CSortListCtrl::MakeRow({FromU16(r.category), FromU16(r.book), FromU16(r.volume),
                                                   QString::number(int32_t(r.page)), QString::number(r.hits)},
                                                  r.docIndex);
    row->setTextAlignment(kHitsColumn, Qt::AlignRight | Qt::AlignVCenter);
    for (int c = 0; c < 3; ++c) row->setToolTip(c, row->text(c));
    return row;
}

// Each column as wide as its widest text; when they do not fit the list, 類別, 書名 and 巻
// give up the width (their texts elided, whole in the tooltip), the longest first, so
// that 頁 and 該当数 stay in view.
void CLeftForm::FitColumns() {
    // These floors apply to the natural widths only. When the columns must shrink, the first three
    // may go below them, down to kNarrowest.
    static constexpr int kMinimumWidths[kResultColumns] = {36, 48, 40, 30, 44};
    static constexpr int kNarrowest = 28;
    int total = 0;
    for (int c = 0; c < kResultColumns; ++c) {
        m_pList->resizeColumnToContents(c);
        if (m_pList->columnWidth(c) < kMinimumWidths[c]) m_pList->setColumnWidth(c, kMinimumWidths[c]);
        total += m_pList->columnWidth(c);
    }
    // The viewport's size without scroll bars, less the width of one, so the columns still fit
    // when a vertical scroll bar appears.
    const int room = m_pList->maximumViewportSize().width() -
                     m_pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList);
    // Each pass takes at most 8 pixels from the widest of the first three columns, so columns of
    // similar width shrink together. With total 310 and room 300 the cuts are 8 and then 2. A cut
    // is at least 1, so the loop ends, either with everything fitting or with all three at
    // kNarrowest, when the row stays wider than the list.
    while (total > room) {
        int widest = 0;
        for (int c = 1; c < 3; ++c) {
            if (m_pList->columnWidth(c) > m_pList->columnWidth(widest)) widest = c;
        }
        if (m_pList->columnWidth(widest) <= kNarrowest) break;
        const int cut = std::min({total - room, m_pList->columnWidth(widest) - kNarrowest, 8});
        m_pList->setColumnWidth(widest, m_pList->columnWidth(widest) - cut);
        total -= cut;
    }
}

// Everything is enabled first and then taken away by page position, so nothing is left over from
// the page shown before. A single page also makes the number box read-only.
void CLeftForm::UpdatePageControls() {
    m_pPrevPage->setEnabled(true);
    m_pNextPage->setEnabled(true);
    m_pPageBox->setEnabled(true);
    m_pPageBox->setText(QString::number(m_CurResultPage));
    m_pPageBox->setReadOnly(false);
    m_pPageBox->selectAll();
    m_pPageCount->setText(QStringLiteral("/%1").arg(m_ResultPageCount));
    if (m_ResultPageCount == 1) {
        m_pPrevPage->setEnabled(false);
        m_pNextPage->setEnabled(false);
        m_pPageBox->setReadOnly(true);
    }
    if (m_CurResultPage == 1) m_pPrevPage->setEnabled(false);
    if (m_CurResultPage == m_ResultPageCount) m_pNextPage->setEnabled(false);
}

void CLeftForm::OnPrevResultPage() {
    if (m_CurResultPage <= 1) return;
    --m_CurResultPage;
    FillResultPage();
}

void CLeftForm::OnNextResultPage() {
    if (m_CurResultPage >= m_ResultPageCount) return;
    ++m_CurResultPage;
    FillResultPage();
}

void CLeftForm::GoToResultPage() {
    const int n = LeadingNumber(m_pPageBox->text());
    // A number outside 1 to m_ResultPageCount puts the current page's number back, selected for
    // typing over. The current page's own number changes nothing.
    if (n <= 0 || n > m_ResultPageCount) {
        m_pPageBox->setText(QString::number(m_CurResultPage));
        m_pPageBox->selectAll();
    } else if (n != m_CurResultPage) {
        m_CurResultPage = n;
        FillResultPage();
    }
}

void CLeftForm::OnResultSelected() {
    const int row = m_pList->FirstSelectedRow();
    if (row < 0) return;
    // The page is marked with the query that filled the list, not with what the controls say now,
    // which may have changed since the search. Hit 0 is the first one.
    ShowResultEntry(m_pList->RowData(row), m_LastSearch, 0);
}

bool CLeftForm::ShowResultEntry(uint32_t entry, const SearchQueryTag& query, int hit) {
    trace::Mark("page-requested", QStringLiteral("result"));
    // OnSearch leaves ideographic spaces between the keywords it keeps, so they are turned back
    // into plain ones for the index.
    const std::u16string keywords = SpacesFromIdeographic(query.keywords);
    std::string html;
    int anchors = 0;
    try {
        anchors = m_Index.RenderPage(entry, html, keywords, query.target, query.variants);
    } catch (const std::exception&) {
        return false;  // the view keeps what it showed
    }
    return ShowRenderedEntry(entry, html, anchors, query, hit);
}

bool CLeftForm::ShowMarkedEntry(uint32_t entry, const std::string& html, int anchors) {
    trace::Mark("page-requested", QStringLiteral("marked"));
    // The HTML comes with its marks, so an empty query is recorded as the one shown. The call also
    // sets m_IndexHits from the result list, which is why the count is replaced only after it.
    if (!ShowRenderedEntry(entry, html, anchors, SearchQueryTag(), 0)) return false;
    m_IndexHits = anchors;  // the marks are the page's hits
    return true;
}

bool CLeftForm::ShowRenderedEntry(uint32_t entry, const std::string& html, int anchors, const SearchQueryTag& query,
                                  int hit) {
    // Two files take turns, so the page on view is not overwritten while the next one is written.
    // The toggle flips only after a complete write; a failure returns before any member changes.
    const QString& file = m_ResultFileToggle ? m_TempResultFile1 : m_TempResultFile2;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (out.write(html.data(), qint64(html.size())) != qint64(html.size())) return false;
    out.close();
    m_HitCount = anchors;
    // With 5 anchors, hit 3 stays 3, hit 7 falls back to 0, and a negative hit becomes -1, meaning
    // no hit is chosen. A page without anchors gets 0 for any hit that is not negative.
    m_CurHit = hit >= 0 && hit < anchors ? hit : hit < 0 ? -1 : 0;
    m_ResultFileToggle = !m_ResultFileToggle;
    m_CurResultFile = file;
    m_ShownQuery = query;

    // The result page is the page shown: page and volume commands go on from it.
    m_IndexHits = 0;
    for (const SearchNodeTag& r : m_SearchResult) {
        if (r.docIndex == entry) {
            m_IndexHits = int(r.hits);
            break;
        }
    }
    m_CurEntry = entry;
    m_CurRecord = VolumeOfEntry(entry);
    m_CurPageNo = 0;
    if (m_CurRecord != 0) {
        const CatalogRecordTag& v = m_Catalog.Record(m_CurRecord);
        // docID counts from 1 and entries from 0. For a volume with docID 101 and curFileName 1,
        // entry 102 is 102 - 100 + 1 = page 3.
        m_CurPageNo = int32_t(entry - (uint32_t(v.docID) - 1) + v.curFileName);
    }
    m_bResultShown = true;
    m_ShownFile = file;
    m_ShownTitle = PageTitle(html);
    // The address ends in the hit as four digits, #0003 for hit 3, or has no fragment when no hit
    // is chosen. The members are set before the signals, so a receiver that asks the panel finds
    // the new page.
    emit navigateRequested(m_CurHit < 0 ? file
                                        : file + QStringLiteral("#%1").arg(m_CurHit, 4, 10, QLatin1Char('0')));
    emit pageShown();
    return true;
}

bool CLeftForm::IsResultEntry(uint32_t entry) const {
    // Works because m_ResultEntries is kept sorted by entry as batches arrive, apart from
    // m_SearchResult, whose order follows the chosen column.
    return std::binary_search(m_ResultEntries.begin(), m_ResultEntries.end(), entry);
}

bool CLeftForm::ShowResultHit(uint32_t entry, int hit) {
    if (!ShowResultEntry(entry, m_LastSearch, hit)) return false;
    SelectResultEntry(entry);  // the list follows to the page's row
    return true;
}

// ---- Result order ---------------------------------------------------------------------------

void CLeftForm::OnResultHeaderClick(int column) {
    ResultOrder order;
    order.key = SortKeyOfColumn(column);
    // A second click on the same key turns the order round. While m_SortColumn is negative no
    // header has been chosen, so the key held in m_ResultOrder does not count as a previous click.
    if (m_SortColumn >= 0 && order.key == m_ResultOrder.key) {
        order.descending = !m_ResultOrder.descending;
    } else {
        // Most hits first is what a count is sorted for.
        order.descending = order.key == ResultSortKey::kHits;
    }
    // Sorting comes first because it sets the column and order that WriteResultOrder stores.
    SortResults(order, column);
    WriteResultOrder();
}

void CLeftForm::SortResults(ResultOrder order, int column) {
    m_ResultOrder = order;
    m_SortColumn = column;
    ShowSortIndicator();
    // With no rows the order is still remembered, and OnSearchEnded sorts the next result by it.
    if (m_SearchResult.empty()) return;
    const int row = m_pList->FirstSelectedRow();
    const bool chosen = row >= 0;
    // The selection is kept as an entry, since its row number means nothing after the sort. It
    // must be read before the list is cleared.
    const uint32_t entry = chosen ? m_pList->RowData(row) : 0;
    SortSearchResults(m_SearchResult, order);
    // The empty list also makes SelectResultEntry fill the page again when the chosen row lands on
    // the same page number.
    m_pList->clear();  // its rows are of the old order
    if (!chosen || !SelectResultEntry(entry)) {
        m_CurResultPage = 1;
        FillResultPage();
        LayoutControls();
    }
    trace::Mark("list-sorted", QStringLiteral("%1 %2").arg(column).arg(order.descending ? 1 : 0));
    emit resultsReordered();
}

bool CLeftForm::SelectResultEntry(uint32_t entry) {
    const auto found = std::find_if(m_SearchResult.begin(), m_SearchResult.end(),
                                    [entry](const SearchNodeTag& r) { return r.docIndex == entry; });
    if (found == m_SearchResult.end()) return false;
    const size_t at = size_t(found - m_SearchResult.begin());
    // The page shown stays as it is: choosing the row here shows no page.
    const QSignalBlocker blocker(m_pList->selectionModel());
    // Index kRowsPerResultPage, for example, is the first row of page 2: the quotient is 1 and the
    // remainder 0.
    const int page = int(at / kRowsPerResultPage) + 1;
    if (page != m_CurResultPage || m_pList->topLevelItemCount() == 0) {
        m_CurResultPage = page;
        FillResultPage();
        LayoutControls();
    }
    QTreeWidgetItem* item = m_pList->topLevelItem(int(at % kRowsPerResultPage));
    if (!item) return false;
    m_pList->clearSelection();
    // NoUpdate moves only the current item; the selection is set by the next call.
    m_pList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    item->setSelected(true);
    m_pList->scrollToItem(item);
    // The selection model's signals are blocked, so the view does not hear of the change and has
    // to be told to repaint.
    m_pList->viewport()->update();
    return true;
}

void CLeftForm::ShowSortIndicator() {
    QHeaderView* header = m_pList->header();
    header->setSortIndicatorShown(m_SortColumn >= 0);
    if (m_SortColumn >= 0)
        header->setSortIndicator(m_SortColumn, m_ResultOrder.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Stored as "<column> <0|1>"; anything else leaves the search's own order.
void CLeftForm::ReadResultOrder() {
    // A missing setting splits into one empty part and fails the size check. "4 1" gives column 4,
    // descending. Values that fail a check leave m_SortColumn and m_ResultOrder untouched.
    const QStringList parts = QSettings().value(kResultOrderKey).toString().split(QLatin1Char(' '));
    bool okColumn = false, okDown = false;
    const int column = parts.size() == 2 ? parts[0].toInt(&okColumn) : -1;
    const int down = parts.size() == 2 ? parts[1].toInt(&okDown) : -1;
    if (okColumn && okDown && column >= 0 && column < kResultColumns && (down == 0 || down == 1)) {
        m_SortColumn = column;
        m_ResultOrder.key = SortKeyOfColumn(column);
        m_ResultOrder.descending = down == 1;
    }
    ShowSortIndicator();
}

void CLeftForm::WriteResultOrder() const {
    QSettings().setValue(kResultOrderKey,
                         QStringLiteral("%1 %2").arg(m_SortColumn).arg(m_ResultOrder.descending ? 1 : 0));
}
