// The catalog "quvo.dir" from random bytes: records, node tree, parent links,
// listing, and the result records of a search over the whole tree.
//
// Input: hit count u8, that many (entry u16, hits u8), catalog bytes (the rest).
#include <algorithm>
#include <sstream>
#include <vector>

#include "catalog/contentsmodel.h"
#include "catalog/searchresults.h"
#include "tests/fuzz/fuzzinput.h"
#include "tools/check/collectioncheck.h"

namespace {

// Walks the tree checking links; returns the number of nodes below node.
size_t CheckSubtree(const ContentsNodeTag& node, int depth) {
    FUZZ_CHECK(depth <= kMaxLevel + 1);
    size_t count = 0;
    for (const auto& child : node.children) {
        FUZZ_CHECK(child->parent == &node);
        FUZZ_CHECK(child->level == node.level + 1);
        if (child->next) FUZZ_CHECK(child->next->prev == child.get() && child->level == 3);
        count += 1 + CheckSubtree(*child, depth + 1);
    }
    return count;
}

void Collect(const ContentsNodeTag& node, std::vector<const ContentsNodeTag*>& nodes) {
    for (const auto& child : node.children) {
        nodes.push_back(child.get());
        Collect(*child, nodes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    std::vector<uint32_t> hitDocs, hitCounts;
    for (int n = in.U8() % 32; n > 0; --n) {
        const uint32_t doc = in.U16();
        const uint32_t hits = in.U8();
        // A result set names each entry once.
        if (std::find(hitDocs.begin(), hitDocs.end(), doc) != hitDocs.end()) continue;
        hitDocs.push_back(doc);
        hitCounts.push_back(hits);
    }
    const std::string_view bytes = in.Rest();

    SilentReporter& reporter = InstallSilentReporter();
    const int messagesBefore = reporter.messages;
    CContentsModel model;
    model.LoadBytes(bytes);
    // A catalog the checker passes loads without a word.
    static const StoreFacts store = [] {
        StoreFacts facts;
        facts.entryCount = 0xFFFF;
        facts.hasPageNumber.assign(facts.entryCount, false);
        facts.pageNumber.assign(facts.entryCount, 0);
        return facts;
    }();
    CheckReport report;
    CheckCatalog(bytes, store, report);
    if (report.Clean()) FUZZ_CHECK(reporter.messages == messagesBefore);
    FUZZ_CHECK(model.RecordCount() <= kMaxRecords);
    FUZZ_CHECK(model.RecordCount() <= (bytes.size() + kCatalogRecordSize - 1) / kCatalogRecordSize);
    FUZZ_CHECK(model.Root() && model.Root()->level == 0);
    FUZZ_CHECK(CheckSubtree(*model.Root(), 0) <= model.RecordCount());

    for (uint32_t record = 0; record <= model.NodeCount(); ++record) {
        const CatalogRecordTag& r = model.Record(record);
        FUZZ_CHECK(r.Name().size() <= size_t(kCatalogNameUnits));
        if (!model.IsRecord(record)) {
            FUZZ_CHECK(r.level == 0 && r.docID == 0 && r.docNo == 0);
            continue;
        }
        ListingLine(r);
        const ContentsNodeTag* node = model.NodeForRecord(record);
        if (node) FUZZ_CHECK(node->level == r.level && node->docID == r.docID && node->record == record);
        FUZZ_CHECK(model.TreeParentRecord(record) < record);
        const ContentsNodeTag* range = model.RangeNode(record);
        if (range) FUZZ_CHECK(range->level == r.level && range->docNo == r.docNo);
    }
    std::ostringstream listing;
    model.WriteListing(listing);

    // The panel's range search over the whole tree and over the first record.
    std::vector<SearchNodeTag> results;
    const uint64_t total = BuildSearchResults(*model.Root(), hitDocs, hitCounts, results);
    uint64_t sum = 0;
    for (const SearchNodeTag& r : results) sum += r.hits;
    FUZZ_CHECK(sum == total);
    if (const ContentsNodeTag* first = model.NodeForRecord(1)) {
        BuildSearchResults(*first, hitDocs, hitCounts, results);
        for (const SearchNodeTag& r : results) FUZZ_CHECK(first->RunContains(r.docIndex + 1));
    }

    // The run finder against a plain scan.
    std::vector<const ContentsNodeTag*> nodes;
    Collect(*model.Root(), nodes);
    RunFinder finder(nodes);
    for (uint32_t n : hitDocs) {
        const ContentsNodeTag* expected = nullptr;
        for (const ContentsNodeTag* node : nodes) {
            if (node->RunContains(n)) {
                expected = node;
                break;
            }
        }
        FUZZ_CHECK(finder.First(n) == expected);
    }
    return 0;
}
