// The result list's hits column and sort orders, the concordance, the distribution
// and the export, in the real frame on the fixture collection, offscreen.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHeaderView>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

#include "catalog/concordance.h"
#include "catalog/hitdistribution.h"
#include "catalog/resultexport.h"
#include "catalog/resultorder.h"
#include "panel/concordanceview.h"
#include "panel/distributionchart.h"
#include "panel/resultexportjob.h"
#include "panel/resultviews.h"
#include "panel/sortlistctrl.h"
#include "panelharness.h"
#include "store/filelist.h"

namespace {

constexpr int kHits = 4;  // the hits column

void ShowSearchTab(PanelHarness& h) {
    h.Control<QTabWidget>(IDC_TAB)->setCurrentIndex(CLeftForm::kTabSearch);
}

void ClickHeader(QTreeWidget& list, int column) {
    QHeaderView* header = list.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

void ClickHeader(QTableView& table, int column) {
    QHeaderView* header = table.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

std::vector<uint32_t> Entries(const std::vector<SearchNodeTag>& results) {
    std::vector<uint32_t> entries;
    for (const SearchNodeTag& r : results) entries.push_back(r.docIndex);
    return entries;
}

// Every concordance line of the panel's result, in its order, as the core makes them.
std::vector<ConcordanceLine> AllLines(PanelHarness& h) {
    CConcordance concordance(h.Panel().Index().FileList(), h.Panel().MarkedKeywords(), h.Panel().LastSearch().target,
                             Entries(h.Panel().m_SearchResult));
    std::vector<ConcordanceLine> lines;
    concordance.FillAll(lines);
    return lines;
}

bool SameLine(const ConcordanceLine& a, const ConcordanceLine& b) {
    return a.docIndex == b.docIndex && a.position == b.position && a.anchor == b.anchor && a.left == b.left &&
           a.hit == b.hit && a.right == b.right;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ResultViewsTest : public QObject {
    Q_OBJECT
private slots:
    void hitsColumnAndHeaderSorts();
    void concordanceFillsSortsOpensAndCopies();
    void distributionBarsSetTheRange();
    void exportWritesTheWholeResult_data();
    void exportWritesTheWholeResult();
    void exportIntoAMissingFolderSaysSo();
};

void ResultViewsTest::hitsColumnAndHeaderSorts() {
    {
        PanelHarness h;
        ShowSearchTab(h);
        QVERIFY(h.Search(fixture::kManyQuery));
        CSortListCtrl& list = h.List();
        QCOMPARE(list.headerItem()->text(kHits), QStringLiteral("該当数"));
        QVERIFY(!list.header()->isSortIndicatorShown());  // the search's own order at first
        const std::vector<SearchNodeTag> byPage = h.Panel().m_SearchResult;
        QVERIFY(byPage.size() > 200);  // three result pages of 100
        for (int r = 0; r < list.topLevelItemCount(); ++r)
            QCOMPARE(list.RowText(r, kHits), QString::number(byPage[size_t(r)].hits));

        // A row on the second result page is chosen; every sort keeps it chosen, shows
        // the result page it moved to and shows no page of its own.
        h.Panel().OnNextResultPage();
        h.SelectRow(7);
        const uint32_t chosen = list.RowData(7);
        QVERIFY(h.WaitForLocation(LocalUrl(h.Panel().m_TempResultFile1, "0000")));
        QSignalSpy shown(&h.Panel(), &CLeftForm::pageShown);
        auto keepsChoice = [&] {
            const int row = list.FirstSelectedRow();
            QVERIFY(row >= 0);
            QCOMPARE(list.RowData(row), chosen);
            const size_t at = size_t(h.Panel().m_CurResultPage - 1) * CLeftForm::kRowsPerResultPage + size_t(row);
            QCOMPARE(h.Panel().m_SearchResult[at].docIndex, chosen);
            QCOMPARE(shown.count(), 0);
        };
        struct Case {
            int column;
            ResultSortKey key;
            bool descending;
        };
        // The first click on 該当数 puts most hits first; the same header again reverses;
        // 類別, 書名 and 巻 all mean the collection's order.
        const Case cases[] = {{kHits, ResultSortKey::kHits, true},           {kHits, ResultSortKey::kHits, false},
                              {1, ResultSortKey::kDocument, false},         {0, ResultSortKey::kDocument, true},
                              {CSortListCtrl::kPageColumn, ResultSortKey::kPage, false},
                              {CSortListCtrl::kPageColumn, ResultSortKey::kPage, true},
                              {kHits, ResultSortKey::kHits, true}};
        for (const Case& c : cases) {
            ClickHeader(list, c.column);
            std::vector<SearchNodeTag> expected = byPage;
            SortSearchResults(expected, {c.key, c.descending});
            QCOMPARE(Entries(h.Panel().m_SearchResult), Entries(expected));
            QVERIFY(list.header()->isSortIndicatorShown());
            QCOMPARE(list.header()->sortIndicatorSection(), c.column);
            QCOMPARE(list.header()->sortIndicatorOrder(), c.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            keepsChoice();
        }
        // Most hits first: the first row holds the most.
        uint32_t most = 0;
        for (const SearchNodeTag& r : byPage) most = std::max(most, r.hits);
        h.Panel().OnPrevResultPage();
        QCOMPARE(list.RowText(0, kHits), QString::number(most));

        // The next search comes in the chosen order.
        QVERIFY(h.Search(fixture::kSingleQuery));
        std::vector<SearchNodeTag> single = h.Panel().m_SearchResult;
        QVERIFY(std::is_sorted(single.begin(), single.end(),
                               [](const SearchNodeTag& a, const SearchNodeTag& b) { return a.hits > b.hits; }));
    }
    // And after a restart.
    QCOMPARE(QSettings().value(QStringLiteral("Results/order")).toString(), QStringLiteral("4 1"));
    PanelHarness again;
    ShowSearchTab(again);
    QVERIFY(again.List().header()->isSortIndicatorShown());
    QVERIFY(again.Search(fixture::kManyQuery));
    std::vector<SearchNodeTag> expected = again.Panel().m_SearchResult;
    SortSearchResults(expected, {ResultSortKey::kHits, true});
    QCOMPARE(Entries(again.Panel().m_SearchResult), Entries(expected));
    QSettings().remove(QStringLiteral("Results/order"));
}

void ResultViewsTest::concordanceFillsSortsOpensAndCopies() {
    PanelHarness h;
    ShowSearchTab(h);
    CResultViews& views = *h.Frame().m_pResultViews;
    CConcordanceView& view = views.Concordance();
    CConcordanceModel& model = view.Model();
    // Small batches, so that the fixture's result takes several.
    model.SetBatchSizes(50, 40);
    QVERIFY(h.Search(fixture::kManyQuery));
    QVERIFY(h.Frame().m_pResultDock->isVisible());  // the first search brings the views up
    const std::vector<ConcordanceLine> all = AllLines(h);
    QVERIFY(all.size() > 200);
    uint64_t hits = 0;
    for (const SearchNodeTag& r : h.Panel().m_SearchResult) hits += r.hits;
    QCOMPARE(uint64_t(all.size()), hits);  // one line per hit the index counted

    // First the first batch, then a batch each time the view asks, the lines the core makes.
    // The views follow the search once the list is painted.
    QTRY_COMPARE(model.rowCount(), 50);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 90);
    for (int r = 0; r < model.rowCount(); ++r) QVERIFY(SameLine(model.Line(r), all[size_t(r)]));
    // Scrolling to the end asks for the rest.
    view.Table()->resize(800, 300);
    for (int i = 0; i < 200 && model.canFetchMore({}); ++i) {
        view.Table()->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(size_t(model.rowCount()), all.size());

    // Sorting by either context reads and sorts every line; the window goes on meanwhile.
    struct Case {
        int column;
        ConcordanceOrder order;
    };
    for (const Case c : {Case{CConcordanceModel::kLeft, ConcordanceOrder::kLeft},
                         Case{CConcordanceModel::kRight, ConcordanceOrder::kRight},
                         Case{CConcordanceModel::kPlace, ConcordanceOrder::kPosition}}) {
        // Start over so that the sort has lines still to make.
        h.Panel().SortResults(h.Panel().m_ResultOrder, h.Panel().m_SortColumn);
        QTRY_VERIFY(model.canFetchMore({}));
        QSignalSpy sorted(&model, &CConcordanceModel::sorted);
        ClickHeader(*view.Table(), c.column);
        QVERIFY(sorted.wait(20000));
        std::vector<ConcordanceLine> expected = all;
        SortConcordance(expected, c.order);
        QCOMPARE(size_t(model.rowCount()), expected.size());
        for (size_t r = 0; r < expected.size(); ++r) QVERIFY(SameLine(model.Line(int(r)), expected[r]));
        QCOMPARE(model.Order(), c.order);
        QVERIFY(!model.canFetchMore({}));
    }

    // A click on a line opens its page at that hit.
    QTableView& table = *view.Table();
    int row = -1;
    for (int r = 0; r < model.rowCount() && row < 0; ++r) {
        if (model.Line(r).anchor > 0) row = r;
    }
    QVERIFY(row >= 0);
    table.scrollTo(model.index(row, 0));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(model.index(row, CConcordanceModel::kHit)).center());
    const ConcordanceLine line = model.Line(row);
    const QString file = h.Panel().m_CurResultFile;
    QVERIFY(h.WaitForLocation(LocalUrl(file, QStringLiteral("%1").arg(line.anchor, 4, 10, QLatin1Char('0')))));
    const ShownPageTag shown = h.Panel().ShownPage();
    QVERIFY(shown.isResult);
    QCOMPARE(shown.entry, line.docIndex);
    QCOMPARE(shown.hit, line.anchor);
    // The hit commands go on from that hit.
    QCOMPARE(h.Frame().CanPrevHit(), line.anchor > 0);
    // The result list follows to the page's row, turning to its hundred, and shows no
    // page of its own (the view stays at the line's hit).
    const int listRow = h.List().FirstSelectedRow();
    QVERIFY(listRow >= 0);
    QCOMPARE(h.List().RowData(listRow), line.docIndex);
    QCOMPARE(h.Panel().m_CurHit, line.anchor);
    QCOMPARE(h.Panel().m_CurResultFile, file);

    // Copy: the chosen lines as text, columns by TAB, in the view's order.
    table.clearSelection();
    table.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto text = [&](int r) {
        const ConcordanceLine& l = model.Line(r);
        const SearchNodeTag& page = model.PageOf(l);
        QStringList place;
        for (const std::u16string* name : {&page.book, &page.volume}) {
            if (!name->empty()) place << QString::fromStdU16String(*name);
        }
        place << QString::number(page.page);
        return place.join(' ') + '\t' + (l.leftCut ? "…" : "") + QString::fromStdString(l.left) + '\t' +
               QString::fromStdString(l.hit) + '\t' + QString::fromStdString(l.right) + (l.rightCut ? "…" : "") +
               '\n';
    };
    const QString expected = text(0) + text(2);
    QCOMPARE(view.SelectedText(), expected);
    QVERIFY(expected.contains(QString::fromStdString(model.Line(0).hit)));
    QApplication::clipboard()->clear();
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    // The frame's copy command copies the lines too while the views have the focus.
    QApplication::clipboard()->clear();
    QVERIFY(h.Frame().Commands().Execute(ID_EDIT_COPY));
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void ResultViewsTest::distributionBarsSetTheRange() {
    PanelHarness h;
    ShowSearchTab(h);
    CResultViews& views = *h.Frame().m_pResultViews;
    views.setCurrentIndex(CResultViews::kTabDistribution);
    QVERIFY(h.Search(fixture::kSingleQuery));  // 兮: 詩經 and 四書
    CDistributionChart& chart = views.Distribution();
    const CContentsModel& catalog = h.Panel().Catalog();
    QTRY_COMPARE(chart.Branch(), catalog.Root());
    const HitDistribution expected = DistributeHits(*catalog.Root(), h.Panel().m_SearchResult);
    QCOMPARE(chart.Distribution().bars.size(), expected.bars.size());
    // A bar for each category with hits, in catalog order.
    QStringList names;
    for (size_t i : chart.ShownBars()) names << QString::fromStdU16String(chart.Distribution().bars[i].name);
    QStringList withHits;
    for (const DistributionBar& bar : expected.bars) {
        if (bar.hits > 0) withHits << QString::fromStdU16String(bar.name);
    }
    QCOMPARE(names, withHits);
    QVERIFY(names.contains(QStringLiteral("詩經")));

    // A click on 四書's bar: 四書 is the range and its books are the bars.
    const int shown = int(names.indexOf(fixture::kManyRange));
    QVERIFY(shown >= 0);
    const uint32_t record = h.Record(fixture::kManyRange);
    chart.Bars()->resize(600, chart.Bars()->height());
    QTest::mouseClick(chart.Bars(), Qt::LeftButton, {}, chart.BarRect(shown).center());
    QCOMPARE(h.Panel().m_RangeItem, uint16_t(record));
    QCOMPARE(h.Text(IDC_RANGE_LABEL), fixture::kManyRange);
    QCOMPARE(chart.Branch(), catalog.NodeForRecord(record));
    const HitDistribution books = DistributeHits(*catalog.NodeForRecord(record), h.Panel().m_SearchResult);
    uint64_t bookHits = 0;
    for (size_t i : chart.ShownBars()) bookHits += chart.Distribution().bars[i].hits;
    uint64_t expectedHits = 0;
    for (const DistributionBar& bar : books.bars) expectedHits += bar.hits;
    QCOMPARE(bookHits, expectedHits);
    QCOMPARE(bookHits, expected.bars[size_t(std::find_if(expected.bars.begin(), expected.bars.end(),
                                                         [&](const DistributionBar& b) { return b.record == record; }) -
                                            expected.bars.begin())]
                           .hits);
    // ↑ 上へ: one level up, and the range back to what it was before the bar was chosen.
    chart.ShowParent();
    QCOMPARE(chart.Branch(), catalog.Root());
    QCOMPARE(h.Panel().m_RangeItem, CLeftForm::kWholeCollection);
    QVERIFY(h.Text(IDC_RANGE_LABEL).endsWith(QStringLiteral("（全体）")));
    QTest::mouseClick(chart.Bars(), Qt::LeftButton, {}, chart.BarRect(shown).center());
    QCOMPARE(h.Panel().m_RangeItem, uint16_t(record));
    // Searching again searches that branch.
    QVERIFY(h.ClickSearch());
    for (const SearchNodeTag& r : h.Panel().m_SearchResult)
        QCOMPARE(QString::fromStdU16String(r.category), fixture::kManyRange);
    chart.ShowParent();
    QCOMPARE(chart.Branch(), catalog.Root());
}

void ResultViewsTest::exportWritesTheWholeResult_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("withLines");
    QTest::newRow("csv") << int(ExportFormat::kCsv) << false;
    QTest::newRow("csv-lines") << int(ExportFormat::kCsv) << true;
    QTest::newRow("tsv-lines") << int(ExportFormat::kTsv) << true;
}

void ResultViewsTest::exportWritesTheWholeResult() {
    QFETCH(int, format);
    QFETCH(bool, withLines);
    PanelHarness h;
    ShowSearchTab(h);
    QVERIFY(h.Search(fixture::kManyQuery));
    // Sorted by hits: the file follows the list's order, every page, not only the 100 shown.
    h.Panel().OnResultHeaderClick(kHits);
    QTemporaryDir dir;
    ExportChoiceTag choice{dir.filePath(QStringLiteral("之.out")), ExportFormat(format), withLines};
    CResultExportJob* job = CResultExportJob::Start(ResultSourceOf(h.Panel()), choice, &h.Frame());
    QSignalSpy finished(job, &CResultExportJob::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).value<ExportStatus>(), ExportStatus::kDone);

    // The bytes the core writes for the same result.
    std::string bytes;
    CFileList store;
    store.SetMask(0x5A);
    QVERIFY(store.Open(QUVO_FIXTURE_DIR, "Index"));
    CConcordance concordance(store, h.Panel().MarkedKeywords(), 0, Entries(h.Panel().m_SearchResult));
    QCOMPARE(ExportResults(h.Panel().m_SearchResult, {ExportFormat(format), withLines ? &concordance : nullptr},
                           [&](std::string_view b) {
                               bytes += b;
                               return true;
                           }),
             ExportStatus::kDone);
    const QByteArray written = FileBytes(choice.path);
    QVERIFY(written.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(written, QByteArray::fromStdString(bytes));
    QVERIFY(finished.first().at(1).toString().contains(choice.path));

    // A spreadsheet-compatible reader reads it back: every page's row, the hits added up.
    const char* script = R"PY(
import csv, sys
path, delimiter = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f, delimiter="\t" if delimiter == "tsv" else ","))
head, body = rows[0], rows[1:]
assert head[:5] == ["類別", "書名", "巻", "頁", "該当数"], head
pages = {}
for row in body:
    pages[(row[0], row[1], row[2], row[3])] = int(row[4])
print(len(body), len(pages), sum(pages.values()), body[0][4])
)PY";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), choice.path,
                                             format == int(ExportFormat::kTsv) ? "tsv" : "csv"});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
    QCOMPARE(out.size(), 4);
    uint64_t hits = 0;
    for (const SearchNodeTag& r : h.Panel().m_SearchResult) hits += r.hits;
    QCOMPARE(out[1].toULongLong(), uint64_t(h.Panel().m_SearchResult.size()));
    QCOMPARE(out[2].toULongLong(), hits);
    QCOMPARE(out[0].toULongLong(), withLines ? hits : uint64_t(h.Panel().m_SearchResult.size()));
    QCOMPARE(out[3].trimmed(), QString::number(h.Panel().m_SearchResult.front().hits));  // most hits first
}

void ResultViewsTest::exportIntoAMissingFolderSaysSo() {
    PanelHarness h;
    ShowSearchTab(h);
    QVERIFY(h.Search(fixture::kSingleQuery));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no-such-folder/out.csv"));
    CResultExportJob* job = CResultExportJob::Start(ResultSourceOf(h.Panel()), {path, ExportFormat::kCsv, false});
    QSignalSpy finished(job, &CResultExportJob::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).value<ExportStatus>(), ExportStatus::kWriteFailed);
    QVERIFY(finished.first().at(1).toString().contains(QDir::toNativeSeparators(path)));
    QVERIFY(!QFile::exists(path));
}

int main(int argc, char** argv) {
    ResultViewsTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "resultviews_test.moc"
