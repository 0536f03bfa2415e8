// The result records of a search: one per page with hits inside the range,
// labelled from the contents tree and ordered by page number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalog/contentsmodel.h"

struct SearchNodeTag {
    std::u16string category;
    std::u16string book;    // may be empty
    std::u16string volume;  // may be empty
    uint32_t docIndex = 0;  // page-store entry, from 0
    uint32_t page = 0;      // page number inside the volume; 0 without a volume
    uint32_t hits = 0;
    uint32_t part = 0;      // the library part the entry belongs to (0 in a plain collection)
};

// Replaces results with one record per hit entry inside range's run, sorted by
// page (unsigned), equal pages by entry. hitDocs and hitCounts are the index's
// parallel result lists. Returns the total number of hits in the range.
uint64_t BuildSearchResults(const ContentsNodeTag& range, std::span<const uint32_t> hitDocs,
                            std::span<const uint32_t> hitCounts, std::vector<SearchNodeTag>& results);

// The same for a search of the whole collection: the pages under each top-level
// node of the tree, labelled as a search of that node labels them, in one list
// ordered as above. Returns the total number of hits under the top-level nodes.
uint64_t BuildCollectionResults(const ContentsNodeTag& root, std::span<const uint32_t> hitDocs,
                                std::span<const uint32_t> hitCounts, std::vector<SearchNodeTag>& results);

// The first node of a list whose run contains an entry number (counted from
// 1). Runs that rise without overlapping, as a sound catalog's do, are found
// by binary search; any other list is scanned in order.
class RunFinder {
public:
    explicit RunFinder(std::vector<const ContentsNodeTag*> nodes);
    const ContentsNodeTag* First(uint32_t n) const;

private:
    struct Run {
        uint32_t first, last;
        const ContentsNodeTag* node;
    };
    std::vector<Run> m_runs;  // non-empty runs, in list order
    bool m_disjointRising = true;
};
