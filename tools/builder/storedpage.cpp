// The stored document of a page and the index positions of its characters.
#include <string_view>

#include "tools/builder/collectionwriter.h"
#include "tools/builder/textutil.h"

namespace {

// The stored frame around title and cells: the renderer's own template, so that
// a page looks the same shown as stored and shown with hits marked.
constexpr std::string_view kHead =
    "<html><head>\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><title>";
constexpr std::string_view kAfterTitle =
    "</title></head><div align=\"center\"><center><BODY>\t\t<TABLE border=1 cellPadding=0 cellSpacing=1 "
    "class=wd_gray height=477 width=635 bordercolor=\"#FFCC66\">\t\t<tr>  <TD height=477 width=80 "
    "vAlign=top align=\"center\" background=\"../Back.gif\">";
constexpr std::string_view kBetweenCells = "</TD>\t\t<TD height=477 width=450 vAlign=top align=\"center\">";
constexpr std::string_view kTail = "</TD> \t\t</tr></table></div></div>\t\t</center></BODY></html>";
constexpr std::string_view kNoteOpen = "<font size=-1 color=\"#993366\">";
constexpr std::string_view kNoteClose = "</font>";

void AppendEscaped(std::string_view text, std::string& out) {
    for (char c : text) {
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
            case '\n':
                out += "<br>";
                break;
            case '\r':
                break;
            default:
                out += c;
        }
    }
}

// Segment text: "\x01CODE\x02" stands for a character outside Unicode, shown as
// the placeholder 〓 with its code as the element's title.
void AppendSegmentText(std::string_view text, std::string& out) {
    for (size_t open; (open = text.find('\x01')) != std::string_view::npos;) {
        size_t close = text.find('\x02', open);
        if (close == std::string_view::npos) break;
        AppendEscaped(text.substr(0, open), out);
        std::string code;
        AppendEscaped(text.substr(open + 1, close - open - 1), code);
        for (size_t q; (q = code.find('"')) != std::string::npos;) code.replace(q, 1, "&quot;");
        out += "<span title=\"" + code + "\">\xE3\x80\x93</span>";
        text.remove_prefix(close + 1);
    }
    std::string rest(text);  // a lone marker byte is no text
    std::erase_if(rest, [](char c) { return c == '\x01' || c == '\x02'; });
    AppendEscaped(rest, out);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The title and the two cells, taken the way the reader takes them.
struct PageParts {
    std::string part[3];
};

PageParts ParseParts(std::string_view page) {
    PageParts parts;
    int phase = 0;
    size_t i = 0;
    auto target = [&]() -> std::string* {
        if (phase == 1) return &parts.part[0];
        if (phase == 3) return &parts.part[1];
        if (phase == 5) return &parts.part[2];
        return nullptr;
    };
    while (i < page.size()) {
        if (page[i] != '<') {
            size_t next = page.find('<', i);
            if (next == std::string_view::npos) next = page.size();
            if (std::string* t = target()) t->append(page.substr(i, next - i));
            i = next;
            continue;
        }
        size_t close = page.find('>', i);
        if (close == std::string_view::npos) break;  // an open tag at the end is dropped
        std::string_view tag = page.substr(i, close + 1 - i);
        i = close + 1;
        if (StartsWith(tag, "<title") && phase == 0) {
            phase = 1;
        } else if (StartsWith(tag, "<TD")) {
            if (phase == 2 || phase == 4) ++phase;
        } else if (StartsWith(tag, "</title>")) {
            phase = 2;
        } else if (StartsWith(tag, "</TD>")) {
            if (phase == 3 || phase == 5) ++phase;
        } else if (std::string* t = target()) {
            t->append(tag);
        }
    }
    return parts;
}

}  // namespace

std::string RenderStoredPage(const CollectionPage& page) {
    if (page.rawHtml) return *page.rawHtml;
    std::string cell;
    for (const PageSegment& segment : page.segments) {
        if (segment.text.empty()) continue;
        if (segment.type == SegmentType::kAnnotation) {
            cell += kNoteOpen;
            AppendSegmentText(segment.text, cell);
            cell += kNoteClose;
        } else {
            AppendSegmentText(segment.text, cell);
        }
    }
    std::string out;
    out.reserve(kHead.size() + kAfterTitle.size() + kBetweenCells.size() + kTail.size() + page.title.size() +
                cell.size());
    out += kHead;
    AppendEscaped(page.title, out);
    out += kAfterTitle;
    if (page.pageNumber % 2 == 0) out += cell;
    out += kBetweenCells;
    if (page.pageNumber % 2 != 0) out += cell;
    out += kTail;
    return out;
}

std::vector<PositionedChar> PositionChars(const std::string& storedPage, int32_t pageNumber) {
    PageParts parts = ParseParts(storedPage);
    int rest = pageNumber % 2;  // C remainder: -1 marks the title
    std::string_view text = parts.part[rest == 0 ? 1 : rest == 1 ? 2 : 0];

    std::vector<PositionedChar> chars;
    chars.reserve(text.size() / 3 + 8);
    uint32_t position = 0;
    bool inNote = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            size_t close = text.find('>', i);
            if (close == std::string_view::npos) break;  // dropped, like an open tag at the end
            std::string_view tag = text.substr(i, close + 1 - i);
            i = close + 1;
            if (StartsWith(tag, kNoteOpen)) {
                inNote = true;
            } else if (inNote && StartsWith(tag, kNoteClose)) {
                inNote = false;
            }
            // Neither a segment boundary nor other markup can lie inside a hit.
            ++position;
            continue;
        }
        uint32_t cp = DecodeUtf8(text, i);
        chars.push_back({cp, position++, inNote ? SegmentType::kAnnotation : SegmentType::kMain});
    }
    return chars;
}
