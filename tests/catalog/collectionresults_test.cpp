// A search of the whole collection: each top-level branch labels its pages as a search
// of that branch would, and the rows of all branches come in one page order.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/searchresults.h"
#include "catalogbytes.h"

namespace {

std::string Row(const SearchNodeTag& r) {
    auto ascii = [](const std::u16string& s) { return std::string(s.begin(), s.end()); };
    return std::to_string(r.docIndex) + " " + ascii(r.category) + "/" + ascii(r.book) + "/" + ascii(r.volume) +
           " " + std::to_string(r.page);
}

// Two categories: C (entries 1..20: book B1 with V1 1..10 from page 5, V2 11..20 from
// page 1) and D (21..30: book B2 with V3 from page 1); entries 31..40 lie in no category.
const std::vector<RecordSpec> kCatalog = {
    {u"C", 1, 1, 20, 5},   {u"B1", 2, 1, 20, 5},  {u"V1", 3, 1, 10, 5}, {u"V2", 3, 11, 10, 1},
    {u"D", 1, 21, 10, 1},  {u"B2", 2, 21, 10, 1}, {u"V3", 3, 21, 10, 1},
};

}  // namespace

TEST(CollectionResults, EachBranchLabelsItsPagesInOnePageOrder) {
    CContentsModel model;
    model.LoadBytes(CatalogBytes(kCatalog));
    const std::vector<uint32_t> docs = {0, 12, 22, 35, 20};
    const std::vector<uint32_t> counts = {1, 2, 3, 4, 5};
    std::vector<SearchNodeTag> results(2);  // replaced, not appended to
    const uint64_t total = BuildCollectionResults(*model.Root(), docs, counts, results);
    std::vector<std::string> rows;
    for (const SearchNodeTag& r : results) rows.push_back(Row(r));
    // Entry 35 lies in no category: not a page of the collection's tree.
    EXPECT_EQ(rows, (std::vector<std::string>{"20 D/B2/V3 1", "12 C/B1/V2 3", "22 D/B2/V3 3", "0 C/B1/V1 5"}));
    EXPECT_EQ(total, 11u);

    // The same rows as one search per category, merged.
    for (uint32_t category : {1u, 5u}) {
        std::vector<SearchNodeTag> part;
        BuildSearchResults(*model.NodeForRecord(category), docs, counts, part);
        for (const SearchNodeTag& p : part) {
            const bool found = std::any_of(results.begin(), results.end(), [&](const SearchNodeTag& r) {
                return Row(r) == Row(p) && r.hits == p.hits;
            });
            EXPECT_TRUE(found) << Row(p);
        }
    }
}

TEST(CollectionResults, EmptyCollectionFindsNothing) {
    CContentsModel model;
    model.LoadBytes({});
    std::vector<SearchNodeTag> results(1);
    const std::vector<uint32_t> docs = {0}, counts = {1};
    EXPECT_EQ(BuildCollectionResults(*model.Root(), docs, counts, results), 0u);
    EXPECT_TRUE(results.empty());
}
