// The search off the GUI thread: rows reach the GUI thread, a search can be stopped, a
// new search cancels the running one, and the panel marks a stopped result as such.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "catalog/contentsmodel.h"
#include "panel/searchrunner.h"
#include "panelharness.h"
#include "platform/appconfig.h"
#include "search/index.h"

namespace {

// The path goes through UTF-16 because std::filesystem::path converts that to the platform's own
// encoding, so a folder name outside ASCII survives.
std::filesystem::path Folder() {
    return std::filesystem::path(GetAppConfig().dataDir.toStdU16String());
}

// Stores the address of the catalogue, not a copy, so the catalogue has to outlive the search. The
// tests pass m_catalog, which lives longer than their local runners.
SearchRequestTag Request(const CContentsModel& catalog, const QString& words) {
    SearchRequestTag request;
    request.keywords = words.toStdU16String();
    request.folder = Folder();
    request.storeMask = GetAppConfig().storeMask;
    request.catalog = &catalog;
    return request;
}

// What the index answers on this thread, as rows of the whole collection.
std::vector<SearchNodeTag> Expected(const CContentsModel& catalog, const QString& words) {
    // The same folder and store mask as Request() uses; otherwise the two answers would cover
    // different texts and could not be compared.
    CIndex index;
    index.SetStoreMask(GetAppConfig().storeMask);
    index.Open(Folder(), "Index", kIndexWhole);
    std::u16string query = words.toStdU16String();
    index.SearchAll(query, true);
    std::vector<SearchNodeTag> rows;
    BuildCollectionResults(*catalog.Root(), index.GetResultEntries(), index.GetResultCounts(), rows);
    return rows;
}

// Keeps one docIndex a row, in row order, so comparing two of these lists catches a missing,
// doubled or misplaced row. Hit counts and the other fields are not compared.
std::vector<uint32_t> Entries(const std::vector<SearchNodeTag>& rows) {
    std::vector<uint32_t> entries;
    for (const SearchNodeTag& r : rows) entries.push_back(r.docIndex);
    return entries;
}

}  // namespace

