/*
 * Holds the lines of a search result in a table model and shows them in a widget around it.
 * SetSource on the widget resets the model, which makes a first batch through a CConcordance on
 * its own page store; the table then asks for more through canFetchMore and fetchMore. Sort gives
 * a worker thread a line list of its own, and OnSorted swaps the finished list in on the model's
 * thread. A shared cancel flag and a generation count keep abandoned sorts from changing the
 * lines. The widget rewrites its status on linesChanged and reports a chosen line through
 * hitChosen.
 */
#include "panel/concordanceview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/citation.h"
#include "platform/trace.h"
#include "store/filelist.h"

namespace {

constexpr size_t kSortChunk = 2000;  // lines made between two looks at the cancel flag
const QString kEllipsis = QStringLiteral("…");

QString FromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Left context is cut on its left, where it is farthest from the hit.
class LeftElideDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideLeft;
    }
};

}  // namespace

// ---- Model ----------------------------------------------------------------------------------

CConcordanceModel::CConcordanceModel(QObject* parent) : QAbstractTableModel(parent) {}

// StopSorting cancels just the newest worker; older ones were cancelled when they were replaced
// and may still be running as child threads. Cancelling first keeps the wait short: a reading
// worker leaves after its current chunk, a sorting one when its sort is done.
CConcordanceModel::~CConcordanceModel() {
    StopSorting();
    // A worker posts to this model until it ends: let every one end first.
    for (QThread* thread : findChildren<QThread*>(Qt::FindDirectChildrenOnly)) thread->wait();
}

// The new generation makes messages still queued by an old sort count for nothing. A source that
// is empty, or whose store does not open, leaves no lines and no CConcordance; IsComplete takes
// that as complete, so nothing more is fetched.
void CConcordanceModel::SetSource(const ResultSourceTag& source) {
    StopSorting();
    beginResetModel();
    ++m_generation;
    m_source = source;
    m_lines.clear();
    m_order = ConcordanceOrder::kResult;
    // The concordance goes before the store, because it was made on a reference to that store.
    m_concordance.reset();
    m_store.reset();
    if (!source.IsEmpty()) {
        m_store = OpenPageStore();
        if (m_store) {
            m_concordance = std::make_unique<CConcordance>(*m_store, source.keywords, source.target,
                                                           ResultEntries(*source.results));
            m_concordance->Fill(m_lines, m_firstLines);
        }
    }
    endResetModel();
    emit linesChanged();
}

// Makes the next lines in a separate vector, since beginInsertRows needs the exact range before
// m_lines grows. With 1000 lines held and 400 made, rows 1000 to 1399 are announced.
void CConcordanceModel::Append(size_t maxLines) {
    if (IsComplete()) return;
    std::vector<ConcordanceLine> more;
    m_concordance->Fill(more, maxLines);
    if (!more.empty()) {
        beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + more.size() - 1));
        std::move(more.begin(), more.end(), std::back_inserter(m_lines));
        endInsertRows();
    }
    // Sent even when no line came, because the reading may have reached its end and the status
    // depends on that.
    emit linesChanged();
}

// Nothing is fetched during a sort: OnSorted replaces the whole list, so lines added meanwhile
// would be thrown away.
bool CConcordanceModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !IsComplete() && !IsSorting();
}

void CConcordanceModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) Append(m_moreLines);
}

// Signals the worker without waiting for it. The worker shares ownership of the flag, so the flag
// outlives the reset here, and with m_sorting null the model at once counts as not sorting.
void CConcordanceModel::StopSorting() {
    if (m_cancel) *m_cancel = true;
    m_cancel.reset();
    m_sorting = nullptr;
}

