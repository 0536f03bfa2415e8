/*
 * Finds a keyword that may hold the wildcards "*" and "?" in page text and copies the text out
 * with each match marked and anchored. ParsePattern breaks the keyword into literal pieces,
 * Highlighter sets up one finder per piece and two more for the tags that stop a "*", and Apply
 * moves through the text from left to right, trying the whole pattern once per round. Positions
 * are byte offsets, and the text's size stands for "not found". A caller that passes the same
 * counter to successive calls gets anchor numbers that run on.
 */
#include "store/highlight.h"

#include <charconv>
#include <cstring>

namespace {

constexpr std::string_view kParagraphBarrier = "<p>";
constexpr std::string_view kHeadingBarrier = "<h4>";
constexpr size_t kQuestionWidth = 3;  // one character from U+0800 to U+FFFF

// Splits one "*"-free piece of a keyword at "?"; the piece's item is already
// the last of items and receives the first literal run.
void SplitAtQuestion(std::string_view piece, std::vector<FilterItem>& items) {
    int32_t questions = 1;
    size_t pos = 0;
    while (pos < piece.size()) {
        size_t mark = piece.find('?', pos);
        if (mark == std::string_view::npos) mark = piece.size();
        if (mark > pos) {
            items.back().bytes.append(piece.substr(pos, mark - pos));
            items.back().gap = questions;
            items.push_back(FilterItem{FilterItem::AfterQuestion, {}, 0});
            questions = 1;
        } else {
            ++questions;
        }
        pos = mark + 1;
    }
    // Each run leaves an empty item ready for the next, so the last one is surplus. Trailing "?"
    // vanish with it, and a piece made of "?" alone leaves no item, so no item has empty bytes.
    items.pop_back();
}

}  // namespace

// "ab?c*d" gives "ab" (Leading), "c" (AfterQuestion, gap 1) and "d" (AfterStar). A keyword that
// opens with "*" has no Leading item; its first piece is AfterStar.
void ParsePattern(std::string_view keyword, std::vector<FilterItem>& items) {
    size_t pos = 0;
    while (pos < keyword.size()) {
        size_t star = keyword.find('*', pos);
        if (star == std::string_view::npos) star = keyword.size();
        if (star > pos) {
            items.push_back(FilterItem{pos == 0 ? FilterItem::Leading : FilterItem::AfterStar, {}, 0});
            SplitAtQuestion(keyword.substr(pos, star - pos), items);
        }
        pos = star + 1;
    }
}

size_t SubstringFinder::Search(size_t from) const {
    // memchr on the needle's last byte: in UTF-8 text that is a continuation
    // byte, far rarer than the few lead bytes of CJK characters.
    const size_t n = m_needle.size();
    if (n == 0) return from;
    // from must not exceed the text's size, or this unsigned difference would wrap.
    if (n > m_text.size() - from) return m_text.size();
    const char* const data = m_text.data();
    const char* const end = data + m_text.size();
    // The first place the needle's last byte can be: byte 12 for a 3-byte needle searched from 10.
    // Stepping back n - 1 from there therefore never lands before from.
    const char* p = data + from + n - 1;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, m_needle.back(), size_t(end - p)));
        if (!p) break;
        const char* start = p - (n - 1);
        if (std::memcmp(start, m_needle.data(), n - 1) == 0) return size_t(start - data);
        ++p;
    }
    return m_text.size();
}

void AppendAnchor(std::string& out, int32_t number) {
    // Room for ten digits and a sign. Short numbers are padded, so 7 becomes 0007, while 12345
    // keeps its five digits.
    char digits[12];
    const size_t n = size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    out.append("<a name=\"");
    if (n < 4) out.append(4 - n, '0');  // the counter never goes below 0
    out.append(digits, n);
    out.append("\"></a>");
}

// The finders hold views into the bytes of m_pattern's items, so the pattern must be complete
// before the first finder is built and must not change afterwards.
Highlighter::Highlighter(std::string_view keyword) {
    ParsePattern(keyword, m_pattern);
    m_finders.reserve(m_pattern.size() + 2);
    for (const FilterItem& item : m_pattern) m_finders.emplace_back(item.bytes);
    m_finders.emplace_back(kParagraphBarrier);
    m_finders.emplace_back(kHeadingBarrier);
    m_hits.reserve(m_pattern.size());
}

