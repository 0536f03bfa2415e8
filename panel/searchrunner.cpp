#include "panel/searchrunner.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "catalog/contentsmodel.h"
#include "library/library.h"
#include "library/librarysearch.h"
#include "library/librarytree.h"
#include "search/index.h"

// Labels each part's pages with the part's catalog as they come, on the core's threads,
// and posts them to the GUI thread.
class CSearchRunner::Sink : public LibrarySearchSink {
public:
    Sink(CSearchRunner& runner, uint64_t id, const SearchRequestTag& request, const LibraryNode* range, int parts)
        : m_runner(runner), m_id(id), m_request(request), m_range(range), m_parts(parts) {}

    void OnPart(uint32_t part, std::span<const LibraryRow> rows) override {
        ++m_done;
        if (!m_runner.Wanted(m_id)) return;
        auto batch = std::make_shared<SearchBatchTag>();
        batch->partsDone = m_done;
        batch->partsTotal = m_parts;
        const CContentsModel* catalog = rows.empty() ? nullptr : m_runner.m_library->Catalog(part);
        if (catalog && catalog->Root()) {
            std::vector<uint32_t> entries, hits;
            entries.reserve(rows.size());
            hits.reserve(rows.size());
            for (const LibraryRow& row : rows) {
                entries.push_back(row.entry);
                hits.push_back(row.hits);
            }
            // Labelled as a search of the range in that part's catalog labels them.
            const ContentsNodeTag* node = nullptr;
            if (m_request.rangeRecord != 0 && !m_runner.m_library->IsLibrary()) {
                node = catalog->RangeNode(m_request.rangeRecord);
            } else if (const LibrarySpan* span = m_range ? m_range->SpanOf(part) : nullptr) {
                node = span->node;
            }
            batch->hits = node ? BuildSearchResults(*node, entries, hits, batch->rows)
                               : BuildCollectionResults(*catalog->Root(), entries, hits, batch->rows);
            for (SearchNodeTag& r : batch->rows) r.part = part;
        }
        m_runner.Deliver(m_id, std::move(batch));
    }

    void OnEnd(const LibrarySearchStatus& status) override {
        m_status = status;
        {
            std::lock_guard lock(m_runner.m_mutex);
            m_runner.m_searchEnded = true;
        }
        m_runner.m_wake.notify_all();
    }

    const LibrarySearchStatus& Status() const { return m_status; }

private:
    CSearchRunner& m_runner;
    uint64_t m_id;
    const SearchRequestTag& m_request;
    const LibraryNode* m_range;
    int m_parts;
    int m_done = 0;
    LibrarySearchStatus m_status;
};

CSearchRunner::CSearchRunner(QObject* parent) : QObject(parent) {
    qRegisterMetaType<std::shared_ptr<const SearchBatchTag>>();
    qRegisterMetaType<SearchEnd>();
    qRegisterMetaType<OpenProblem>();
    m_thread = std::thread([this] { Loop(); });
}

CSearchRunner::~CSearchRunner() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
        m_wanted = 0;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CSearchRunner::Prepare(const std::filesystem::path& folder, uint8_t storeMask) {
    SearchRequestTag request;
    request.folder = folder;
    request.storeMask = storeMask;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending) return;  // a search is on its way: it opens what it needs
        m_pending.emplace(0, std::move(request));
    }
    m_wake.notify_all();
}

uint64_t CSearchRunner::Start(SearchRequestTag request) {
    const uint64_t id = m_nextId++;
    {
        std::lock_guard lock(m_mutex);
        m_pending.emplace(id, std::move(request));
        m_wanted = id;  // the one running, if any, sees it is no longer wanted
    }
    m_running = id;
    m_wake.notify_all();
    return id;
}

void CSearchRunner::Cancel() {
    if (!m_running) return;
    const uint64_t id = m_running;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending && m_pending->first == id) m_pending.reset();
        m_wanted = 0;
    }
    m_wake.notify_all();
    // Said at once: the thread's own report of it is dropped as stale.
    m_running = 0;
    emit finished(id, SearchEnd::kCancelled, OpenProblem());
}

