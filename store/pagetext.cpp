/*
 * Turns a rendered page into plain text with the places of its hits. Render has the renderer write
 * HTML and note where each pass's anchors end; ReadDocument reads that HTML into characters, marks
 * and anchor positions, and FindHits groups the anchors into hits. The grouping rests on the
 * shapes RenderKeywords works out beforehand, in the order of the passes. Positions count
 * characters, not bytes, and the start offsets and marks hold one entry for each character, so
 * they must grow and shrink together.
 */
#include "store/pagetext.h"

#include <algorithm>
#include <cstring>

#include "text/codeconverter.h"
#include "store/filelist.h"
#include "store/highlight.h"
#include "store/nearmarks.h"
#include "store/renderer.h"

namespace {

constexpr uint8_t kHitMark = 1;   // inside hit markup
constexpr uint8_t kNearMark = 2;  // inside a near pair's

// The two bits are independent, so a character inside both kinds of markup keeps both, and
// FindNearHits can test for its own bit alone.
uint8_t MarkOf(size_t hitDepth, size_t nearDepth) {
    return uint8_t((hitDepth > 0 ? kHitMark : 0) | (nearDepth > 0 ? kNearMark : 0));
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The lower-case name of a tag ("<...>"), without a leading "/".
std::string_view TagName(std::string_view tag, char* buffer, size_t capacity) {
    size_t i = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
    size_t n = 0;
    for (; i + 1 < tag.size() && IsAsciiAlnum(tag[i]); ++i) {
        // The empty name matches none of the names compared with, so such a tag is passed over
        // without adding text.
        if (n == capacity) return {};  // longer than any name we look for
        buffer[n++] = AsciiLower(tag[i]);
    }
    return std::string_view(buffer, n);
}

bool BreaksText(std::string_view name) {
    static constexpr std::string_view kBreaking[] = {"br",  "p",     "h1", "h2",    "h3", "h4",
                                                     "h5",  "h6",    "td", "tr",    "th", "title",
                                                     "div", "table", "li", "center"};
    return std::find(std::begin(kBreaking), std::end(kBreaking), name) != std::end(kBreaking);
}

bool IsWhiteSpace(std::string_view c) {
    return c.size() == 1 && (c[0] == ' ' || c[0] == '\t' || c[0] == '\r' || c[0] == '\n');
}

// The character an entity names, or 0 when it is not one we know.
uint32_t EntityValue(std::string_view entity) {
    if (entity == "amp") return '&';
    if (entity == "lt") return '<';
    if (entity == "gt") return '>';
    if (entity == "quot") return '"';
    if (entity == "apos") return '\'';
    // As an ordinary blank it is folded with the white space around it by AddChar.
    if (entity == "nbsp") return ' ';
    if (entity.size() < 2 || entity[0] != '#') return 0;
    const bool hex = entity[1] == 'x' || entity[1] == 'X';
    uint32_t value = 0;
    for (char c : entity.substr(hex ? 2 : 1)) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f')
            digit = AsciiLower(c) - 'a' + 10;
        // Testing the range before multiplying keeps the sum within 32 bits: value is at most
        // 0x10FFFF here, and 16 times that plus 15 is 0x10FFFFF.
        if (digit < 0 || value > 0x10FFFF) return 0;
        value = value * (hex ? 16 : 10) + uint32_t(digit);
    }
    // Surrogates are no characters of their own and give 0, as an unknown name does; the caller
    // then keeps the "&" as text.
    return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) ? value : 0;
}

size_t Utf8Length(unsigned char lead) {
    // A stray continuation byte or a lead that is out of range counts as one byte, so loops that
    // step by this length move on.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
}

size_t CharCountOf(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size(); i += Utf8Length(static_cast<unsigned char>(utf8[i]))) ++n;
    return n;
}

