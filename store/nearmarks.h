// Near pairs ("A~B": two words within N characters of each other, either
// order) as the page view marks them and the index counts them: both find the
// words' places by index position (store/pagepositions.h) and pair them by
// NearMarkedSpans, so that a page the index lists shows its marks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A word's place: its first position and how many positions it spans.
struct NearSpan {
    uint32_t start = 0;
    uint32_t length = 0;
    bool operator==(const NearSpan&) const = default;
};

// The places a near pair marks on one page: every occurrence of either word
// (starts rising, each word of fixed length) that has an occurrence of the
// other at most distance positions before or after it, the two not
// overlapping; occurrences that overlap one another make one place. Rising.
void NearMarkedSpans(const std::vector<uint32_t>& startsA, uint32_t lengthA, const std::vector<uint32_t>& startsB,
                     uint32_t lengthB, uint32_t distance, std::vector<NearSpan>& spans);

// A near pair in the keyword text the renderer takes: "A~N~B", N in ASCII
// digits, each word a run of tokens: "?" (any one position), a character, or
// "[" its written forms "]" (any of them). The index's marked keyword text
// writes them (CIndex::MarkedKeywordText); the renderer marks them before
// every plain keyword, in one pass on the page as stored.
struct NearPattern {
    // One word: per position from its first character to its last, the code
    // points that match there; an empty list matches any position.
    struct Word {
        std::vector<std::vector<uint32_t>> tokens;
    };
    Word first;
    Word second;
    uint32_t distance = 0;
};

// Whether a renderer keyword (UTF-8) is a near pair.
bool IsNearKeyword(std::string_view keyword);
// False when it is not one of the form above, or a word has no character that
// holds an index slot (it then marks nothing, as the index finds nothing).
// Characters without a slot drop out, taking no position (as in a search), and
// "?" before the first character and after the last do not count.
bool ParseNearKeyword(std::string_view keyword, NearPattern& pattern);

// One place to mark in the text of a part: bytes [begin, end) of segment
// `segment` (SplitSegmentViews of the part).
struct ByteMark {
    uint32_t segment = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
};

// The places the near pairs mark in the part's text, in text order, those
// that overlap merged; target: 0 whole text, 1 main text, 2 annotations.
void FindNearMarks(std::string_view partText, const std::vector<NearPattern>& pairs, int target,
                   std::vector<ByteMark>& marks);

// The places that mark the characters at positions first .. last of the
// part's text: one for each segment they stand in, from its first such
// character to its last.
void FindStretchMarks(std::string_view partText, uint32_t first, uint32_t last, std::vector<ByteMark>& marks);
