/*
 * Keeps a concordance and a distribution chart in step with the panel's result, and lets the user
 * export it or copy from it. A finished search or a new sort order queues Refresh, which freezes
 * the result once and hands the same copy to both views. Choices made in the views go back to the
 * panel as a page to show or a range to set. An export freezes its own copy, so its worker does
 * not depend on later searches.
 */
#include "panel/resultviews.h"

#include <QHeaderView>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include "panel/concordanceview.h"
#include "panel/distributionchart.h"
#include "panel/leftform.h"
#include "panel/resultexportjob.h"
#include "platform/messagebox.h"
#include "platform/trace.h"

CResultViews::CResultViews(CLeftForm* panel, QWidget* parent) : QTabWidget(parent), m_panel(panel) {
    setObjectName(QStringLiteral("result-views"));
    setDocumentMode(true);
    m_concordance = new CConcordanceView(this);
    m_distribution = new CDistributionChart(this);
    // Added in the order of kTabConcordance and kTabDistribution: TraceLayout uses those values as
    // tab indexes.
    addTab(m_concordance, QStringLiteral("用例"));
    addTab(m_distribution, QStringLiteral("分布"));
    // After the list has been painted: the list comes first, as fast as without the views.
    connect(panel, &CLeftForm::searchFinished, this, &CResultViews::Refresh, Qt::QueuedConnection);
    connect(panel, &CLeftForm::resultsReordered, this, &CResultViews::Refresh, Qt::QueuedConnection);
    connect(m_concordance, &CConcordanceView::hitChosen, panel,
            [panel](quint32 entry, int anchor) { panel->ShowResultHit(entry, anchor); });
    connect(m_distribution, &CDistributionChart::rangeChosen, panel,
            [panel](quint32 record) { panel->UseAsRange(record); });
    // The range is read at each call, so the chart gets it as it is then.
    m_distribution->SetRangeReader([panel] { return uint32_t(panel->m_RangeItem); });
    if (trace::Enabled()) {
        connect(this, &QTabWidget::currentChanged, this, &CResultViews::TraceLayout, Qt::QueuedConnection);
        connect(&m_concordance->Model(), &CConcordanceModel::sorted, this, &CResultViews::TraceLayout,
                Qt::QueuedConnection);
    }
}

bool CResultViews::HasResult() const {
    return !m_panel->m_SearchResult.empty();
}

// Runs from the event loop, so it reads the result as it stands by then, not as it stood when the
// signal was sent.
void CResultViews::Refresh() {
    const ResultSourceTag source = ResultSourceOf(*m_panel);
    // The chart first: it takes a millisecond, the concordance's first lines a little more.
    m_distribution->SetSource(&m_panel->Catalog(), source);
    m_concordance->SetSource(source);
    if (trace::Enabled()) QTimer::singleShot(300, this, &CResultViews::TraceLayout);
}

void CResultViews::TraceLayout() {
    auto mark = [](const char* name, QWidget* widget, QRect rect) {
        if (!rect.isEmpty()) trace::MarkLayout(name, widget, rect);
    };
    // Found by object name, the number of IDC_RESULT_LIST as text; without the list this mark is
    // left out.
    if (auto* list = m_panel->findChild<QTreeWidget*>(QString::number(IDC_RESULT_LIST))) {
        QHeaderView* header = list->header();
        mark("hits-header", header->viewport(),
             QRect(header->sectionViewportPosition(4), 0, header->sectionSize(4), header->height()));
    }
    mark("tab-kwic", tabBar(), tabBar()->tabRect(kTabConcordance));
    mark("tab-chart", tabBar(), tabBar()->tabRect(kTabDistribution));
    QTableView* table = m_concordance->Table();
    QHeaderView* header = table->horizontalHeader();
    mark("kwic-left-header", header->viewport(),
         QRect(header->sectionViewportPosition(CConcordanceModel::kLeft), 0,
               header->sectionSize(CConcordanceModel::kLeft), header->height()));
    if (table->model()->rowCount() > 0) mark("kwic-row0", table->viewport(), table->visualRect(table->model()->index(0, CConcordanceModel::kHit)));
    if (!m_distribution->ShownBars().empty()) mark("bar0", m_distribution->Bars(), m_distribution->BarRect(0));
}

void CResultViews::ExportResults() {
    if (!HasResult()) return;
    QString name = QString::fromStdU16String(m_panel->m_keyWords).simplified();
    // simplified() has trimmed the ends and joined runs of blanks, so "  a/b   c " is now "a/b c";
    // here it becomes "a/b_c", and the loop below makes it "ab_c".
    name.replace(QChar(0x3000), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    // Windows forbids these characters in file names; a name with nothing left falls back to 検索結果
    // below.
    for (QChar bad : QStringLiteral("\\/:*?\"<>|")) name.remove(bad);
    ExportChoiceTag choice;
    if (!CResultExportJob::AskForFile(window(), name.isEmpty() ? QStringLiteral("検索結果") : name, choice)) return;
    CResultExportJob* job = CResultExportJob::Start(ResultSourceOf(*m_panel), choice, window());
    connect(job, &CResultExportJob::finished, this, [this](ExportStatus status, const QString& message) {
        emit statusMessage(message);
        // Every outcome goes out as a status message; a failed write also gets a box.
        if (status == ExportStatus::kWriteFailed) ShowMessageBox(window(), message);
    });
}

// Works on the concordance whichever tab is in front.
bool CResultViews::CopySelection() {
    return m_concordance->CopySelection();
}

bool CResultViews::CanCopy() const {
    return m_concordance->HasSelection();
}
