#include "catalog/searchresults.h"

#include <algorithm>
#include <iterator>
#include <map>

RunFinder::RunFinder(std::vector<const ContentsNodeTag*> nodes) {
    for (const ContentsNodeTag* node : nodes) {
        uint32_t first = uint32_t(node->docID);
        uint32_t last = first + uint32_t(node->docNo) - 1u;
        if (first > last) continue;  // an empty run contains nothing
        if (!m_runs.empty() && m_runs.back().last >= first) m_disjointRising = false;
        m_runs.push_back({first, last, node});
    }
}

const ContentsNodeTag* RunFinder::First(uint32_t n) const {
    if (m_disjointRising) {
        auto after = std::upper_bound(m_runs.begin(), m_runs.end(), n,
                                      [](uint32_t value, const Run& run) { return value < run.first; });
        if (after == m_runs.begin()) return nullptr;
        const Run& run = *(after - 1);
        return n <= run.last ? run.node : nullptr;
    }
    for (const Run& run : m_runs) {
        if (run.first <= n && n <= run.last) return run.node;
    }
    return nullptr;
}

namespace {

const std::u16string kNoName;

const std::u16string& NameOf(const ContentsNodeTag* node) {
    return node ? node->name : kNoName;
}

const ContentsNodeTag* ParentOf(const ContentsNodeTag* node) {
    return node ? node->parent : nullptr;
}

std::vector<const ContentsNodeTag*> Children(const ContentsNodeTag& node) {
    std::vector<const ContentsNodeTag*> list;
    for (const auto& child : node.children) list.push_back(child.get());
    return list;
}

std::vector<const ContentsNodeTag*> Grandchildren(const ContentsNodeTag& node) {
    std::vector<const ContentsNodeTag*> list;
    for (const auto& child : node.children) {
        for (const auto& grandchild : child->children) list.push_back(grandchild.get());
    }
    return list;
}

// The level-1 node above a node (the node itself at level 1), or null.
const ContentsNodeTag* TopOf(const ContentsNodeTag* node) {
    while (node && node->level > 1) node = node->parent;
    return node && node->level == 1 ? node : nullptr;
}

// Leaves below the volume level of deeper trees: from a node down to the
// first child, at each level, whose run contains the entry. Finders are made
// once per node that a search passes through.
class LeafFinder {
public:
    const ContentsNodeTag* Leaf(const ContentsNodeTag* node, uint32_t entry) {
        while (!node->children.empty()) {
            auto [it, added] = m_finders.try_emplace(node, std::vector<const ContentsNodeTag*>{});
            if (added) it->second = RunFinder(Children(*node));
            const ContentsNodeTag* child = it->second.First(entry);
            if (!child) break;
            node = child;
        }
        return node;
    }

private:
    std::map<const ContentsNodeTag*, RunFinder> m_finders;
};


// Appends a record per hit entry inside range's run, in the index's order.
uint64_t AppendRangeResults(const ContentsNodeTag& range, std::span<const uint32_t> hitDocs,
                            std::span<const uint32_t> hitCounts, std::vector<SearchNodeTag>& results) {
    const std::u16string& category = range.level == 1   ? range.name
                                     : range.level == 2 ? NameOf(range.parent)
                                                        : NameOf(ParentOf(range.parent));
    RunFinder books(range.level == 1 ? Children(range) : std::vector<const ContentsNodeTag*>{});
    RunFinder volumes(range.level == 1   ? Grandchildren(range)
                      : range.level == 2 ? Children(range)
                                         : std::vector<const ContentsNodeTag*>{});

    LeafFinder leaves;
    uint64_t total = 0;
    size_t count = std::min(hitDocs.size(), hitCounts.size());
    for (size_t i = 0; i < count; ++i) {
        uint32_t entry = hitDocs[i] + 1u;
        if (!range.RunContains(entry)) continue;
        SearchNodeTag record;
        record.category = category;
        if (range.level == 1) record.book = NameOf(books.First(entry));
        if (range.level == 2) record.book = range.name;
        if (range.level == 3) record.book = NameOf(range.parent);
        // A range below the book level is its own volume.
        const ContentsNodeTag* volume = range.level == 1 || range.level == 2 ? volumes.First(entry) : &range;
        // In a tree deeper than three levels the volume is the leaf that holds
        // the page, the book its parent, the category the level-1 node above.
        if (volume && (!volume->children.empty() || volume->level > 3)) {
            volume = leaves.Leaf(volume, entry);
            record.category = NameOf(TopOf(volume));
            record.book = NameOf(volume->parent);
        }
        if (volume) {
            record.volume = volume->name;
            record.page = hitDocs[i] + volume->curFileName + 1u - uint32_t(volume->docID);
        }
        record.docIndex = hitDocs[i];
        record.hits = hitCounts[i];
        total += record.hits;
        results.push_back(std::move(record));
    }
    return total;
}

// Orders the records by page (unsigned), equal pages by entry, equal ones as they
// were. Sorts small keys and moves each record once: a result can hold millions.
void SortByPage(std::vector<SearchNodeTag>& results) {
    struct Key {
        uint32_t page, docIndex;
        size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(results.size());
    for (size_t i = 0; i < results.size(); ++i) keys.push_back({results[i].page, results[i].docIndex, i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.page != b.page) return a.page < b.page;
        return a.docIndex != b.docIndex ? a.docIndex < b.docIndex : a.at < b.at;
    });
    std::vector<SearchNodeTag> sorted;
    sorted.reserve(results.size());
    for (const Key& key : keys) sorted.push_back(std::move(results[key.at]));
    results = std::move(sorted);
}

}  // namespace

uint64_t BuildSearchResults(const ContentsNodeTag& range, std::span<const uint32_t> hitDocs,
                            std::span<const uint32_t> hitCounts, std::vector<SearchNodeTag>& results) {
    results.clear();
    const uint64_t total = AppendRangeResults(range, hitDocs, hitCounts, results);
    SortByPage(results);
    return total;
}

uint64_t BuildCollectionResults(const ContentsNodeTag& root, std::span<const uint32_t> hitDocs,
                                std::span<const uint32_t> hitCounts, std::vector<SearchNodeTag>& results) {
    results.clear();
    uint64_t total = 0;
    for (const auto& top : root.children) total += AppendRangeResults(*top, hitDocs, hitCounts, results);
    SortByPage(results);
    return total;
}