void CSearchRunner::Stop() {
    Cancel();
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_busy && !m_pending; });
    // The thread is idle: nothing uses these.
    m_search.reset();
    m_tree.reset();
    m_library.reset();
    m_libraryFolder.clear();
    lock.unlock();
    // What it posted before it stopped is stale: its rows go now, not when the loop runs.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void CSearchRunner::Loop() {
    for (;;) {
        std::pair<uint64_t, SearchRequestTag> job;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_quit || m_pending; });
            if (m_quit) return;
            job = std::move(*m_pending);
            m_pending.reset();
            m_busy = true;
        }
        if (job.first == 0) {
            Open(job.second);
        } else if (Wanted(job.first)) {
            Run(job.first, job.second);
        }
    }
}

bool CSearchRunner::OpenLibrary(const SearchRequestTag& request) {
    if (m_library && m_libraryFolder == request.folder && m_library->Mask() == request.storeMask) return true;
    m_search.reset();
    m_tree.reset();
    m_library = std::make_unique<CLibrary>();
    std::string error;
    if (!m_library->Open(request.folder, request.storeMask, error)) {
        m_library.reset();
        return false;
    }
    m_libraryFolder = request.folder;
    m_search = std::make_unique<CLibrarySearch>(*m_library);
    return true;
}

void CSearchRunner::Open(const SearchRequestTag& request) {
    if (!OpenLibrary(request)) return;
    for (size_t part = 0; part < m_library->PartCount(); ++part) {
        m_library->Catalog(part);
        m_library->Index(part, kIndexWhole);
    }
}

void CSearchRunner::Run(uint64_t id, const SearchRequestTag& request) {
    if (!OpenLibrary(request)) {
        OpenProblem missing;
        missing.kind = OpenProblem::kMissing;
        missing.file = request.folder;
        End(id, SearchEnd::kRefused, missing);
        return;
    }
    const LibraryNode* range = nullptr;
    if (m_library->IsLibrary() && request.rangeNode != 0) {
        if (!m_tree) {
            m_tree = std::make_unique<CLibraryTree>();
            m_tree->Build(*m_library);
        }
        range = m_tree->Node(request.rangeNode);
    }
    int parts = int(m_library->PartCount());
    if (range) {
        parts = 0;
        for (const LibrarySpan& span : range->spans) parts += span.count > 0 ? 1 : 0;
    }
    LibraryQuery query;
    query.keywords = request.keywords;
    query.any = request.any;
    query.useVariants = request.variants;
    query.target = request.target;
    Sink sink(*this, id, request, range, parts);
    {
        std::lock_guard lock(m_mutex);
        m_searchEnded = false;
    }
    m_search->Start(query, range, sink);
    // The core's search is cancelled from this thread, which also waits for it.
    {
        std::unique_lock lock(m_mutex);
        bool cancelled = false;
        while (!m_searchEnded) {
            m_wake.wait(lock);
            if (!cancelled && !Wanted(id)) {
                cancelled = true;
                lock.unlock();
                m_search->Cancel();
                lock.lock();
            }
        }
    }
    m_search->Wait();
    if (!Wanted(id)) return;  // cancelled: the GUI thread said the end itself
    const LibrarySearchStatus& status = sink.Status();
    if (status.kind == LibrarySearchStatus::kDone && !status.failedParts.empty() &&
        status.failedParts.size() == status.partsSearched) {
        const OpenProblem problem = m_library->PartOpenProblem(status.failedParts.front());
        m_search.reset();
        m_tree.reset();
        m_library.reset();  // opened afresh next time, in case the files were mended
        End(id, SearchEnd::kRefused, problem);
        return;
    }
    End(id, SearchEnd::kComplete, OpenProblem());
}

void CSearchRunner::Deliver(uint64_t id, std::shared_ptr<const SearchBatchTag> batch) {
    QMetaObject::invokeMethod(
        this,
        [this, id, batch = std::move(batch)] {
            if (m_running == id) emit rowsArrived(id, batch);
        },
        Qt::QueuedConnection);
}

void CSearchRunner::End(uint64_t id, SearchEnd end, OpenProblem problem) {
    QMetaObject::invokeMethod(
        this,
        [this, id, end, problem = std::move(problem)] {
            if (m_running != id) return;
            m_running = 0;
            emit finished(id, end, problem);
        },
        Qt::QueuedConnection);
}
