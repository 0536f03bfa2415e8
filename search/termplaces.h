// Where a term stands inside pages: the positions of its occurrences, read
// from the posting lists of its characters (the term lookup only counts them).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "search/postingcursor.h"

class CIndex;

class CTermPlaces {
public:
    // term: characters and "?" (any one position); a "*" makes it match
    // nothing. Characters without a slot drop out as in a search, and "?"
    // before the first character and after the last do not count.
    CTermPlaces(const CIndex& index, std::u16string_view term, bool useVariants);

    // False when the term has no occurrence anywhere.
    bool CanMatch() const { return m_canMatch; }
    // Positions from the first character to the last.
    uint32_t Length() const { return m_length; }
    // The first positions of the term's occurrences in entry, rising. Entries
    // must rise from call to call. Empty when the entry has none or a list
    // broke off on the way (Broken() tells).
    void Find(uint32_t entry, std::vector<uint32_t>& starts);
    bool Broken() const { return m_broken; }

private:
    struct Token {
        uint32_t relpos;
        size_t list;  // into m_lists
    };
    struct List {
        int32_t slot;
        PostingCursor cursor;
        bool ended = false;
        int64_t readEntry = -1;  // the entry positions holds
        std::vector<uint32_t> positions;
    };
    // Reads the list's positions in entry; false when it has none there.
    bool Read(List& list, uint32_t entry);

    std::vector<Token> m_tokens;
    std::vector<List> m_lists;
    uint32_t m_length = 0;
    bool m_canMatch = false;
    bool m_broken = false;
};
