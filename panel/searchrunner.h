// Runs the panel's searches on a thread of their own, so that the window answers while
// the index is read. One search at a time: a new one cancels the one running. Rows reach
// the GUI thread in batches, in the order the search gives them, then the end.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/searchresults.h"
#include "text/openproblem.h"

class CContentsModel;
class CIndex;

struct SearchRequestTag {
    std::u16string keywords;  // as the query language reads them
    bool any = false;         // or rather than and
    bool variants = true;
    int target = 0;  // 0 whole text, 1 main text, 2 annotations
    std::filesystem::path folder;
    uint8_t storeMask = 0x5A;
    // Read on the search's thread: whoever owns it stops the runner (Stop) before
    // changing it.
    const CContentsModel* catalog = nullptr;
    uint32_t rangeRecord = 0;  // 0: the whole collection
};

struct SearchBatchTag {
    std::vector<SearchNodeTag> rows;
    uint64_t hits = 0;    // the hits on these rows
    int partsDone = 0;    // of the parts searched, those answered so far
    int partsTotal = 1;
};

enum class SearchEnd { kComplete, kCancelled, kRefused };

class CSearchRunner : public QObject {
    Q_OBJECT
public:
    explicit CSearchRunner(QObject* parent = nullptr);
    ~CSearchRunner() override;

    // Starts the search, cancelling the one running; returns its number.
    uint64_t Start(SearchRequestTag request);
    // The running search stops at its next chance; what it found stays delivered, and it
    // ends with kCancelled.
    void Cancel();
    // Cancels and waits until the thread has let go of the request (its catalog), and
    // closes the thread's index (the collection may be about to change).
    void Stop();
    // Whether a search started and has not yet ended (as the GUI thread has seen it).
    bool IsRunning() const { return m_running != 0; }
    uint64_t Running() const { return m_running; }

signals:
    void rowsArrived(quint64 search, std::shared_ptr<const SearchBatchTag> batch);
    // The index refused (problem says why), the search was cancelled, or it is complete.
    void finished(quint64 search, SearchEnd end, OpenProblem problem);

private:
    void Loop();
    void Run(uint64_t id, const SearchRequestTag& request);
    bool Wanted(uint64_t id) const { return m_wanted.load() == id; }
    // On the GUI thread: the end, unless a later search has started meanwhile.
    void Deliver(uint64_t id, std::shared_ptr<const SearchBatchTag> batch);
    void End(uint64_t id, SearchEnd end, OpenProblem problem);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<std::pair<uint64_t, SearchRequestTag>> m_pending;
    bool m_busy = false;
    bool m_quit = false;
    std::atomic<uint64_t> m_wanted{0};  // the search that is to go on; 0: none
    uint64_t m_nextId = 1;
    uint64_t m_running = 0;  // GUI thread's view

    // The thread's own index, kept open between searches of the same folder and target.
    std::unique_ptr<CIndex> m_index;
    std::filesystem::path m_indexFolder;
    int m_indexTarget = -1;
};

Q_DECLARE_METATYPE(std::shared_ptr<const SearchBatchTag>)
Q_DECLARE_METATYPE(SearchEnd)
Q_DECLARE_METATYPE(OpenProblem)
