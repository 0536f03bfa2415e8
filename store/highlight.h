// Marks every occurrence of one keyword in a segment of a page cell, each
// place preceded by a numbered anchor the view can jump to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/pagemodel.h"

inline constexpr std::string_view kHitOpen = "<b style='color:red;background:#D9D9D9;'>";
inline constexpr std::string_view kHitClose = "</b>";
// A near pair's place looks the same; the class tells where it ends.
inline constexpr std::string_view kNearHitOpen = "<b style='color:red;background:#D9D9D9;' class=near>";

// One literal piece of a keyword; "*" and "?" separate the pieces.
struct FilterItem {
    enum Kind : int32_t { AfterStar = 0, AfterQuestion = 1, Leading = 2 };
    int32_t kind = Leading;
    std::string bytes;
    int32_t gap = 0;  // AfterQuestion: the number of "?" before this piece
};

// Appends the pattern of a UTF-8 keyword to items.
void ParsePattern(std::string_view keyword, std::vector<FilterItem>& items);

// Appends the segment's text to out with every full match of the keyword
// marked; counter numbers the anchors and advances by one per anchor.
void HighlightSegment(const Seg& segment, std::string_view keyword, std::string& out, int32_t& counter);

// Appends the anchor "<a name="%04d"></a>" for number.
void AppendAnchor(std::string& out, int32_t number);

// The first occurrence of a needle at or after a position, or the text's size.
// The last answer is kept and reused while it still holds, so a scan whose
// start positions only move forward reads the text once.
class SubstringFinder {
public:
    explicit SubstringFinder(std::string_view needle) : m_needle(needle) {}

    void Reset(std::string_view text) {
        m_text = text;
        m_valid = false;
    }
    size_t Next(size_t from) {
        if (!m_valid || from < m_from || from > m_found) {
            m_from = from;
            m_found = Search(from);
            m_valid = true;
        }
        return m_found;
    }

private:
    size_t Search(size_t from) const;

    std::string_view m_needle;
    std::string_view m_text;
    bool m_valid = false;
    size_t m_from = 0;
    size_t m_found = 0;
};

// HighlightSegment for one keyword over many segments: the pattern is parsed once.
class Highlighter {
public:
    explicit Highlighter(std::string_view keyword);
    Highlighter(const Highlighter&) = delete;
    Highlighter& operator=(const Highlighter&) = delete;

    void Apply(std::string_view text, std::string& out, int32_t& counter);

private:
    std::vector<FilterItem> m_pattern;
    std::vector<SubstringFinder> m_finders;  // one per item, then "<p>" and "<h4>"
    std::vector<size_t> m_hits;
};
