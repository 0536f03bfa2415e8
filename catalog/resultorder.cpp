/*
 * Sorts result records by one chosen 32-bit key, breaking ties by page-store entry.
 */
#include "catalog/resultorder.h"

#include <algorithm>

namespace {

uint32_t KeyOf(const SearchNodeTag& record, ResultSortKey key) {
    switch (key) {
        case ResultSortKey::kPage:
            return record.page;
        case ResultSortKey::kHits:
            return record.hits;
        case ResultSortKey::kDocument:
            break;
    }
    return record.docIndex;
}

}  // namespace

void SortSearchResults(std::vector<SearchNodeTag>& results, ResultOrder order) {
    std::stable_sort(results.begin(), results.end(), [order](const SearchNodeTag& a, const SearchNodeTag& b) {
        const uint32_t x = KeyOf(a, order.key), y = KeyOf(b, order.key);
        if (x != y) return order.descending ? x > y : x < y;
        // Ties ignore the direction: hits 5, 9, 5 at entries 7, 2, 3 list descending as entries 2,
        // 3, 7.
        return a.docIndex < b.docIndex;
    });
}
