/*
 * Passes searches from the GUI thread to one worker thread and their results back. Start leaves
 * the request in m_pending and wakes Loop, which runs it; Deliver and End post back to the GUI
 * thread, where a report counts only if its number is still m_running. m_mutex guards the
 * hand-over, m_wanted tells the worker whether to go on, and m_running belongs to the GUI thread.
 * Start, Cancel and Stop are therefore to be called on the GUI thread.
 */
#include "panel/searchrunner.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "catalog/contentsmodel.h"
#include "search/index.h"

namespace {

// A target outside 0 to 2 searches the whole text: 2 gives kIndexDesc, 5 gives kIndexWhole.
int IndexKindOfTarget(int target) {
    static constexpr int kKinds[] = {kIndexWhole, kIndexContent, kIndexDesc};
    return kKinds[target >= 0 && target <= 2 ? target : 0];
}

}  // namespace

CSearchRunner::CSearchRunner(QObject* parent) : QObject(parent) {
    qRegisterMetaType<std::shared_ptr<const SearchBatchTag>>();
    qRegisterMetaType<SearchEnd>();
    qRegisterMetaType<OpenProblem>();
    // Started in the body, when all members exist: m_thread is declared before the mutex and the
    // flags that Loop uses.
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
    // A search inside the index is not interrupted, so this can wait until it returns.
    m_thread.join();
}

uint64_t CSearchRunner::Start(SearchRequestTag request) {
    const uint64_t id = m_nextId++;
    {
        std::lock_guard lock(m_mutex);
        // Replaces a request not yet taken. With search 1 running and 2 started, the reports of 1
        // no longer match m_running and are dropped, finished included.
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
    // Said at once: the thread's own report of it is dropped as stale.
    m_running = 0;
    emit finished(id, SearchEnd::kCancelled, OpenProblem());
}

void CSearchRunner::Stop() {
    Cancel();
    std::unique_lock lock(m_mutex);
    // Cancel only withdraws the search; the worker may still be inside Run, using the request's
    // catalog, until m_busy drops.
    m_idle.wait(lock, [this] { return !m_busy && !m_pending; });
    m_index.reset();  // the thread is idle: nothing reads it
    m_indexFolder.clear();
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
        if (Wanted(job.first)) Run(job.first, job.second);
    }
}

void CSearchRunner::Run(uint64_t id, const SearchRequestTag& request) {
    if (!m_index || m_indexFolder != request.folder || m_indexTarget != request.target) {
        m_index = std::make_unique<CIndex>();
        m_index->SetStoreMask(request.storeMask);
        m_index->Open(request.folder, "Index", IndexKindOfTarget(request.target));
        m_indexFolder = request.folder;
        m_indexTarget = request.target;
    }
    std::u16string keywords = request.keywords;
    if (request.any) {
        m_index->SearchAny(keywords, request.variants);
    } else {
        m_index->SearchAll(keywords, request.variants);
    }
    if (OpenProblem problem = m_index->SearchProblem()) {
        m_index.reset();  // opened afresh next time, in case the files were mended
        End(id, SearchEnd::kRefused, problem);
        return;
    }
    // The first check since the index search began: a withdrawn search stops here, before any rows
    // are built.
    if (!Wanted(id)) return;
    // Without a catalog or its root the batch goes out with no rows, and the search still ends as
    // complete.
    auto batch = std::make_shared<SearchBatchTag>();
    if (request.catalog && request.catalog->Root()) {
        // Record 0, and a record for which RangeNode gives no node, both mean the whole
        // collection.
        const ContentsNodeTag* range =
            request.rangeRecord == 0 ? nullptr : request.catalog->RangeNode(request.rangeRecord);
        batch->hits = range ? BuildSearchResults(*range, m_index->GetResultEntries(), m_index->GetResultCounts(),
                                                 batch->rows)
                            : BuildCollectionResults(*request.catalog->Root(), m_index->GetResultEntries(),
                                                     m_index->GetResultCounts(), batch->rows);
    }
    batch->partsDone = 1;
    Deliver(id, std::move(batch));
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
    // Posted after the rows and from the same thread, so Qt delivers the end after them.
    QMetaObject::invokeMethod(
        this,
        [this, id, end, problem = std::move(problem)] {
            if (m_running != id) return;
            m_running = 0;
            emit finished(id, end, problem);
        },
        Qt::QueuedConnection);
}