// The number of an anchor as the highlighter writes it, "<a name="%04d">"; -1
// for any other tag.
int64_t AnchorNumber(std::string_view tag) {
    constexpr std::string_view kOpen = "<a name=\"";
    constexpr std::string_view kClose = "\">";
    if (!tag.starts_with(kOpen) || !tag.ends_with(kClose)) return -1;
    const std::string_view digits = tag.substr(kOpen.size(), tag.size() - kOpen.size() - kClose.size());
    // "%04d" pads to four digits and no further: "0012" is 12, while "00123" cannot come from it.
    // Nine digits at most keep the value within int32_t.
    if (digits.size() < 4 || digits.size() > 9 || (digits.size() > 4 && digits[0] == '0')) return -1;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Where the body starts: after the first closing title tag, or at the start
// when there is none. The title is the window's, not the page's.
size_t BodyStart(std::string_view html, std::string_view* title = nullptr) {
    char buffer[8];
    size_t titleStart = std::string_view::npos;  // just after the opening title tag
    for (size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', lt + 1)) {
        const size_t gt = html.find('>', lt);
        if (gt == std::string_view::npos) break;
        const std::string_view tag = html.substr(lt, gt + 1 - lt);
        if (TagName(tag, buffer, sizeof buffer) != "title") continue;
        if (tag.size() > 1 && tag[1] != '/') {
            // Only the first opening tag counts; a second one before the closing tag stays in the
            // title's text.
            if (titleStart == std::string_view::npos) titleStart = gt + 1;
            continue;
        }
        if (title && titleStart != std::string_view::npos && titleStart <= lt)
            *title = html.substr(titleStart, lt - titleStart);
        return gt + 1;
    }
    return 0;
}

// The title's text without the blanks around it.
std::string TrimmedTitle(std::string_view title) {
    const size_t first = title.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = title.find_last_not_of(" \t\r\n");
    return std::string(title.substr(first, last + 1 - first));
}

}  // namespace

// Works out one shape for each pass of the renderer, so that FindHits can pair shape k with pass
// k.
RenderKeywords::RenderKeywords(std::u16string_view keywordText)
    : m_keywords(SplitRenderKeywords(keywordText)) {
    // The passes in the renderer's order: the near pairs' first, if any.
    for (const std::string& keyword : m_keywords) {
        NearPattern pair;
        if (IsNearKeyword(keyword) && ParseNearKeyword(keyword, pair)) {
            // All pairs share one shape because the renderer marks them in a single pass; one that
            // parses is enough. Each place has one anchor.
            m_shapes.push_back(Shape{1, 0, true});
            break;
        }
    }
    for (const std::string& keyword : m_keywords) {
        // Skips every near keyword, also one that does not parse, since it has no plain pass.
        if (IsNearKeyword(keyword)) continue;
        std::vector<FilterItem> pattern;
        ParsePattern(keyword, pattern);
        Shape shape;
        // An item of kind AfterQuestion takes two anchors and any other takes one: a plain item
        // followed by an AfterQuestion one makes three per hit.
        for (const FilterItem& item : pattern)
            shape.anchorsPerHit += item.kind == FilterItem::AfterQuestion ? 2 : 1;
        if (!pattern.empty()) shape.lastPieceChars = uint32_t(CharCountOf(pattern.back().bytes));
        // An empty pattern gets its shape too; leaving it out would shift the shapes after it
        // against their passes.
        m_shapes.push_back(shape);
    }
}

// Leaves m_passEnds and m_html alone: ReadDocument calls this after the renderer has filled them,
// and FindHits still needs the pass ends.
void CPageText::Clear() {
    m_text.clear();
    m_charStart.clear();
    m_marked.clear();
    m_anchorAt.clear();
    m_hits.clear();
    m_bold.clear();
    m_title.clear();
}

std::string_view CPageText::Chars(size_t begin, size_t end) const {
    end = std::min(end, CharCount());
    if (begin >= end) return {};
    const size_t from = m_charStart[begin];
    // The last character has no successor to mark its end, so the end of the text does.
    const size_t to = end < CharCount() ? m_charStart[end] : m_text.size();
    return std::string_view(m_text).substr(from, to - from);
}

int64_t CPageText::AnchorPosition(int32_t anchor) const {
    if (anchor < 0 || anchor >= AnchorCount() || m_anchorAt[anchor] < 0) return -1;
    // An anchor after trailing white space stands at the end of the text.
    return std::min<int64_t>(m_anchorAt[anchor], int64_t(CharCount()));
}

