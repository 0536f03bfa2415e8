// Queries: checking, and merging word results into the result set.
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "text/codeconverter.h"
#include "search/index.h"

int CountKeywords(std::u16string_view query) {
    if (ParseQuery(query).problem.kind == QueryProblem::kBadCharacter) return 0;
    int words = 0;
    bool inWord = false;
    for (char16_t u : query) {
        const bool separator = u == u' ' || u == u'\u3000';
        if (!separator && !inWord) ++words;
        inWord = !separator;
    }
    return words;
}

QueryProblem CheckQuery(std::u16string_view query) {
    return ParseQuery(query).problem;
}

bool CIndex::SearchAll(std::u16string& query, bool useVariants) {
    return Search(query, useVariants, false);
}

bool CIndex::SearchAny(std::u16string& query, bool useVariants) {
    return Search(query, useVariants, true);
}

bool CIndex::Search(std::u16string& query, bool useVariants, bool any) {
    const ParsedQuery parsed = ParseQuery(query);
    if (parsed.problem) return false;
    m_resultEntries.clear();
    m_resultCounts.clear();
    m_nResultEntries = 0;
    m_searchProblem = {};
    m_brokenWord.clear();
    if (IsOpen() && !m_bSizesChecked) {
        m_sizeProblem = CheckFileSizes();
        m_bSizesChecked = true;
    }
    if (!IsOpen() || m_sizeProblem) {
        OpenProblem why = IsOpen() ? m_sizeProblem : m_openProblem;
        if (!why) why.kind = OpenProblem::kMissing;  // never opened: there is no index
        Refuse(std::move(why));
        std::replace(query.begin(), query.end(), u' ', u'\u3000');  // as a search leaves it
        return true;
    }
    RunQuery(query, parsed, useVariants, any);
    if (!m_brokenWord.empty()) {
        OpenProblem broken;
        broken.kind = OpenProblem::kBrokenList;
        broken.file = m_dataPath;
        broken.header = m_headerPath;
        broken.word = m_brokenWord;
        Refuse(std::move(broken));
    }
    return true;
}

void CIndex::RunQuery(std::u16string& query, const ParsedQuery& parsed, bool useVariants, bool any) {
    if (parsed.UsesSyntax()) {
        std::replace(query.begin(), query.end(), u' ', u'\u3000');  // as every search leaves it
        RunItems(parsed.items, useVariants, any);
        return;
    }
    std::vector<std::u16string_view> words;
    size_t wordStart = 0;
    for (size_t i = 0; i < query.size(); ++i) {
        if (query[i] == u' ') {
            query[i] = u'\u3000';
            if (i > wordStart) words.push_back(std::u16string_view(query).substr(wordStart, i - wordStart));
            wordStart = i + 1;
        } else if (i + 1 == query.size()) {
            words.push_back(std::u16string_view(query).substr(wordStart));
        }
    }
    if (any || words.size() == 1) {
        for (std::u16string_view word : words) SearchTerm(word, any ? kUnion : kReplace, useVariants);
        return;
    }
    // The entries of an "and" query are those every word has, with the hits
    // added up, in whatever order the words are looked up: the word with the
    // shortest list goes first, and the later words need only look at its entries.
    std::vector<uint64_t> cost;
    for (std::u16string_view word : words) cost.push_back(TermCost(word, useVariants));
    std::vector<size_t> order(words.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] < cost[b]; });
    for (size_t k = 0; k < order.size(); ++k) {
        // Moving from candidate to candidate pays when they are few beside the
        // records of the word's shortest list (a block holds some 700).
        constexpr uint64_t kCandidatesPerBlock = 64;
        const bool narrow = k > 0 && m_resultEntries.size() < cost[order[k]] * kCandidatesPerBlock;
        SearchTerm(words[order[k]], k == 0 ? kReplace : kIntersect, useVariants, narrow);
    }
}

