// Where in the collection a result lies: its pages and hits counted per
// branch of the contents tree, for a bar chart whose bars open the branch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"

struct DistributionBar {
    uint32_t record = 0;  // the catalog record a click makes the search range
    std::u16string name;
    uint32_t catalogPages = 0;  // pages the branch holds (its docNo)
    uint64_t pages = 0;         // result pages in the branch
    uint64_t hits = 0;
};

struct HitDistribution {
    std::vector<DistributionBar> bars;  // one per child, in catalog order, empty ones too
    // Result pages inside the parent's run that no child holds.
    uint64_t otherPages = 0;
    uint64_t otherHits = 0;
};

// Counts per child of parent: the root gives the categories, a category its
// books, and so on down. Only pages inside the parent's run count (the root
// holds every page). entries (page-store entries, from 0) and counts are the
// parallel lists of a result set; a child's run that overlaps an earlier
// one's loses the shared pages to the earlier child.
HitDistribution DistributeHits(const ContentsNodeTag& parent, std::span<const uint32_t> entries,
                               std::span<const uint32_t> counts);
// The same for the result records of a search.
HitDistribution DistributeHits(const ContentsNodeTag& parent, std::span<const SearchNodeTag> results);