// Folds a run of white space into one blank and drops it at the start of the text. Blanks carry no
// mark even inside hit markup, which is why FindNearHits has to step over them.
void CPageText::AddChar(std::string_view c, uint8_t mark) {
    if (IsWhiteSpace(c)) {
        if (m_text.empty() || m_text.back() == ' ') return;
        c = " ";
        mark = 0;
    }
    m_charStart.push_back(uint32_t(m_text.size()));
    m_text.append(c);
    m_marked.push_back(mark);
}

void CPageText::ReadDocument(std::string_view html, int32_t anchors) {
    Clear();
    // -1 stands for an anchor not met in the HTML; AnchorPosition passes it on.
    m_anchorAt.assign(size_t(std::max(anchors, 0)), -1);
    size_t hitDepth = 0;   // open <b> elements that are hit markup
    size_t nearDepth = 0;  // of them, a near pair's
    std::string_view title;
    size_t i = BodyStart(html, &title);
    m_title = TrimmedTitle(title);
    char nameBuffer[8];
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            const size_t end = html.find('>', i);
            if (end == std::string_view::npos) break;
            const std::string_view tag = html.substr(i, end + 1 - i);
            const std::string_view name = TagName(tag, nameBuffer, sizeof nameBuffer);
            const bool closing = tag.size() > 1 && tag[1] == '/';
            if ((name == "style" || name == "script") && !closing) {  // no text: on to its end tag
                const size_t close = html.find(name == "style" ? "</style>" : "</script>", end + 1);
                // Goes to the end tag, not past it, so the next round reads it like any other tag.
                // Without one the rest of the document holds no text.
                i = close == std::string_view::npos ? html.size() : close;
                continue;
            }
            if (name == "b" && closing) {
                if (!m_bold.empty()) {
                    // Each closing tag undoes just what its own opening tag added, so the depths
                    // cannot fall below zero. A plain bold element inside a hit pops 0 and leaves
                    // the hit open.
                    hitDepth -= m_bold.back() != 0;
                    nearDepth -= m_bold.back() == 2;
                    m_bold.pop_back();
                }
            } else if (name == "b") {
                // 0 is plain bold, 1 a hit and 2 a near pair's hit. A near pair counts in both
                // depths, so its characters get both marks.
                m_bold.push_back(tag == kHitOpen ? 1 : tag == kNearHitOpen ? 2 : 0);
                hitDepth += m_bold.back() != 0;
                nearDepth += m_bold.back() == 2;
            } else if (name == "a" && !closing) {
                const int64_t number = AnchorNumber(tag);
                // The first element of a name is where the view goes.
                if (number >= 0 && number < int64_t(m_anchorAt.size()) && m_anchorAt[number] < 0)
                    m_anchorAt[number] = int32_t(CharCount());
            } else if (BreaksText(name)) {
                // Keeps the words on both sides of a line or cell break apart; AddChar drops the
                // blank where one is there already.
                AddChar(" ", 0);
            }
            i = end + 1;
            continue;
        }
        if (c == '&') {
            // An entity is at most ten bytes long.
            const size_t semicolon = html.substr(0, i + 11).find(';', i);
            if (semicolon != std::string_view::npos) {
                if (const uint32_t value = EntityValue(html.substr(i + 1, semicolon - i - 1))) {
                    std::u16string unit;
                    AppendUtf16(unit, value);
                    std::string utf8;
                    Utf16ToUtf8(unit, utf8, true);
                    AddChar(utf8, MarkOf(hitDepth, nearDepth));
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        // A character cut off at the end of the HTML takes the bytes that are left.
        const size_t length = std::min(Utf8Length(static_cast<unsigned char>(c)), html.size() - i);
        AddChar(html.substr(i, length), MarkOf(hitDepth, nearDepth));
        i += length;
    }
    // AddChar leaves one blank at most, so a single removal is enough; all three containers must
    // lose the entry.
    if (!m_text.empty() && m_text.back() == ' ') {
        m_text.pop_back();
        m_charStart.pop_back();
        m_marked.pop_back();
    }
}

// Each pass end is the number just past that pass's last anchor, so a pass owns the anchors from
// first up to stop. With ends 4 and 10 and two anchors per hit in the first pass, its hits start
// at anchors 0 and 2, and the second pass starts at 4.
void CPageText::FindHits(const RenderKeywords& keywords) {
    int32_t first = 0;  // of the current keyword's anchors
    for (size_t k = 0; k < m_passEnds.size() && k < keywords.m_shapes.size(); ++k) {
        const RenderKeywords::Shape& shape = keywords.m_shapes[k];
        const int32_t stop = m_passEnds[k];
        if (shape.near) {
            FindNearHits(first, stop);
            first = stop;
            continue;
        }
        // A pass writes its hits' anchors one hit after the other.
        for (int32_t anchor = first; shape.anchorsPerHit > 0 && anchor + shape.anchorsPerHit <= stop;
             anchor += shape.anchorsPerHit) {
            const int64_t begin = AnchorPosition(anchor);
            const int64_t last = AnchorPosition(anchor + shape.anchorsPerHit - 1);
            // A hit whose first or last anchor is not in the text is left out, but its anchors are
            // still stepped over, so the later groups stay aligned.
            if (begin < 0 || last < 0) continue;
            // The last anchor stands before the final piece, so the piece's length is added: an
            // anchor at 20 and three characters give the end 23, exclusive.
            const int64_t end = std::min<int64_t>(last + shape.lastPieceChars, int64_t(CharCount()));
            m_hits.push_back({uint32_t(begin), uint32_t(std::max(begin, end)), anchor});
        }
        first = stop;
    }
    // The passes each run through the page, so their hits interleave. Hits at one place keep the
    // order of their anchors, which is that of the passes.
    std::sort(m_hits.begin(), m_hits.end(), [](const PageHit& a, const PageHit& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.anchor < b.anchor;
    });
}

void CPageText::FindNearHits(int32_t first, int32_t stop) {
    // A place is one anchor and one mark; it ends where its marked characters
    // do (blanks inside it go on), before the next place at the latest.
    for (int32_t anchor = first; anchor < stop; ++anchor) {
        const int64_t begin = AnchorPosition(anchor);
        if (begin < 0) continue;
        int64_t limit = int64_t(CharCount());
        // The next anchor limits this place only when it is known and not before it; a missing one
        // gives -1, which fails the test.
        if (anchor + 1 < stop && AnchorPosition(anchor + 1) >= begin) limit = AnchorPosition(anchor + 1);
        int64_t end = begin;
        for (int64_t c = begin; c < limit; ++c) {
            if (m_marked[size_t(c)] & kNearMark) {
                // Only a marked character moves the end, so blanks count just when marked text
                // follows: marks at 10, 11 and 13 with a blank at 12 and plain text at 14 give the
                // end 14.
                end = c + 1;
            } else if (Chars(size_t(c), size_t(c) + 1) != " ") {
                break;
            }
        }
        m_hits.push_back({uint32_t(begin), uint32_t(end), anchor});
    }
}

void CPageText::Render(std::string page, int32_t pageNumber, const RenderKeywords& keywords, int target) {
    m_passEnds.clear();
    m_html.clear();
    const int32_t anchors =
        RenderStoredPage(std::move(page), pageNumber, keywords.Keywords(), target, m_html, &m_passEnds);
    // Must come before FindHits, which turns anchors into character positions by what is read
    // here.
    ReadDocument(m_html, anchors);
    FindHits(keywords);
}

bool CPageText::Render(CFileList& store, uint32_t entry, const RenderKeywords& keywords, int target) {
    // The last call moved the string away, which leaves its content unspecified.
    m_page.clear();
    if (!store.ReadEntry(entry, m_page)) {
        // Drops the text and hits of the page before, so a failed read does not show them as this
        // entry's.
        Clear();
        return false;
    }
    int32_t number = 0;
    // An entry whose name gives no page number is rendered as page 0.
    if (!store.GetEntryName(entry, m_name) || !CFileList::PageNumberOfName(m_name, number)) number = 0;
    Render(std::move(m_page), number, keywords, target);
    return true;
}
