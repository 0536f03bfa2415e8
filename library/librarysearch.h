// A search over the parts of a library (or a range of it): the parts searched
// in parallel, one thread per core, and their pages handed to a sink part by
// part in library order as soon as each part and those before it are done,
// so the first part's pages never wait for later parts. The answer is the sum
// of the parts' answers: each part's pages as its own index gives them (in the
// index's order), only those inside the range.
//
// Usage (the reader calls Start from its thread and shows rows as they come):
//   class Sink : public LibrarySearchSink {
//       void OnPart(uint32_t part, std::span<const LibraryRow> rows) override;  // a search thread
//       void OnEnd(const LibrarySearchStatus& status) override;                 // once, last
//   };
//   CLibrarySearch search(library);       // the library outlives the search
//   search.Start(query, range, sink);     // range: a node of a CLibraryTree, null: everything
//   ...
//   search.Cancel();                      // or Start again, which cancels the running search
//   search.Wait();                        // OnEnd has been called when Wait returns
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "search/index.h"

class CLibrary;
struct LibraryNode;

// One page with hits: 12 bytes.
struct LibraryRow {
    uint32_t part = 0;   // in library order
    uint32_t entry = 0;  // the page-store entry within the part, from 0
    uint32_t hits = 0;
    friend bool operator==(const LibraryRow&, const LibraryRow&) = default;
};

struct LibraryQuery {
    std::u16string keywords;  // as typed: words separated by spaces (U+0020 or U+3000)
    bool any = false;         // pages with any word (default: with all of them)
    bool useVariants = true;
    int target = 0;  // 0 whole text, 1 main text, 2 annotations (the panel's order)
    // Only the totals: OnPart gets no rows, the status counts pages and hits.
    bool countOnly = false;
};

// Pages with hits and hits, of a part or of a search.
struct LibraryCount {
    uint64_t pages = 0, hits = 0;
};

struct LibrarySearchStatus {
    enum Kind {
        kDone,       // every part under the range was searched or could not be
        kCancelled,  // stopped by Cancel or a new Start: later parts were not delivered
        kRejected,   // the query cannot be searched (query says why); no part was searched
    } kind = kDone;
    QueryProblem query;                 // kRejected
    std::vector<uint32_t> failedParts;  // parts that gave no answer: CLibrary::Problem says why
    uint64_t pages = 0, hits = 0;       // delivered (counted, with countOnly)
    uint32_t partsSearched = 0;         // delivered parts, failed ones included
};

// Called from the search's threads, one call at a time.
class LibrarySearchSink {
public:
    virtual ~LibrarySearchSink() = default;
    // Each part under the range once, in library order, with its pages (none
    // for a part without hits or that failed: the status lists those). The
    // rows are valid during the call only.
    virtual void OnPart(uint32_t part, std::span<const LibraryRow> rows) = 0;
    // Once per Start, after the last OnPart.
    virtual void OnEnd(const LibrarySearchStatus& status) = 0;
};

class CLibrarySearch {
public:
    explicit CLibrarySearch(CLibrary& library);
    ~CLibrarySearch();  // cancels and waits
    CLibrarySearch(const CLibrarySearch&) = delete;
    CLibrarySearch& operator=(const CLibrarySearch&) = delete;

    // Cancels and waits for a running search, then starts this one and
    // returns at once. A query that CheckQuery refuses is not searched: OnEnd
    // (kRejected) is called before Start returns false. range: a node of a
    // tree built on this library, alive until the search ends; null for the
    // whole library. threads: at most this many (0: one per core).
    bool Start(const LibraryQuery& query, const LibraryNode* range, LibrarySearchSink& sink,
               unsigned threads = 0);
    // Asks the running search to stop: no part is delivered after Cancel
    // returns; a part being searched finishes its own lookup first.
    void Cancel();
    // Until the running search has ended (OnEnd called); at once when none runs.
    void Wait();
    bool Running() const;

    // One part's answer on the calling thread, as a search delivers it (the
    // rows inside the range's span of the part, or all with a null range;
    // none with countOnly) and its count. False when the part could not be
    // searched (CLibrary::Problem says why) or the query was rejected.
    static bool SearchPart(CLibrary& library, uint32_t part, const LibraryQuery& query,
                           const LibraryNode* range, std::vector<LibraryRow>& rows, LibraryCount& count);

private:
    struct Run;
    void Work(Run& run);
    void Deliver(Run& run, std::unique_lock<std::mutex>& lock);

    CLibrary& m_library;
    std::vector<std::thread> m_threads;
    std::unique_ptr<Run> m_run;
};