// Sorts a list apart from m_lines, so the table keeps its old lines until OnSorted swaps the new
// ones in. A complete model copies m_lines; otherwise the worker reads from the first page again
// with its own CConcordance instead of going on where the model stopped.
void CConcordanceModel::Sort(ConcordanceOrder order) {
    StopSorting();
    auto lines = std::make_shared<std::vector<ConcordanceLine>>();
    const bool complete = IsComplete();
    if (complete) *lines = m_lines;
    if (m_source.IsEmpty()) {
        m_order = order;
        return;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Captured by value, because SetSource may assign m_source while the worker is still reading.
    const ResultSourceTag source = m_source;
    const uint64_t generation = m_generation;
    // The worker reads pages through a store of its own; the model's stays with the view.
    QThread* thread = QThread::create([this, cancel, source, generation, lines, complete, order] {
        if (!complete) {
            std::unique_ptr<CFileList> store = OpenPageStore();
            if (!store) return;
            CConcordance concordance(*store, source.keywords, source.target, ResultEntries(*source.results));
            while (!concordance.AtEnd()) {
                if (*cancel) return;
                concordance.Fill(*lines, kSortChunk);
                const size_t read = concordance.PagesRead(), count = concordance.PageCount();
                QMetaObject::invokeMethod(
                    this, [this, generation, read, count] {
                        // Runs later on the model's thread, so a report is dropped if the source
                        // has changed or no sort is running by then.
                        if (generation == m_generation && m_sorting) emit sortProgress(read, count);
                    },
                    Qt::QueuedConnection);
            }
        }
        SortConcordance(*lines, order);
        if (*cancel) return;
        // Queued because the rows may change only on the model's thread. The cancel pointer also
        // identifies this sort: StopSorting clears m_cancel and Sort puts a new flag there, and
        // while the lambda holds the old flag no new one can have its address.
        QMetaObject::invokeMethod(
            this,
            [this, cancel, generation, lines, order] {
                // Only the sort asked for last may change the lines.
                if (cancel == m_cancel) OnSorted(generation, lines, order);
            },
            Qt::QueuedConnection);
    });
    // As a child of the model the thread is found by the destructor, which waits for it.
    thread->setParent(this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A worker that ends without lines (the store would not open) ends the sort too.
    connect(thread, &QThread::finished, this, [this, thread] {
        // After a normal sort OnSorted was queued earlier and has already cleared m_sorting, and a
        // replaced worker no longer matches it, so nothing happens here in either case.
        if (m_sorting != thread) return;
        m_sorting = nullptr;
        emit linesChanged();
    });
    m_cancel = cancel;
    m_sorting = thread;
    thread->start(QThread::LowPriority);
    emit linesChanged();
}

void CConcordanceModel::OnSorted(uint64_t generation, std::shared_ptr<std::vector<ConcordanceLine>> lines,
                                 ConcordanceOrder order) {
    if (generation != m_generation || !m_sorting) return;
    m_sorting = nullptr;
    m_cancel.reset();
    beginResetModel();
    m_lines = std::move(*lines);
    m_order = order;
    // Every line is made: the model's own reading is over.
    m_concordance.reset();
    // Without a concordance IsComplete is true: fetching stops, and a later Sort starts from
    // m_lines instead of reading the pages again.
    m_store.reset();
    endResetModel();
    emit sorted();
    emit linesChanged();
}

QString CConcordanceModel::CellText(int row, int column) const {
    const ConcordanceLine& line = Line(row);
    switch (column) {
        // An empty book or volume is skipped, and the category stands in only when both are empty.
        // Book A without a volume, at label 1a, gives "A 1a".
        case kPlace: {
            const SearchNodeTag& page = PageOf(line);
            QStringList parts;
            for (const std::u16string* name : {&page.book, &page.volume}) {
                if (!name->empty()) parts << FromU16(*name);
            }
            if (parts.isEmpty()) parts << FromU16(page.category);
            // The page as printed where the collection keeps its label ("1a"), else its number.
            const QString label = PageLabelFromTitle(QString::fromStdString(line.pageTitle));
            parts << (label.isEmpty() ? QString::number(int32_t(page.page)) : label);
            return parts.join(QLatin1Char(' '));
        }
        case kLeft:
            return (line.leftCut ? kEllipsis : QString()) + QString::fromUtf8(line.left);
        case kHit:
            return QString::fromUtf8(line.hit);
        case kRight:
            return QString::fromUtf8(line.right) + (line.rightCut ? kEllipsis : QString());
        default:
            return {};
    }
}

// Row numbers outside the model are skipped. Each row kept gives four cells with three tabs
// between them and ends in a newline, the last row too.
QString CConcordanceModel::RowsText(const std::vector<int>& rows) const {
    QString text;
    for (int row : rows) {
        if (row < 0 || row >= rowCount()) continue;
        QStringList cells;
        for (int c = 0; c < kColumnCount; ++c) cells << CellText(row, c);
        text += cells.join(QLatin1Char('\t'));
        text += QLatin1Char('\n');
    }
    return text;
}

int CConcordanceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

int CConcordanceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CConcordanceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return CellText(index.row(), index.column());
        // The left context ends, and the right context begins, at the hit column, so a line reads
        // on across it.
        case Qt::TextAlignmentRole:
            if (index.column() == kLeft) return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == kHit) return int(Qt::AlignHCenter | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (index.column() == kHit) return QColor(0xC0, 0, 0);
            return {};
        case Qt::ToolTipRole:
            if (index.column() == kPlace) {
                const SearchNodeTag& page = PageOf(Line(index.row()));
                QStringList path;
                for (const std::u16string* name : {&page.category, &page.book, &page.volume}) {
                    if (!name->empty()) path << FromU16(*name);
                }
                return QStringLiteral("%1　%2頁").arg(path.join(QStringLiteral(" > "))).arg(int32_t(page.page));
            }
            return {};
        default:
            return {};
    }
}

