/*
 * Checks SortSearchResults on six small records, comparing just the order of their entry numbers.
 * PageOrdered builds the list, SortSearchResults reorders it in place, and Entries reduces it to
 * docIndex values. Ties must fall back to ascending entry number, so the outcome may not depend on
 * how the list was ordered beforehand.
 */
#include "catalog/resultorder.h"

#include <gtest/gtest.h>

namespace {

// Entries 10..15 with their pages and hits; listed in page order, as a search gives them.
std::vector<SearchNodeTag> PageOrdered() {
    // Each page holds two entries, and 2 and 5 hits occur more than once, so both keys have ties.
    const uint32_t rows[][3] = {{12, 1, 2}, {14, 1, 5}, {10, 2, 2}, {15, 2, 1}, {11, 3, 5}, {13, 3, 2}};
    std::vector<SearchNodeTag> results;
    for (const auto& row : rows) {
        SearchNodeTag record;
        record.docIndex = row[0];
        record.page = row[1];
        record.hits = row[2];
        results.push_back(record);
    }
    return results;
}

std::vector<uint32_t> Entries(const std::vector<SearchNodeTag>& results) {
    std::vector<uint32_t> entries;
    for (const SearchNodeTag& record : results) entries.push_back(record.docIndex);
    return entries;
}

TEST(ResultOrder, EveryKeyBothWaysWithTiesInDocumentOrder) {
    struct Case {
        const char* what;
        ResultOrder order;
        std::vector<uint32_t> entries;
    };
    // Reversing flips the key but not the tie-break: 11 and 14, with 5 hits each, stay in that
    // order both ways.
    const Case cases[] = {
        {"page", {ResultSortKey::kPage, false}, {12, 14, 10, 15, 11, 13}},
        {"page reversed", {ResultSortKey::kPage, true}, {11, 13, 10, 15, 12, 14}},
        {"document", {ResultSortKey::kDocument, false}, {10, 11, 12, 13, 14, 15}},
        {"document reversed", {ResultSortKey::kDocument, true}, {15, 14, 13, 12, 11, 10}},
        {"hits", {ResultSortKey::kHits, false}, {15, 10, 12, 13, 11, 14}},
        {"hits reversed", {ResultSortKey::kHits, true}, {11, 14, 10, 12, 13, 15}},
    };
    for (const Case& c : cases) {
        // The same order whatever order the list was in before.
        std::vector<SearchNodeTag> results = PageOrdered();
        SortSearchResults(results, c.order);
        EXPECT_EQ(Entries(results), c.entries) << c.what;
        // This puts 14 before 12, both on page 1, so a page sort that just kept equals in place
        // would fail.
        SortSearchResults(results, {ResultSortKey::kHits, true});
        SortSearchResults(results, c.order);
        EXPECT_EQ(Entries(results), c.entries) << c.what << " after another order";
    }
}

TEST(ResultOrder, PageOrderIsTheOrderOfASearch) {
    std::vector<SearchNodeTag> results = PageOrdered();
    SortSearchResults(results, {ResultSortKey::kDocument, false});
    // A default ResultOrder has to mean ascending pages.
    SortSearchResults(results, ResultOrder{});
    EXPECT_EQ(Entries(results), Entries(PageOrdered()));
}

}  // namespace
