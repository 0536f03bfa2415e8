// Queries that use the syntax: near pairs matched by position, words pages
// must not hold, and the keyword text the renderer marks for them.
#include <algorithm>

#include "text/codeconverter.h"
#include "search/index.h"
#include "search/termplaces.h"
#include "store/nearmarks.h"

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
// Moving from candidate to candidate pays when they are few beside the
// records of the word's shortest list (a block holds some 700), as in RunQuery.
constexpr uint64_t kCandidatesPerBlock = 64;

}  // namespace

void CIndex::MatchNear(std::u16string_view first, std::u16string_view second, uint32_t distance,
                       bool useVariants, std::vector<uint32_t>& entries, std::vector<uint32_t>& counts,
                       const std::vector<uint32_t>* within) const {
    entries.clear();
    counts.clear();
    std::vector<uint32_t> firstEntries, firstCounts, secondEntries, secondCounts;
    MatchTerm(first, useVariants, firstEntries, firstCounts, within);
    if (firstEntries.empty()) return;
    MatchTerm(second, useVariants, secondEntries, secondCounts, &firstEntries);
    std::vector<uint32_t> both;
    std::set_intersection(firstEntries.begin(), firstEntries.end(), secondEntries.begin(), secondEntries.end(),
                          std::back_inserter(both));
    if (both.empty()) return;

    CTermPlaces firstPlaces(*this, first, useVariants);
    CTermPlaces secondPlaces(*this, second, useVariants);
    if (!firstPlaces.CanMatch() || !secondPlaces.CanMatch()) return;
    std::vector<uint32_t> firstStarts, secondStarts;
    std::vector<NearSpan> spans;
    for (uint32_t entry : both) {
        firstPlaces.Find(entry, firstStarts);
        secondPlaces.Find(entry, secondStarts);
        if (firstPlaces.Broken() || secondPlaces.Broken()) {
            // A damaged list answers nothing rather than a short answer.
            if (m_brokenWord.empty()) Utf16ToUtf8(firstPlaces.Broken() ? first : second, m_brokenWord, true);
            entries.clear();
            counts.clear();
            return;
        }
        if (firstStarts.empty() || secondStarts.empty()) continue;
        NearMarkedSpans(firstStarts, firstPlaces.Length(), secondStarts, secondPlaces.Length(), distance, spans);
        if (spans.empty()) continue;
        entries.push_back(entry);
        counts.push_back(uint32_t(spans.size()));
    }
}

void CIndex::MatchItem(const QueryItem& item, bool useVariants, const std::vector<uint32_t>* within) {
    if (item.kind == QueryItem::kNear) {
        MatchNear(item.term, item.other, item.distance, useVariants, m_wordEntries, m_wordCounts, within);
    } else {
        MatchTerm(item.term, useVariants, m_wordEntries, m_wordCounts, within);
    }
}

void CIndex::RunItems(const std::vector<QueryItem>& items, bool useVariants, bool any) {
    std::vector<const QueryItem*> wanted, unwanted;
    for (const QueryItem& item : items) (item.excluded ? unwanted : wanted).push_back(&item);
    if (any) {
        for (const QueryItem* item : wanted) {
            MatchItem(*item, useVariants, nullptr);
            MergeWord(kUnion);
        }
    } else {
        // As RunQuery: the shortest list first, the later ones among its entries.
        std::vector<uint64_t> cost;
        for (const QueryItem* item : wanted) {
            uint64_t c = TermCost(item->term, useVariants);
            if (item->kind == QueryItem::kNear) c = std::min(c, TermCost(item->other, useVariants));
            cost.push_back(c);
        }
        std::vector<size_t> order(wanted.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] < cost[b]; });
        for (size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && m_resultEntries.empty()) break;
            const bool narrow = k > 0 && m_resultEntries.size() < cost[order[k]] * kCandidatesPerBlock;
            MatchItem(*wanted[order[k]], useVariants, narrow ? &m_resultEntries : nullptr);
            MergeWord(k == 0 ? kReplace : kIntersect);
        }
    }
    if (unwanted.empty() || m_resultEntries.empty()) return;
    // Only the pages found can be left out: the words are looked for among them.
    std::vector<uint32_t> candidates = m_resultEntries;
    std::sort(candidates.begin(), candidates.end());
    std::vector<uint32_t> dropped;
    for (const QueryItem* item : unwanted) {
        MatchItem(*item, useVariants, &candidates);
        dropped.insert(dropped.end(), m_wordEntries.begin(), m_wordEntries.end());
    }
    std::sort(dropped.begin(), dropped.end());
    size_t kept = 0;
    for (size_t i = 0; i < m_resultEntries.size(); ++i) {
        if (std::binary_search(dropped.begin(), dropped.end(), m_resultEntries[i])) continue;
        m_resultEntries[kept] = m_resultEntries[i];
        m_resultCounts[kept] = m_resultCounts[i];
        ++kept;
    }
    m_resultEntries.resize(kept);
    m_resultCounts.resize(kept);
    m_nResultEntries = int(kept);
}

std::u16string CIndex::MarkedKeywordText(std::u16string_view query, bool useVariants) const {
    // A search leaves its query with U+3000 between the words; the renderer
    // has always split keywords at both spaces.
    std::u16string spaced(query);
    std::replace(spaced.begin(), spaced.end(), u'\u3000', u' ');
    const ParsedQuery parsed = ParseQuery(spaced);
    if (parsed.problem) return {};  // a refused query marks nothing
    auto expanded = [&](std::u16string_view words) {
        if (!useVariants) return std::u16string(words);
        std::u16string joined;
        for (const std::u16string& form : ExpandVariants(words)) {
            if (!joined.empty()) joined += u' ';
            joined += form;
        }
        return joined;
    };
    if (!parsed.UsesSyntax()) return expanded(query);

    // A near pair's word: per character its written forms, "?" as it is;
    // characters without a slot drop out as in a search.
    auto nearWord = [&](std::u16string_view term) {
        std::u16string out;
        for (size_t i = 0; i < term.size();) {
            size_t units = 1;
            const uint32_t cp = CodePointAt(term, i, units);
            i += units;
            if (cp == u'?' || cp == 0xFF1F) {
                out += u'?';
                continue;
            }
            if (CharToSlot(cp) < 0) continue;
            const int group = useVariants ? FirstGroupOf(cp) : -1;
            if (group < 0) {
                AppendUtf16(out, cp);
                continue;
            }
            out += u'[';
            for (uint32_t member : m_variants.Groups()[size_t(group)]) {
                if (member <= kMaxCodePoint && CharToSlot(member) >= 0) AppendUtf16(out, member);
            }
            out += u']';
        }
        return out;
    };
    std::u16string text;
    std::u16string plain;
    for (const QueryItem& item : parsed.items) {
        if (item.excluded) continue;
        if (item.kind == QueryItem::kWord) {
            plain += (plain.empty() ? u"" : u" ") + item.term;
            continue;
        }
        if (!text.empty()) text += u' ';
        text += nearWord(item.term) + u"~";
        for (char c : std::to_string(item.distance)) text += char16_t(c);
        text += u"~" + nearWord(item.other);
    }
    if (!plain.empty()) {
        if (!text.empty()) text += u' ';
        text += expanded(plain);
    }
    return text;
}
