// The stored document of a page; its characters hold index positions by the rule of store/pagepositions.h.
//
// Positions follow what the page view can mark. The highlighter matches bytes
// inside one segment (the main text or one annotation): "?" stands for three
// bytes, "*" for any bytes short of "<p>" or "<h4>". So between two characters
// of a segment the other bytes (tags, ASCII, line ends) take one position per
// three bytes, and where that cannot be (a segment boundary, a run whose length
// is no multiple of three, a "*" barrier) the gap is wider than any term reaches.
// The writer pads the runs it makes to whole positions, so that only segment
// boundaries need the wide gap.
#include <string_view>

#include "search/index.h"
#include "store/pagemodel.h"
#include "store/renderer.h"
#include "tools/builder/collectionwriter.h"
#include "tools/builder/textutil.h"

namespace {

// The cell without the text holds the page's style: line ends show as they are
// written, and the text cell is the wide one on either side.
constexpr std::string_view kStyleTextInSecond = "<style>td+td{white-space:pre-line}</style>";
constexpr std::string_view kStyleTextInFirst =
    "<style>td{white-space:pre-line;width:450px}td+td{width:80px}</style>";

// Three bytes, so that a line end is one position: "?" across it can be marked.
constexpr std::string_view kLineEnd = " \n ";
constexpr std::string_view kGaijiMark = "\xE3\x80\x93";  // 〓

// The end of the gaiji opened at text[open]: the next kGaijiClose, unless a
// line end or another kGaijiOpen comes first (then the opening byte stands alone
// and is dropped, taking no text with it); npos for none.
size_t GaijiClose(std::string_view text, size_t open) {
    const size_t close = text.find_first_of(std::string_view("\x01\x02\n", 3), open + 1);
    return close != std::string_view::npos && text[close] == kGaijiClose ? close : std::string_view::npos;
}

// "&", "<" and ">" as entities; in an attribute value '"' as well.
void AppendEscapedChar(char c, std::string& out, bool attribute = false) {
    switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        default:
            out += c;
    }
}

// The text of a cell, escaped. The bytes between two characters of a segment
// are padded to a multiple of three: with spaces after a blank (where they
// show as one), else with an empty comment.
class CCellWriter {
public:
    explicit CCellWriter(std::string& out) : m_out(out) {}

    // After an annotation tag: the next character starts a segment.
    void Boundary(std::string_view tag) {
        m_out += tag;
        m_afterChar = false;
    }

    void Text(std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (c == kGaijiOpen) {
                const size_t close = GaijiClose(text, i);
                if (close != std::string_view::npos) Gaiji(text.substr(i + 1, close - i - 1));
                i = close == std::string_view::npos ? i + 1 : close + 1;
                continue;
            }
            if (c == '\n' || c == ' ' || c == '\t') {
                m_out += c == '\n' ? kLineEnd : std::string_view(&c, 1);
                m_padAt = m_out.size();
                ++i;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) {  // no place in a page
                ++i;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x80) {
                AppendEscapedChar(c, m_out);
                ++i;
                continue;
            }
            const size_t at = i;
            const uint32_t cp = DecodeUtf8(text, i);
            if (HoldsPosition(cp, i - at))
                Character(text.substr(at, i - at));
            else
                m_out.append(text.substr(at, i - at));
        }
    }

private:
    void Character(std::string_view bytes) {
        const size_t run = m_out.size() - m_runStart;
        if (m_afterChar && run % 3 != 0) {
            const size_t missing = 3 - run % 3;
            if (m_padAt != std::string::npos)
                m_out.insert(m_padAt, missing, ' ');
            else
                m_out += missing == 1 ? "<!---->" : "<!-- -->";
        }
        m_out += bytes;
        m_afterChar = true;
        m_runStart = m_out.size();
        m_padAt = std::string::npos;
    }

    // A character the text cannot show: 〓 with its code as the title.
    void Gaiji(std::string_view code) {
        m_out += "<span title=\"";
        for (char c : code) {
            if (static_cast<unsigned char>(c) >= 0x20) AppendEscapedChar(c, m_out, true);
        }
        m_out += "\">";
        Character(kGaijiMark);
        m_out += "</span>";
    }

    std::string& m_out;
    bool m_afterChar = false;            // a character of this segment is written
    size_t m_runStart = 0;               // where the bytes after it begin
    size_t m_padAt = std::string::npos;  // just after the last blank of those bytes
};

// A title is plain text in the window's title bar: no markup, no line ends.
std::string TitleText(std::string_view title) {
    std::string out;
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == kGaijiOpen) {
            const size_t close = GaijiClose(title, i);
            if (close != std::string_view::npos) {
                out += kGaijiMark;
                i = close;
            }
        } else if (c == '\n' || c == '\t') {
            out += ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            AppendEscapedChar(c, out);
        }
    }
    return out;
}

}  // namespace

std::string RenderStoredPage(const CollectionPage& page) {
    std::string out;
    RenderStoredPage(page, out);
    return out;
}

void RenderStoredPage(const CollectionPage& page, std::string& out) {
    if (page.rawHtml) {
        out = *page.rawHtml;
        return;
    }
    thread_local std::string cell;
    cell.clear();
    CCellWriter writer(cell);
    for (const PageSegment& segment : page.segments) {
        if (segment.text.empty()) continue;
        if (segment.type == SegmentType::kAnnotation) {
            writer.Boundary(kAnnotationOpen);
            writer.Text(segment.text);
            writer.Boundary(kAnnotationClose);
        } else {
            writer.Text(segment.text);
        }
    }
    const bool textInFirst = page.pageNumber % 2 == 0;
    const std::string title = TitleText(page.title);
    out.clear();
    out.reserve(kPageHead.size() + kPageAfterTitle.size() + kPageBetweenCells.size() + kPageTail.size() +
                kStyleTextInFirst.size() + title.size() + cell.size());
    out += kPageHead;
    out += title;
    out += kPageAfterTitle;
    out += textInFirst ? std::string_view(cell) : kStyleTextInSecond;
    out += kPageBetweenCells;
    out += textInFirst ? kStyleTextInFirst : std::string_view(cell);
    out += kPageTail;
}

uint32_t TextCellChars(const std::string& storedPage, int32_t pageNumber) {
    thread_local std::vector<HTMLNode> nodes;
    nodes.clear();
    ParsePage(storedPage, nodes);
    return CountCellChars(nodes[PartForPage(pageNumber)].text());
}