void Highlighter::Apply(std::string_view text, std::string& out, int32_t& counter) {
    if (m_pattern.empty()) {
        out.append(text);
        return;
    }
    // A finder's remembered answer belongs to the previous text and must be dropped.
    for (SubstringFinder& finder : m_finders) finder.Reset(text);
    SubstringFinder& paragraph = m_finders[m_pattern.size()];
    SubstringFinder& heading = m_finders[m_pattern.size() + 1];
    const size_t end = text.size();
    size_t copied = 0, pos = 0;
    // Each round starts with copied equal to pos, and the first item moves pos forward even when
    // it finds nothing, so the loop ends.
    while (copied < end) {
        m_hits.clear();
        for (size_t i = 0; i < m_pattern.size(); ++i) {
            const FilterItem& item = m_pattern[i];
            if (item.kind == FilterItem::Leading) {
                const size_t found = m_finders[i].Next(pos);
                if (found < end) m_hits.push_back(found);
                pos = found < end ? found + item.bytes.size() : end;
            } else if (item.kind == FilterItem::AfterStar) {
                if (pos == end) continue;
                // "*" does not reach past a paragraph or heading tag.
                const size_t found = m_finders[i].Next(pos);
                const size_t p = paragraph.Next(pos);
                const size_t h = heading.Next(pos);
                // For "a*b" on "a x<p>b", "a" ends at 1, "b" is found at 6 and the tag at 3. The
                // tag comes first, so there is no hit and pos moves to 6, just past the tag.
                if (p < found) {
                    pos = p + kParagraphBarrier.size();
                } else if (h < found) {
                    pos = h + kHeadingBarrier.size();
                } else if (found < end) {
                    m_hits.push_back(found);
                    pos = found + item.bytes.size();
                } else {
                    pos = end;
                }
            } else {
                const size_t skip = kQuestionWidth * size_t(item.gap);
                if (pos == end || skip >= end - pos) continue;
                // The piece must stand exactly here. For "a?b" with "a" at byte 0, pos is 1 and
                // "b" has to be at 1 + 3 = 4.
                const size_t at = pos + skip;
                const size_t found = m_finders[i].Next(at);
                if (found == at) {
                    m_hits.push_back(found);
                    pos = found + item.bytes.size();
                } else if (found == end) {
                    // The piece occurs nowhere from here on, so no later round can complete the
                    // pattern and the rest is copied unmarked.
                    pos = end;
                }
            }
        }
        // m_hits[k] belongs to m_pattern[k] only when every item has a hit, which the code below
        // relies on. Otherwise the text passed over is copied as it stands.
        if (m_hits.size() < m_pattern.size()) {
            out.append(text.substr(copied, pos - copied));
            copied = pos;
            continue;
        }
        out.append(text.substr(copied, m_hits[0] - copied));
        for (size_t k = 0; k < m_hits.size(); ++k) {
            AppendAnchor(out, counter++);
            out.append(kHitOpen);
            out.append(m_pattern[k].bytes);
            out.append(kHitClose);
            if (k + 1 == m_hits.size()) break;
            const size_t gapStart = m_hits[k] + m_pattern[k].bytes.size();
            const std::string_view between = text.substr(gapStart, m_hits[k + 1] - gapStart);
            // Characters matched by "?" are marked with an anchor of their own, so a match of
            // "a?b" uses three numbers: "a", the gap and "b". Text spanned by "*" is copied plain
            // and uses none.
            if (m_pattern[k + 1].kind == FilterItem::AfterQuestion) {
                out.append(kHitOpen);
                AppendAnchor(out, counter++);
                out.append(between);
                out.append(kHitClose);
            } else {
                out.append(between);
            }
        }
        copied = pos;
    }
}

void HighlightSegment(const Seg& segment, std::string_view keyword, std::string& out, int32_t& counter) {
    Highlighter(keyword).Apply(segment.text, out, counter);
}