QVariant CConcordanceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QString names[kColumnCount] = {QStringLiteral("書名・巻・頁"), QStringLiteral("前文脈"),
                                                QStringLiteral("該当語"), QStringLiteral("後文脈")};
    return section >= 0 && section < kColumnCount ? names[section] : QVariant();
}

// ---- View -----------------------------------------------------------------------------------

CConcordanceView::CConcordanceView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("concordance"));
    m_model = new CConcordanceModel(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("concordance-status"));
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("concordance-table"));
    // setModel creates the selection model, so it must come before the connect to selectionModel()
    // below; another setModel later would install a new one and lose that connection.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    // A view does not take ownership of its delegates, so the table is made the parent.
    m_table->setItemDelegateForColumn(CConcordanceModel::kLeft, new LeftElideDelegate(m_table));
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* copy = new QAction(QStringLiteral("コピー(&C)"), this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &CConcordanceView::CopySelection);
    auto* all = new QAction(QStringLiteral("すべて選択(&A)"), this);
    connect(all, &QAction::triggered, m_table, &QTableView::selectAll);
    // Adding the action to the widget itself, not just to the menu, makes the shortcut work while
    // the table inside it has the focus.
    addAction(copy);
    m_menu = new QMenu(this);
    m_menu->addAction(copy);
    m_menu->addAction(all);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this, copy](const QPoint& at) {
        copy->setEnabled(HasSelection());
        m_menu->popup(m_table->viewport()->mapToGlobal(at));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_status);
    layout->addWidget(m_table, 1);

    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &CConcordanceView::OnHeaderClick);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A click opens its line itself (below); this follows the keys.
                if (QApplication::mouseButtons() == Qt::NoButton) OnCurrentChanged(current);
            });
    // Clicking the row that is already current sends no currentRowChanged, so this signal also
    // lets a line be opened a second time.
    connect(m_table, &QTableView::clicked, this, &CConcordanceView::OnCurrentChanged);
    connect(m_model, &CConcordanceModel::linesChanged, this, &CConcordanceView::UpdateStatus);
    connect(m_model, &CConcordanceModel::sortProgress, this, [this](size_t read, size_t count) {
        m_status->setText(QStringLiteral("並べ替えのため用例を読んでいます… %L1 / %L2 頁").arg(read).arg(count));
    });
    connect(m_model, &CConcordanceModel::sorted, this, [this] {
        trace::Mark("kwic-sorted", QString::number(m_model->rowCount()));
        FitColumns();
    });
    UpdateStatus();
    if (trace::Enabled()) m_table->viewport()->installEventFilter(this);
}

// Catches the first paint after SetSource and clears the flag, so each new source is marked once.
// The filter runs before the viewport paints, hence the zero timer, which fires when control is
// back in the event loop.
bool CConcordanceView::eventFilter(QObject* watched, QEvent* event) {
    if (m_tracePaint && watched == m_table->viewport() && event->type() == QEvent::Paint) {
        m_tracePaint = false;
        // Marked once the paint is done: the lines are on the screen.
        QTimer::singleShot(0, this, [rows = m_model->rowCount()] { trace::Mark("kwic-painted", QString::number(rows)); });
    }
    return QWidget::eventFilter(watched, event);
}

