/*
 * Turns a term into tokens, each pairing a position relative to the first character with a posting
 * list, and finds the term by intersecting those lists. The constructor opens one cursor per
 * distinct slot; for an entry, Find has Read decode each list's positions, then drops the starts
 * that some token does not confirm.
 */
#include "search/termplaces.h"

#include <algorithm>

#include "text/codeconverter.h"
#include "search/index.h"

CTermPlaces::CTermPlaces(const CIndex& index, std::u16string_view term, bool useVariants) {
    uint32_t pos = 0;
    for (size_t i = 0; i < term.size();) {
        size_t units = 1;
        const uint32_t cp = CodePointAt(term, i, units);
        i += units;
        if (cp == u'*') return;
        if (cp == u'?' || cp == 0xFF1F) {
            ++pos;
            continue;
        }
        int32_t slot = CharToSlot(cp);
        // A dropped character takes no position, so its neighbours count as adjacent.
        if (slot < 0) continue;
        if (useVariants) index.FoldVariant(cp, slot);
        // Characters that end in the same slot share one list, so an entry's positions are decoded
        // once for all of them.
        auto same = std::find_if(m_lists.begin(), m_lists.end(), [slot](const List& l) { return l.slot == slot; });
        if (same == m_lists.end()) {
            List& list = m_lists.emplace_back();
            list.slot = slot;
            if (!index.StartCursor(slot, list.cursor, index.KeepsSkipPoints())) return;
            list.cursor.ReadEntryHeader();
            same = m_lists.end() - 1;
        }
        m_tokens.push_back({pos++, size_t(same - m_lists.begin())});
    }
    if (m_tokens.empty()) return;
    // For "?A?B" the tokens stand at 1 and 3, become 0 and 2, and the length is 3.
    const uint32_t base = m_tokens.front().relpos;
    for (Token& t : m_tokens) t.relpos -= base;
    m_length = m_tokens.back().relpos + 1;
    m_canMatch = true;
}

bool CTermPlaces::Read(List& list, uint32_t entry) {
    if (list.readEntry == int64_t(entry)) return true;
    if (list.ended) return false;
    PostingCursor& cursor = list.cursor;
    if (cursor.Failed()) {
        m_broken = true;
        list.ended = true;
        return false;
    }
    if (!cursor.SkipTo(entry)) {
        m_broken = m_broken || cursor.Failed();
        list.ended = true;
        return false;
    }
    // The list lacks this entry but has not ended, so later entries can still be read.
    if (cursor.entryNo != entry) return false;
    list.positions.clear();
    // The first value is absolute, the rest are gaps: 5, 3, 4 give 5, 8, 12.
    uint32_t at = cursor.ReadPosition();
    list.positions.push_back(at);
    while (cursor.bytesLeft > 0 && !cursor.Failed()) {
        at += cursor.ReadPosition();
        list.positions.push_back(at);
    }
    if (cursor.Failed()) {  // a record that breaks off is not trusted
        m_broken = true;
        list.ended = true;
        return false;
    }
    list.readEntry = entry;
    return true;
}

void CTermPlaces::Find(uint32_t entry, std::vector<uint32_t>& starts) {
    starts.clear();
    if (!m_canMatch) return;
    for (List& list : m_lists) {
        if (!Read(list, entry)) return;
    }
    starts = m_lists[m_tokens[0].list].positions;
    for (size_t t = 1; t < m_tokens.size() && !starts.empty(); ++t) {
        const std::vector<uint32_t>& positions = m_lists[m_tokens[t].list].positions;
        const uint32_t relpos = m_tokens[t].relpos;
        size_t kept = 0, j = 0;
        for (uint32_t s : starts) {
            // 64 bits keep the sum from wrapping. With starts 3 and 7, relpos 2 and positions 5
            // and 8, the 5 keeps start 3, while 9 runs off the end and drops 7.
            const uint64_t want = uint64_t(s) + relpos;
            while (j < positions.size() && positions[j] < want) ++j;
            if (j == positions.size()) break;
            if (positions[j] == want) starts[kept++] = s;
        }
        starts.resize(kept);
    }
}
