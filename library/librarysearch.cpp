/*
 * Start lists the parts to search and starts workers. Each worker claims the next place in that
 * list, runs SearchPart on it without holding the run's mutex, then stores the outcome and calls
 * Deliver under the mutex. Deliver sends finished places to the sink in list order, whichever
 * worker finished them, and the last worker to leave reports the end. The workers share one Run,
 * which Wait frees only after joining them.
 */
#include "library/librarysearch.h"

#include <algorithm>
#include <optional>

#include "library/library.h"
#include "library/librarytree.h"

namespace {

// The panel's target (0 whole, 1 main text, 2 annotations) to the index that serves it.
int KindOfTarget(int target) {
    // A value other than 1 or 2 falls to the whole-text index.
    return target == 1 ? kIndexContent : target == 2 ? kIndexDesc : kIndexWhole;
}

}  // namespace

struct CLibrarySearch::Run {
    LibraryQuery query;
    const LibraryNode* range = nullptr;
    LibrarySearchSink* sink = nullptr;
    std::vector<uint32_t> parts;  // under the range, in library order
    std::atomic<size_t> next{0};  // the next of parts to search
    std::atomic<bool> cancelled{false};
    // Set after OnEnd has returned, so Running() stays true while the sink handles the end.
    std::atomic<bool> ended{false};

    std::mutex mutex;                                             // guards what follows
    // An empty optional means not searched yet and stops Deliver there; an empty vector means
    // searched, with no rows to give.
    std::vector<std::optional<std::vector<LibraryRow>>> results;  // by place in parts; set when searched
    std::vector<char> failed;                                     // by place in parts
    std::vector<LibraryCount> counts;                             // by place in parts
    size_t delivered = 0;                                         // parts handed to the sink
    bool delivering = false;                                      // a thread is in OnPart
    unsigned workers = 0;                                         // still running
    LibrarySearchStatus status;
};

CLibrarySearch::CLibrarySearch(CLibrary& library) : m_library(library) {}

CLibrarySearch::~CLibrarySearch() {
    Cancel();
    Wait();
}

bool CLibrarySearch::Start(const LibraryQuery& query, const LibraryNode* range, LibrarySearchSink& sink,
                           unsigned threads) {
    // The old run must be gone before m_run and m_threads are reused. Wait joins the workers, so
    // Start must not be called from a sink callback running on one of them.
    Cancel();
    Wait();
    auto run = std::make_unique<Run>();
    run->query = query;
    run->range = range;
    run->sink = &sink;
    run->status.query = CheckQuery(query.keywords);
    if (run->status.query.kind != QueryProblem::kNone) {
        run->status.kind = LibrarySearchStatus::kRejected;
        sink.OnEnd(run->status);
        return false;
    }
    if (range) {
        for (const LibrarySpan& span : range->spans) {
            // A span without entries starts no search. The tree's top has a span of UINT32_MAX
            // entries for each part, so passing the top takes in every part.
            if (span.count > 0 && span.part < m_library.PartCount()) run->parts.push_back(span.part);
        }
    } else {
        for (uint32_t part = 0; part < m_library.PartCount(); ++part) run->parts.push_back(part);
    }
    // Sized before the workers start and not resized after, so a place stays a valid index into
    // all three.
    run->results.resize(run->parts.size());
    run->failed.resize(run->parts.size());
    run->counts.resize(run->parts.size());
    if (run->parts.empty()) {
        sink.OnEnd(run->status);
        return true;
    }
    // hardware_concurrency may return 0, hence the floor of 1. With 8 threads and 3 parts the next
    // line leaves 3 workers.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = unsigned(std::min<size_t>(threads, run->parts.size()));
    // Holds the full count before the first thread starts; otherwise an early finisher could bring
    // it to 0 and report the end while others were still being started.
    run->workers = threads;
    m_run = std::move(run);
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this, r = m_run.get()] { Work(*r); });
    return true;
}