void CConcordanceView::SetSource(const ResultSourceTag& source) {
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    m_model->SetSource(source);
    FitColumns();
    m_table->scrollToTop();
    trace::Mark("kwic-filled", QString::number(m_model->rowCount()));
    m_tracePaint = trace::Enabled();
}

// The place column is held between 80 and 260 pixels, so content 400 wide gets 260. The hit column
// is held between 2 and 12 ideographs: at 16 pixels each, between 32 and 192. The right context
// takes the rest as the stretched last section.
void CConcordanceView::FitColumns() {
    // Each context as wide as its characters, so that the hits stand in one column.
    const int ideograph = m_table->fontMetrics().horizontalAdvance(QChar(0x4E00));
    const int context = ideograph * int(kDefaultContextChars + 1) + 12;
    m_table->resizeColumnToContents(CConcordanceModel::kPlace);
    m_table->setColumnWidth(CConcordanceModel::kPlace,
                            std::clamp(m_table->columnWidth(CConcordanceModel::kPlace), 80, 260));
    m_table->setColumnWidth(CConcordanceModel::kLeft, context);
    m_table->resizeColumnToContents(CConcordanceModel::kHit);
    m_table->setColumnWidth(CConcordanceModel::kHit,
                            std::clamp(m_table->columnWidth(CConcordanceModel::kHit), ideograph * 2, ideograph * 12));
}

// Clicking the hit column, which has no order of its own, goes back to the result's order and
// hides the indicator. The direction is always ascending: a second click on the same column sorts
// the same way again.
void CConcordanceView::OnHeaderClick(int section) {
    ConcordanceOrder order = ConcordanceOrder::kResult;
    if (section == CConcordanceModel::kLeft) order = ConcordanceOrder::kLeft;
    if (section == CConcordanceModel::kRight) order = ConcordanceOrder::kRight;
    if (section == CConcordanceModel::kPlace) order = ConcordanceOrder::kPosition;
    m_table->horizontalHeader()->setSortIndicatorShown(order != ConcordanceOrder::kResult);
    m_table->horizontalHeader()->setSortIndicator(section, Qt::AscendingOrder);
    m_model->Sort(order);
}

void CConcordanceView::OnCurrentChanged(const QModelIndex& current) {
    if (!current.isValid() || current.row() >= m_model->rowCount()) return;
    const ConcordanceLine& line = m_model->Line(current.row());
    emit hitChosen(line.docIndex, line.anchor);
}

bool CConcordanceView::HasSelection() const {
    return m_table->selectionModel()->hasSelection();
}

// The selection lists rows in no promised order, so they are sorted by number: rows picked as 7,
// 2, 5 are copied as 2, 5, 7, as they stand in the table.
QString CConcordanceView::SelectedText() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return m_model->RowsText(rows);
}

bool CConcordanceView::CopySelection() {
    if (!HasSelection()) return false;
    QApplication::clipboard()->setText(SelectedText());
    return true;
}

// The order of the tests matters. An empty source also counts as complete, so it is tested first
// or it would read as 0 lines; a complete model can be sorting, so sorting is tested before
// completeness.
void CConcordanceView::UpdateStatus() {
    const int rows = m_model->rowCount();
    const ResultSourceTag& source = m_model->Source();
    if (source.IsEmpty()) {
        m_status->setText(QStringLiteral("検索すると、該当箇所がここに前後の文脈とともに並びます。"));
    } else if (m_model->IsSorting()) {
        m_status->setText(QStringLiteral("並べ替えのため用例を読んでいます…"));
    } else if (m_model->IsComplete()) {
        m_status->setText(QStringLiteral("用例 %L1 行").arg(rows));
    } else {
        m_status->setText(QStringLiteral("用例 %L1 行を表示中（全 %L2 箇所、続きは下へスクロールすると出ます）")
                              .arg(rows)
                              .arg(source.hits));
    }
}
