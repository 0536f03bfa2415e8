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
#include "tests/library/librarytestdata.h"

namespace {

std::filesystem::path Folder() {
    return std::filesystem::path(GetAppConfig().dataDir.toStdU16String());
}

SearchRequestTag Request(const CContentsModel& catalog, const QString& words) {
    SearchRequestTag request;
    request.keywords = words.toStdU16String();
    request.folder = Folder();
    request.storeMask = GetAppConfig().storeMask;
    return request;
}

// What the index answers on this thread, as rows of the whole collection.
std::vector<SearchNodeTag> Expected(const CContentsModel& catalog, const QString& words) {
    CIndex index;
    index.SetStoreMask(GetAppConfig().storeMask);
    index.Open(Folder(), "Index", kIndexWhole);
    std::u16string query = words.toStdU16String();
    index.SearchAll(query, true);
    std::vector<SearchNodeTag> rows;
    BuildCollectionResults(*catalog.Root(), index.GetResultEntries(), index.GetResultCounts(), rows);
    return rows;
}

std::vector<uint32_t> Entries(const std::vector<SearchNodeTag>& rows) {
    std::vector<uint32_t> entries;
    for (const SearchNodeTag& r : rows) entries.push_back(r.docIndex);
    return entries;
}

}  // namespace

class SearchRunnerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_catalog.Load(Folder() / "quvo.dir")); }

    void rowsArriveThenTheEnd() {
        CSearchRunner runner;
        QSignalSpy rows(&runner, &CSearchRunner::rowsArrived);
        QSignalSpy ends(&runner, &CSearchRunner::finished);
        const uint64_t id = runner.Start(Request(m_catalog, fixture::kManyQuery));
        QVERIFY(runner.IsRunning());
        QVERIFY(ends.wait(10000));
        QVERIFY(!runner.IsRunning());
        QCOMPARE(ends.at(0).at(0).toULongLong(), id);
        QCOMPARE(ends.at(0).at(1).value<SearchEnd>(), SearchEnd::kComplete);
        std::vector<SearchNodeTag> got;
        for (const QList<QVariant>& args : rows) {
            const auto batch = args.at(1).value<std::shared_ptr<const SearchBatchTag>>();
            got.insert(got.end(), batch->rows.begin(), batch->rows.end());
        }
        QVERIFY(!got.empty());
        QCOMPARE(Entries(got), Entries(Expected(m_catalog, fixture::kManyQuery)));
    }

    void cancelEndsAtOnceAndNothingFollows() {
        CSearchRunner runner;
        QSignalSpy rows(&runner, &CSearchRunner::rowsArrived);
        QSignalSpy ends(&runner, &CSearchRunner::finished);
        runner.Start(Request(m_catalog, fixture::kManyQuery));
        runner.Cancel();
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.at(0).at(1).value<SearchEnd>(), SearchEnd::kCancelled);
        QVERIFY(!runner.IsRunning());
        runner.Stop();  // the thread has let go; whatever it posted is stale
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
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.at(0).at(0).toULongLong(), second);
        for (const QList<QVariant>& args : rows) QCOMPARE(args.at(0).toULongLong(), second);
    }

    // A library forced to split: a batch per part, in library order, the parts' rows
    // together the one-collection build's; stopped after the first part, what came stays.
    void libraryRowsComePartByPart() {
        const LibraryTestData& data = SharedLibraryData();
        auto request = [&](const std::filesystem::path& folder) {
            SearchRequestTag r;
            r.keywords = u"之";
            r.folder = folder;
            r.storeMask = GetAppConfig().storeMask;
            return r;
        };
        auto collect = [](QSignalSpy& rows, std::vector<std::shared_ptr<const SearchBatchTag>>& batches) {
            for (const QList<QVariant>& args : rows)
                batches.push_back(args.at(1).value<std::shared_ptr<const SearchBatchTag>>());
        };
        CSearchRunner runner;
        QSignalSpy rows(&runner, &CSearchRunner::rowsArrived);
        QSignalSpy ends(&runner, &CSearchRunner::finished);
        runner.Start(request(data.collection));
        QVERIFY(ends.wait(20000));
        std::vector<std::shared_ptr<const SearchBatchTag>> one;
        collect(rows, one);
        QCOMPARE(one.size(), size_t(1));
        rows.clear();
        ends.clear();

        runner.Start(request(data.library));
        QVERIFY(ends.wait(20000));
        QCOMPARE(ends.at(0).at(1).value<SearchEnd>(), SearchEnd::kComplete);
        std::vector<std::shared_ptr<const SearchBatchTag>> parts;
        collect(rows, parts);
        QVERIFY(parts.size() > 1);
        QCOMPARE(int(parts.size()), parts.front()->partsTotal);
        size_t pages = 0;
        uint64_t hits = 0;
        uint32_t lastPart = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            QCOMPARE(parts[i]->partsDone, int(i + 1));
            for (const SearchNodeTag& r : parts[i]->rows) {
                QVERIFY(r.part >= lastPart);
                lastPart = r.part;
            }
            pages += parts[i]->rows.size();
            hits += parts[i]->hits;
        }
        QVERIFY(lastPart > 0);
        QCOMPARE(pages, one.front()->rows.size());
        QCOMPARE(hits, one.front()->hits);

        // Stopped once the first part is in: its rows stay, nothing follows.
        rows.clear();
        ends.clear();
        runner.Start(request(data.library));
        QVERIFY(rows.wait(20000));
        runner.Cancel();
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.at(0).at(1).value<SearchEnd>(), SearchEnd::kCancelled);
        const int kept = int(rows.count());
        runner.Stop();
        QTest::qWait(50);
        QCOMPARE(int(rows.count()), kept);
        QVERIFY(kept >= 1 && kept <= int(parts.size()));
    }

    void panelMarksAStoppedSearch() {
        PanelHarness h;
        QVERIFY(h.Search(fixture::kSingleQuery));
        QVERIFY(h.Panel().IsResultComplete());
        const size_t complete = h.Panel().m_SearchResult.size();
        QVERIFY(complete > 0);
        QVERIFY(h.Text(IDC_SUMMARY).startsWith(QStringLiteral("全部で")));

        QSignalSpy finished(&h.Panel(), &CLeftForm::searchFinished);
        h.Panel().SetCurrentTab(CLeftForm::kTabSearch);
        h.Panel().OnSearch();
        QVERIFY(h.Panel().IsSearching());
        QVERIFY(h.Panel().findChild<QWidget*>(QStringLiteral("searchStop"))->isVisible());
        QTest::keyClick(h.Panel().findChild<QWidget*>(QStringLiteral("searchStop")), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!h.Panel().IsSearching());
        QVERIFY(!h.Panel().IsResultComplete());
        QVERIFY(h.Text(IDC_SUMMARY).startsWith(QStringLiteral("中止")));
        QVERIFY(!h.Panel().findChild<QWidget*>(QStringLiteral("searchStop"))->isVisible());

        // A new search while one runs: only the second is shown, complete.
        QVERIFY(h.TypeKeywords(fixture::kManyQuery));
        h.Panel().OnSearch();
        QVERIFY(h.TypeKeywords(fixture::kSingleQuery));
        h.Panel().OnSearch();
        QTRY_VERIFY(!h.Panel().IsSearching());
        QVERIFY(h.Panel().IsResultComplete());
        QCOMPARE(h.Panel().m_SearchResult.size(), complete);
        QCOMPARE(h.Panel().LastSearch().keywords, fixture::kSingleQuery);
    }

private:
    CContentsModel m_catalog;
};

int main(int argc, char** argv) {
    SearchRunnerTest test;
    return RunPanelTest(argc, argv, &test);
}

#include "searchrunner_test.moc"
