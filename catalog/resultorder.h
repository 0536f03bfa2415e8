// The orders the result list can be sorted in.
#pragma once

#include <vector>

#include "catalog/searchresults.h"

enum class ResultSortKey {
    kPage,      // page number, as a search first lists its results
    kDocument,  // category, book, volume, page: the order of the collection
    kHits,      // hits on the page
};

struct ResultOrder {
    ResultSortKey key = ResultSortKey::kPage;
    bool descending = false;
};

// Sorts by the key, smallest first or, descending, largest first. Rows with
// equal keys keep the order of the collection whichever way the key runs, so
// that one order always lists the same rows the same way; page order is the
// one BuildSearchResults gives.
void SortSearchResults(std::vector<SearchNodeTag>& results, ResultOrder order);