void CLibrarySearch::Cancel() {
    if (!m_run) return;
    std::lock_guard lock(m_run->mutex);
    m_run->cancelled = true;
}

void CLibrarySearch::Wait() {
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
    m_run.reset();
}

bool CLibrarySearch::Running() const {
    return m_run && !m_run->ended;
}

void CLibrarySearch::Work(Run& run) {
    for (;;) {
        if (run.cancelled) break;
        // The atomic increment gives each place to one worker; a value past the end only tells the
        // worker to stop.
        const size_t place = run.next++;
        if (place >= run.parts.size()) break;
        std::vector<LibraryRow> rows;
        LibraryCount count;
        const bool ok = SearchPart(m_library, run.parts[place], run.query, run.range, rows, count);
        std::unique_lock lock(run.mutex);
        run.results[place] = std::move(rows);
        run.failed[place] = !ok;
        run.counts[place] = count;
        Deliver(run, lock);
    }
    std::unique_lock lock(run.mutex);
    if (--run.workers > 0) return;
    run.status.kind = run.cancelled ? LibrarySearchStatus::kCancelled : LibrarySearchStatus::kDone;
    LibrarySearchStatus status = run.status;
    lock.unlock();
    run.sink->OnEnd(status);
    run.ended = true;
}

// Hands the sink every part searched in order after those delivered, one
// thread at a time; a thread that finds another delivering leaves it to that one.
void CLibrarySearch::Deliver(Run& run, std::unique_lock<std::mutex>& lock) {
    if (run.delivering) return;
    run.delivering = true;
    // If place 1 finishes before place 0, results[0] is still empty and the loop ends at once;
    // when 0 finishes, its worker delivers 0 and then 1.
    while (!run.cancelled && run.delivered < run.parts.size() && run.results[run.delivered]) {
        const size_t place = run.delivered;
        std::vector<LibraryRow> rows = std::move(*run.results[place]);
        run.results[place].emplace();  // stays searched, its rows given away
        const uint32_t part = run.parts[place];
        if (run.failed[place]) run.status.failedParts.push_back(part);
        run.status.pages += run.counts[place].pages;
        run.status.hits += run.counts[place].hits;
        ++run.status.partsSearched;
        // Unlocked so that other workers can store results during the call; the delivering flag
        // keeps them out of this loop meanwhile.
        lock.unlock();
        run.sink->OnPart(part, rows);
        lock.lock();
        ++run.delivered;
    }
    run.delivering = false;
}

bool CLibrarySearch::SearchPart(CLibrary& library, uint32_t part, const LibraryQuery& query,
                                const LibraryNode* range, std::vector<LibraryRow>& rows,
                                LibraryCount& count) {
    rows.clear();
    count = {};
    const LibrarySpan* span = range ? range->SpanOf(part) : nullptr;
    if (range && !span) return true;  // the range holds nothing of the part
    // Keeps the part's index locked until the function returns, so no other user runs a search on
    // it while the result lists below are read.
    LibraryIndex index = library.Index(part, KindOfTarget(query.target));
    if (!index) return false;
    std::u16string keywords = query.keywords;
    const bool searched = query.any ? index->SearchAny(keywords, query.useVariants)
                                    : index->SearchAll(keywords, query.useVariants);
    if (!searched) return false;
    if (const OpenProblem& problem = index->SearchProblem()) {
        library.NoteProblem(part, problem);
        return false;
    }
    const std::vector<uint32_t>& entries = index->GetResultEntries();
    const std::vector<uint32_t>& counts = index->GetResultCounts();
    const size_t size = std::min(entries.size(), counts.size());
    if (!query.countOnly) rows.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        // Skipped before counting, so that pages and hits cover the range alone.
        if (span && !span->Contains(entries[i])) continue;
        ++count.pages;
        count.hits += counts[i];
        if (!query.countOnly) rows.push_back({part, entries[i], counts[i]});
    }
    return true;
}
