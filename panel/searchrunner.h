// Runs the panel's searches off the GUI thread, so that the window answers while the
// index is read: a thread of its own starts the core's search over the parts of the
// library (a plain collection being a library of one part) and waits for it. One search
// at a time: a new one cancels the one running. Rows reach the GUI thread part by part,
// in library order, labelled as the part's catalog names them, then the end.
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

class CLibrary;
class CLibrarySearch;
class CLibraryTree;

struct SearchRequestTag {
    std::u16string keywords;  // as the query language reads them
    bool any = false;         // or rather than and
    bool variants = true;
    int target = 0;  // 0 whole text, 1 main text, 2 annotations
    std::filesystem::path folder;  // the collection or library
    uint8_t storeMask = 0x5A;
    // The range: a record of a plain collection's catalog (0: the whole collection), or
    // a node of the library's tree as CLibraryTree numbers it (0: the whole library).
    uint32_t rangeRecord = 0;
    uint32_t rangeNode = 0;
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

    // Opens the folder's library, catalogs and whole-text indexes on the thread, so that
    // the first search starts from there; no search starts, nothing is reported.
    void Prepare(const std::filesystem::path& folder, uint8_t storeMask);
    // Starts the search, cancelling the one running; returns its number.
    uint64_t Start(SearchRequestTag request);
    // The running search stops at its next chance; what it found stays delivered, and it
    // ends with kCancelled.
    void Cancel();
    // Cancels, waits until the thread is idle, and closes what it had open (the
    // collection may be about to change).
    void Stop();
    // Whether a search started and has not yet ended (as the GUI thread has seen it).
    bool IsRunning() const { return m_running != 0; }
    uint64_t Running() const { return m_running; }

signals:
    void rowsArrived(quint64 search, std::shared_ptr<const SearchBatchTag> batch);
    // The index refused (problem says why), the search was cancelled, or it is complete.
    void finished(quint64 search, SearchEnd end, OpenProblem problem);

private:
    class Sink;
    void Loop();
    void Run(uint64_t id, const SearchRequestTag& request);
    void Open(const SearchRequestTag& request);
    bool OpenLibrary(const SearchRequestTag& request);
    bool Wanted(uint64_t id) const { return m_wanted.load() == id; }
    // Posted to the GUI thread; dropped there when a later search has started meanwhile.
    void Deliver(uint64_t id, std::shared_ptr<const SearchBatchTag> batch);
    void End(uint64_t id, SearchEnd end, OpenProblem problem);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<std::pair<uint64_t, SearchRequestTag>> m_pending;
    bool m_busy = false;
    bool m_quit = false;
    bool m_searchEnded = false;         // the core's search said its end
    std::atomic<uint64_t> m_wanted{0};  // the search that is to go on; 0: none
    uint64_t m_nextId = 1;
    uint64_t m_running = 0;  // GUI thread's view

    // The thread's own library, kept open between searches of the same folder.
    std::unique_ptr<CLibrary> m_library;
    std::unique_ptr<CLibraryTree> m_tree;
    std::unique_ptr<CLibrarySearch> m_search;
    std::filesystem::path m_libraryFolder;
};

Q_DECLARE_METATYPE(std::shared_ptr<const SearchBatchTag>)
Q_DECLARE_METATYPE(SearchEnd)
Q_DECLARE_METATYPE(OpenProblem)
