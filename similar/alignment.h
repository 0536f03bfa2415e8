// Local alignment of a passage with a page (Smith–Waterman): the stretch of
// the page that shares most of the passage in order, and how they line up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One character taking part: its code point, the key it compares by (its
// index slot, or with variants the slot of its variant group), and on the
// page whether it stands in a note and its index position.
struct AlignUnit {
    uint32_t cp = 0;
    int32_t key = 0;
    bool note = false;
    uint32_t position = 0;
};

// The scores, which the manual explains: a character the page has as the
// passage has it (or in another written form of the same character) counts
// +2, one in its place that differs -1, one the page leaves out or adds -2; a
// character of a note on the page that the passage lacks costs nothing, so a
// note inserted into a parallel does not break it.
inline constexpr int32_t kAlignSame = 2;
inline constexpr int32_t kAlignDifferent = -1;
inline constexpr int32_t kAlignGap = -2;
inline constexpr int32_t kAlignNoteGap = 0;

enum class AlignKind : uint8_t {
    kSame,       // the same character
    kVariant,    // another written form of it
    kDifferent,  // another character in its place
    kOmitted,    // the page leaves the passage's character out
    kInserted,   // the page adds a character
    kNote,       // a character of a note on the page
};

struct AlignedColumn {
    uint32_t passage = 0;  // 0: none
    uint32_t page = 0;     // 0: none
    AlignKind kind = AlignKind::kSame;
};

struct Alignment {
    int32_t score = 0;
    size_t passageFirst = 0, passageLast = 0;  // units aligned, inclusive
    size_t pageFirst = 0, pageLast = 0;
    std::vector<AlignedColumn> columns;
};

class CAligner {
public:
    // The best local score of the passage against the page; 0 when nothing matches.
    int32_t BestScore(const std::vector<AlignUnit>& passage, const std::vector<AlignUnit>& page);
    // The best local alignment, traced back; score 0 and no columns when nothing matches.
    Alignment Align(const std::vector<AlignUnit>& passage, const std::vector<AlignUnit>& page);

private:
    std::vector<int32_t> m_row;   // scores of the row above, then of this one
    std::vector<uint8_t> m_from;  // per cell: how its score was reached
};
