/*
 * Checks how hits are shared out among the children of one tree node. A small catalog is loaded,
 * DistributeHits runs on a parent taken from it, and Rows flattens the bars and the remainder into
 * strings to compare. In the specs docID acts as first page and docNo as page count, both counted
 * from 1, while hits arrive as entries counted from 0.
 */
#include "catalog/hitdistribution.h"

#include <gtest/gtest.h>

#include "catalogbytes.h"

namespace {

// C covers entries 1..40: B1 (1..20) with V1 (1..10) and V2 (11..20), B2
// (21..30) with V3; 31..40 lie in no book. D covers 41..50 and has no books.
const std::vector<RecordSpec> kCatalog = {
    {u"C", 1, 1, 40, 5},     {u"B1", 2, 1, 20, 5},    {u"V1", 3, 1, 10, 5}, {u"V2", 3, 11, 10, 1},
    {u"B2", 2, 21, 10, 100}, {u"V3", 3, 21, 10, 100}, {u"D", 1, 41, 10, 1},
};

// "record name catalogPages pages hits" per bar, then "other pages hits".
std::vector<std::string> Rows(const HitDistribution& d) {
    std::vector<std::string> rows;
    for (const DistributionBar& bar : d.bars) {
        std::string name(bar.name.begin(), bar.name.end());  // ASCII names
        rows.push_back(std::to_string(bar.record) + " " + name + " " + std::to_string(bar.catalogPages) +
                       " " + std::to_string(bar.pages) + " " + std::to_string(bar.hits));
    }
    rows.push_back("other " + std::to_string(d.otherPages) + " " + std::to_string(d.otherHits));
    return rows;
}

TEST(HitDistribution, PerChildOfTheRootACategoryAndABook) {
    CContentsModel model;
    model.LoadBytes(CatalogBytes(kCatalog));
    // Entries count from 0: entry 12 is the 13th page.
    const std::vector<uint32_t> entries = {0, 12, 25, 33, 45, 60};
    const std::vector<uint32_t> counts = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        const ContentsNodeTag* parent;
        std::vector<std::string> rows;
    };
    // Entries 0, 12, 25 and 33 are pages 1, 13, 26 and 34, all in C: 4 pages and 1+2+3+4 = 10
    // hits. Page 61 is in no category and goes to other. Among the books of C only page 34 is
    // other, since pages outside the parent are left out altogether.
    const Case cases[] = {
        {"categories", model.Root(), {"1 C 40 4 10", "7 D 10 1 5", "other 1 6"}},
        {"books of C", model.NodeForRecord(1), {"2 B1 20 2 3", "5 B2 10 1 3", "other 1 4"}},
        {"volumes of B1", model.NodeForRecord(2), {"3 V1 10 1 1", "4 V2 10 1 2", "other 0 0"}},
        {"no children", model.NodeForRecord(7), {"other 1 5"}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.parent, nullptr) << c.what;
        EXPECT_EQ(Rows(DistributeHits(*c.parent, entries, counts)), c.rows) << c.what;

        // The overload for result records must give the same rows from docIndex and hits.
        std::vector<SearchNodeTag> records(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            records[i].docIndex = entries[i];
            records[i].hits = counts[i];
        }
        EXPECT_EQ(Rows(DistributeHits(*c.parent, records)), c.rows) << c.what << " from records";
    }
}

TEST(HitDistribution, AnEmptyResultStillListsEveryBranch) {
    CContentsModel model;
    model.LoadBytes(CatalogBytes(kCatalog));
    EXPECT_EQ(Rows(DistributeHits(*model.Root(), std::vector<uint32_t>{}, std::vector<uint32_t>{})),
              (std::vector<std::string>{"1 C 40 0 0", "7 D 10 0 0", "other 0 0"}));
}

}  // namespace
