/*
 * Counts result pages and hits per child of one tree node in a single pass, whichever form the
 * result comes in. Both overloads feed a Counter, which lays out a bar for each child before
 * counting, so children without hits still appear. Take moves the counts out and so comes last.
 */
#include "catalog/hitdistribution.h"

#include <algorithm>
#include <unordered_map>

namespace {

class Counter {
public:
    explicit Counter(const ContentsNodeTag& parent) : m_parent(parent), m_finder(Children(parent)) {
        for (const auto& child : parent.children) {
            DistributionBar bar;
            bar.record = child->record;
            bar.name = child->name;
            bar.catalogPages = uint32_t(child->docNo);
            // Keyed by node because the finder answers with a node, not with its position among
            // the bars.
            m_barOf.emplace(child.get(), m_result.bars.size());
            m_result.bars.push_back(std::move(bar));
        }
    }

    void Add(uint32_t entry, uint32_t hits) {
        const uint32_t n = entry + 1u;  // runs count entries from 1
        // The root, level 0, skips the run test. With a parent run of 11..20 and children 11..15
        // and 16..18, entry 18 becomes n = 19 and counts as other, while entry 20 becomes 21 and
        // is dropped.
        if (m_parent.level != 0 && !m_parent.RunContains(n)) return;
        const ContentsNodeTag* child = m_finder.First(n);
        if (!child) {
            ++m_result.otherPages;
            m_result.otherHits += hits;
            return;
        }
        DistributionBar& bar = m_result.bars[m_barOf.at(child)];
        ++bar.pages;
        bar.hits += hits;
    }

    HitDistribution Take() { return std::move(m_result); }

private:
    static std::vector<const ContentsNodeTag*> Children(const ContentsNodeTag& node) {
        std::vector<const ContentsNodeTag*> list;
        for (const auto& child : node.children) list.push_back(child.get());
        return list;
    }

    const ContentsNodeTag& m_parent;
    RunFinder m_finder;
    std::unordered_map<const ContentsNodeTag*, size_t> m_barOf;
    HitDistribution m_result;
};

}  // namespace

HitDistribution DistributeHits(const ContentsNodeTag& parent, std::span<const uint32_t> entries,
                               std::span<const uint32_t> counts) {
    Counter counter(parent);
    const size_t n = std::min(entries.size(), counts.size());
    for (size_t i = 0; i < n; ++i) counter.Add(entries[i], counts[i]);
    return counter.Take();
}

HitDistribution DistributeHits(const ContentsNodeTag& parent, std::span<const SearchNodeTag> results) {
    Counter counter(parent);
    for (const SearchNodeTag& record : results) counter.Add(record.docIndex, record.hits);
    return counter.Take();
}
