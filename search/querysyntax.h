// What a query says, word by word: words to find, words pages must not hold
// ("-word") and pairs of words near each other ("A~B", "A~20B"). Only ASCII
// characters that every earlier query refused mark the syntax, so a query
// without them means what it always meant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char16_t kExcludeMark = u'-';
inline constexpr char16_t kNearMark = u'~';
inline constexpr uint32_t kDefaultNearDistance = 10;
inline constexpr uint32_t kMaxNearDistance = 300;  // as far as "*" reaches

// Why a query cannot be searched, for a clear message.
struct QueryProblem {
    enum Kind {
        kNone,
        kEmpty,
        kBadCharacter,
        kWordTooLong,
        kOnlyExcluded,   // every word has "-"
        kBadExclusion,   // "-" alone, or "--word"
        kBadNear,        // "~" without a word on one side, or twice in a word
        kNearTooFar,     // "A~NB" with N above kMaxNearDistance
        kStarInNear,     // "*" in a word of a near pair
    } kind = kNone;
    char16_t character = 0;       // kBadCharacter
    std::u16string word;          // the word at fault (every kind but kNone, kEmpty, kOnlyExcluded)
    std::string Message() const;  // Japanese, UTF-8
    explicit operator bool() const { return kind != kNone; }
};

// One word of a query. A plain word and a near pair's words are terms as the
// index looks them up ("?" one character, "*" a gap, in plain words only).
struct QueryItem {
    enum Kind { kWord, kNear } kind = kWord;
    bool excluded = false;  // pages that hold it are left out
    std::u16string term;    // the word, or the near pair's first word
    std::u16string other;   // kNear: the second word
    uint32_t distance = 0;  // kNear: most characters between the two
};

struct ParsedQuery {
    std::vector<QueryItem> items;
    QueryProblem problem;
    // Whether any word uses "-" or "~": without them the query is an
    // and/or list of plain words, searched as it always was.
    bool UsesSyntax() const;
};

// Words are split at U+0020 only (a U+3000 stays inside the word, as the search
// has always taken it). On a problem, items is empty.
ParsedQuery ParseQuery(std::u16string_view query);