void CIndex::SearchTerm(std::u16string_view word, MergeMode mode, bool useVariants, bool narrow) {
    // Intersecting with an empty set stays empty: the word need not be looked up.
    if (mode == kIntersect && m_resultEntries.empty()) return;
    // The word's lists and the kept set live in buffers of the index that are
    // swapped, not freed: long results are not allocated afresh on every query.
    std::vector<uint32_t>& entries = m_wordEntries;
    std::vector<uint32_t>& counts = m_wordCounts;
    MatchTerm(word, useVariants, entries, counts, narrow ? &m_resultEntries : nullptr);
    MergeWord(mode);
}

void CIndex::MergeWord(MergeMode mode) {
    std::vector<uint32_t>& entries = m_wordEntries;
    std::vector<uint32_t>& counts = m_wordCounts;
    if (mode == kReplace) {
        m_resultEntries.swap(entries);
        m_resultCounts.swap(counts);
    } else if (mode == kIntersect) {
        // An "and" set rises, as does every word's output: one merge walk,
        // which writes every step and keeps the write only where both agree,
        // so that it does not branch on their order.
        std::vector<uint32_t>& keptEntries = m_keptEntries;
        std::vector<uint32_t>& keptCounts = m_keptCounts;
        const size_t room = std::min(entries.size(), m_resultEntries.size()) + 1;
        if (keptEntries.size() < room) {
            keptEntries.resize(room);
            keptCounts.resize(room);
        }
        size_t i = 0, old = 0, kept = 0;
        while (i < entries.size() && old < m_resultEntries.size()) {
            const uint32_t mine = entries[i], theirs = m_resultEntries[old];
            keptEntries[kept] = mine;
            keptCounts[kept] = counts[i] + m_resultCounts[old];
            kept += mine == theirs;
            i += mine <= theirs;
            old += theirs <= mine;
        }
        keptEntries.resize(kept);
        keptCounts.resize(kept);
        m_resultEntries.swap(keptEntries);
        m_resultCounts.swap(keptCounts);
    } else {
        MergeUnion(entries, counts);
    }
    m_nResultEntries = static_cast<int>(m_resultEntries.size());
}

void CIndex::MergeUnion(const std::vector<uint32_t>& entries, const std::vector<uint32_t>& counts) {
    // The entries of a sound index lie below the page store's count, so a table
    // by entry number finds each in one step; larger numbers only come from a
    // damaged index and take the hash map.
    const uint32_t limit = uint32_t(std::max(m_fileList.GetTotal(), 0));
    if (!entries.empty() && entries.back() >= limit) return MergeUnionSparse(entries, counts);
    if (m_placeOf.size() < limit) m_placeOf.resize(limit);
    if (++m_placeStamp == 0) {  // stamps wrapped: forget every old mark
        std::fill(m_placeOf.begin(), m_placeOf.end(), Place{});
        m_placeStamp = 1;
    }
    const uint32_t stamp = m_placeStamp;
    for (size_t i = 0; i < m_resultEntries.size(); ++i) {
        const uint32_t e = m_resultEntries[i];
        if (e >= limit) return MergeUnionSparse(entries, counts);
        m_placeOf[e] = Place{stamp, uint32_t(i)};
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        Place& place = m_placeOf[entries[i]];
        if (place.stamp == stamp) {
            m_resultCounts[place.index] += counts[i];
        } else {
            place = Place{stamp, uint32_t(m_resultEntries.size())};
            m_resultEntries.push_back(entries[i]);
            m_resultCounts.push_back(counts[i]);
        }
    }
}

void CIndex::MergeUnionSparse(const std::vector<uint32_t>& entries, const std::vector<uint32_t>& counts) {
    std::unordered_map<uint32_t, size_t> where;
    where.reserve(m_resultEntries.size() + entries.size());
    for (size_t i = 0; i < m_resultEntries.size(); ++i) where.emplace(m_resultEntries[i], i);
    for (size_t i = 0; i < entries.size(); ++i) {
        auto [it, added] = where.emplace(entries[i], m_resultEntries.size());
        if (added) {
            m_resultEntries.push_back(entries[i]);
            m_resultCounts.push_back(counts[i]);
        } else {
            m_resultCounts[it->second] += counts[i];
        }
    }
}