// The slots share only m_catalog, which initTestCase loads before the others run and which they
// pass on as const. Runners, spies and harnesses are local to a slot, so no search carries over
// into the next one.
class SearchRunnerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_catalog.Load(Folder() / "quvo.dir")); }

    void rowsArriveThenTheEnd() {
        CSearchRunner runner;
        QSignalSpy rows(&runner, &CSearchRunner::rowsArrived);
        QSignalSpy ends(&runner, &CSearchRunner::finished);
        // The id Start() returns comes back as the first argument of both signals, which is how a
        // receiver tells one search from another.
        const uint64_t id = runner.Start(Request(m_catalog, fixture::kManyQuery));
        QVERIFY(runner.IsRunning());
        // wait() answers only to a signal emitted after it is called, so this also relies on
        // finished coming through the event loop and not from inside Start().
        QVERIFY(ends.wait(10000));
        QVERIFY(!runner.IsRunning());
        QCOMPARE(ends.at(0).at(0).toULongLong(), id);
        QCOMPARE(ends.at(0).at(1).value<SearchEnd>(), SearchEnd::kComplete);
        std::vector<SearchNodeTag> got;
        for (const QList<QVariant>& args : rows) {
            const auto batch = args.at(1).value<std::shared_ptr<const SearchBatchTag>>();
            got.insert(got.end(), batch->rows.begin(), batch->rows.end());
        }
        // Two empty lists would compare equal, so an index that finds nothing must fail here
        // first.
        QVERIFY(!got.empty());
        QCOMPARE(Entries(got), Entries(Expected(m_catalog, fixture::kManyQuery)));
    }

    void cancelEndsAtOnceAndNothingFollows() {
        CSearchRunner runner;
        QSignalSpy rows(&runner, &CSearchRunner::rowsArrived);
        QSignalSpy ends(&runner, &CSearchRunner::finished);
        runner.Start(Request(m_catalog, fixture::kManyQuery));
        runner.Cancel();
        // No event loop has run since Start(), so this one signal must have been emitted inside
        // Cancel() itself.
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.at(0).at(1).value<SearchEnd>(), SearchEnd::kCancelled);
        QVERIFY(!runner.IsRunning());
        runner.Stop();  // the thread has let go; whatever it posted is stale
        // Posted calls are delivered only while the event loop turns. Without this wait the two
        // counts below would hold even if stale rows were still queued.
        QTest::qWait(50);
        QCOMPARE(rows.count(), 0);
        QCOMPARE(ends.count(), 1);
    }

    void newSearchCancelsTheRunningOne() {
        CSearchRunner runner;
        QSignalSpy rows(&runner, &CSearchRunner::rowsArrived);
        QSignalSpy ends(&runner, &CSearchRunner::finished);
        const uint64_t first = runner.Start(Request(m_catalog, fixture::kManyQuery));
        const uint64_t second = runner.Start(Request(m_catalog, fixture::kSingleQuery));
        QVERIFY(second != first);
        QVERIFY(ends.wait(10000));
        runner.Stop();
        QTest::qWait(50);
        // Only one end for two starts: unlike Cancel(), replacing a running search emits no
        // finished for the one replaced.
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.at(0).at(0).toULongLong(), second);
        for (const QList<QVariant>& args : rows) QCOMPARE(args.at(0).toULongLong(), second);
    }

    void panelMarksAStoppedSearch() {
        PanelHarness h;
        QVERIFY(h.Search(fixture::kSingleQuery));
        QVERIFY(h.Panel().IsResultComplete());
        // Kept as the yardstick for the last check: the same query must give this many rows again
        // after a stopped and a replaced search.
        const size_t complete = h.Panel().m_SearchResult.size();
        QVERIFY(complete > 0);
        QVERIFY(h.Text(IDC_SUMMARY).startsWith(QStringLiteral("全部で")));

        QSignalSpy finished(&h.Panel(), &CLeftForm::searchFinished);
        h.Panel().SetCurrentTab(CLeftForm::kTabSearch);
        h.Panel().OnSearch();
        QVERIFY(h.Panel().IsSearching());
        QVERIFY(h.Panel().findChild<QWidget*>(QStringLiteral("searchStop"))->isVisible());
        // keyClick delivers the key before it returns, so the checks below see the state Escape
        // leaves with no waiting.
        QTest::keyClick(h.Panel().findChild<QWidget*>(QStringLiteral("searchStop")), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!h.Panel().IsSearching());
        QVERIFY(!h.Panel().IsResultComplete());
        QVERIFY(h.Text(IDC_SUMMARY).startsWith(QStringLiteral("中止")));
        QVERIFY(!h.Panel().findChild<QWidget*>(QStringLiteral("searchStop"))->isVisible());

        // A new search while one runs: only the second is shown, complete.
        QVERIFY(h.TypeKeywords(fixture::kManyQuery));
        // Not waited for on purpose: the next OnSearch() has to find this one still running.
        h.Panel().OnSearch();
        QVERIFY(h.TypeKeywords(fixture::kSingleQuery));
        h.Panel().OnSearch();
        QTRY_VERIFY(!h.Panel().IsSearching());
        QVERIFY(h.Panel().IsResultComplete());
        // Rows left over from the kManyQuery search would change this size.
        QCOMPARE(h.Panel().m_SearchResult.size(), complete);
        QCOMPARE(h.Panel().LastSearch().keywords, fixture::kSingleQuery);
    }

private:
    CContentsModel m_catalog;
};

// The test object is built before RunPanelTest runs, so whatever depends on its setup belongs in
// initTestCase, not in a constructor.
int main(int argc, char** argv) {
    SearchRunnerTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "searchrunner_test.moc"
