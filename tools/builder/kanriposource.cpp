/*
 * Turns juan files with inline markup into a catalog and numbered pages. CollectTexts first groups
 * the files of the given folders by text ID. Opening a source then scans the header of the juan
 * files on several threads and lays down records of four levels: branch, class, text and juan.
 * Pages are made later, one volume a call, when ReadVolume passes a file through ParseJuan to a
 * CJuanParser, which takes it line by line. Opening has to succeed first, since it fills the
 * volume list that ReadVolume indexes. Listing units shares the collecting step but takes
 * fingerprints of the files instead of scanning headers.
 */
#include "tools/builder/kanriposource.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>
#include <thread>

#include "text/codeconverter.h"
#include "tools/builder/kanripocatalog.h"
#include "tools/builder/textutil.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLineEnd = "\xC2\xB6";          // ¶, the end of a printed line
constexpr std::string_view kWideSpace = "\xE3\x80\x80";    // U+3000
constexpr std::string_view kPlaceholder = "\xE3\x80\x93";  // 〓, for a character outside Unicode
constexpr std::string_view kPageMarker = "<pb:";
// A longer run of name characters after "&" is no entity, and the "&" stays text.
constexpr size_t kMaxEntityName = 32;

std::string At(const std::string& file, size_t line) {
    return file + ":" + std::to_string(line) + ": ";
}

bool IsAsciiDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The lines are views into text, which must outlive them. Empty lines are kept, so index + 1 is
// the line number used in warnings; a newline at the very end adds no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Files with CRLF line ends would otherwise keep a control byte on each line, and
        // CJuanParser::Line would warn about it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Strips ASCII blanks and ideographic spaces from both ends.
std::string_view TrimSpaces(std::string_view s) {
    // One loop for both kinds of space, because they may alternate: a tab after an ideographic
    // space is stripped too.
    for (;;) {
        if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
            s.remove_prefix(1);
        } else if (s.substr(0, 3) == kWideSpace) {
            s.remove_prefix(3);
        } else {
            break;
        }
    }
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
            s.remove_suffix(1);
        } else if (s.size() >= 3 && s.substr(s.size() - 3) == kWideSpace) {
            s.remove_suffix(3);
        } else {
            break;
        }
    }
    return s;
}

bool IsComment(std::string_view line) {
    return !line.empty() && line[0] == '#';
}

bool IsHeadline(std::string_view line) {
    return !line.empty() && line[0] == '*';
}

// A blank line (nothing but line-end marks and white space) ends a paragraph.
bool IsBlank(std::string_view line) {
    // An empty line never enters the loop and so counts as blank, as does a line holding only "¶".
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
        } else if (line.compare(i, kLineEnd.size(), kLineEnd) == 0) {
            i += kLineEnd.size();
        } else if (line.compare(i, kWideSpace.size(), kWideSpace) == 0) {
            i += kWideSpace.size();
        } else {
            return false;
        }
    }
    return true;
}

// The length of an entity "&NAME;" at line[i], or 0 when none stands there.
size_t EntityLength(std::string_view line, size_t i) {
    // For "&KR0001;" k stops at the semicolon, 7 bytes after i, and the result is 8, both
    // delimiters included. "&;" gives 0 because a name needs at least one character.
    size_t k = i + 1;
    while (k < line.size() && k - i - 1 < kMaxEntityName &&
           (IsAsciiAlnum(line[k]) || line[k] == '_' || line[k] == '-'))
        ++k;
    return k > i + 1 && k < line.size() && line[k] == ';' ? k + 1 - i : 0;
}

// The text of a headline or title line for a catalog name or page title: page
// markers, other markup and line-end marks removed, characters outside
// Unicode shown as the placeholder.
std::string PlainText(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '<') {
            size_t close = line.find('>', i);
            // A "<" that is not closed on this line is no markup and falls through to be kept as
            // text.
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        if (line[i] == '&') {
            if (size_t length = EntityLength(line, i)) {
                out += kPlaceholder;
                i += length;
                continue;
            }
        }
        if (line.compare(i, kLineEnd.size(), kLineEnd) == 0) {
            i += kLineEnd.size();
            continue;
        }
        // The cast matters: where char is signed, the bytes of a Chinese character are negative
        // and would be dropped as control bytes. Tabs do go here.
        if (static_cast<unsigned char>(line[i]) >= 0x20) out += line[i];
        ++i;
    }
    return std::string(TrimSpaces(out));
}

std::string HeadlineText(std::string_view line) {
    while (!line.empty() && line[0] == '*') line.remove_prefix(1);
    return PlainText(line);
}

bool HasPageMarker(std::string_view line) {
    return line.find(kPageMarker) != std::string_view::npos;
}

// Cuts a name to the catalog's 99 UTF-16 units, at a character boundary.
std::string CatalogName(const std::string& name) {
    // i moves on only after a character is known to fit. A character above U+FFFF takes two units,
    // so with 98 units used it is left out whole rather than cut in half.
    size_t units = 0, i = 0;
    while (i < name.size()) {
        size_t next = i;
        uint32_t cp = DecodeUtf8(name, next);
        units += cp > 0xFFFF ? 2 : 1;
        if (units > kMaxCatalogNameUnits) break;
        i = next;
    }
    return name.substr(0, i);
}

// The label and edition of a page marker "KR1h0002_SBCK_001-1a": "1a" and "SBCK".
void SplitMarker(std::string_view marker, std::string& label, std::string& edition) {
    // In "KR1h0002_SBCK_001-1a" the last dash is at 17 and the underscores are at 8 and 13, so the
    // edition is the 4 bytes from 9. Without a dash the whole marker becomes the label.
    size_t dash = marker.rfind('-');
    label = std::string(dash == std::string_view::npos ? marker : marker.substr(dash + 1));
    edition.clear();
    size_t first = marker.find('_');
    size_t second = first == std::string_view::npos ? first : marker.find('_', first + 1);
    // Two underscores before the dash are needed; otherwise the edition stays empty and Finish
    // leaves its parentheses out of the title.
    if (second != std::string_view::npos && (dash == std::string_view::npos || second < dash))
        edition = std::string(marker.substr(first + 1, second - first - 1));
}

// Builds the pages of one juan from its lines.
class CJuanParser {
public:
    CJuanParser(const std::string& file, const JuanNames& names, std::vector<std::string>& warnings)
        : m_file(file), m_names(names), m_warnings(warnings) {
        // Page() takes the last page without a check, so there has to be one before the first line
        // comes.
        m_pages.emplace_back();
    }

    // Lines must come in file order: an open note and a pending paragraph end carry over from one
    // call to the next.
    void Line(std::string_view line, size_t lineNo);
    // To be called once, after the last line, as it moves the pages out of the parser.
    bool Finish(std::vector<CollectionPage>& pages, std::string& error);

private:
    CollectionPage& Page() { return m_pages.back(); }
    bool PageHasText() const;
    void Put(std::string_view bytes);
    // Only notes that a paragraph ends. Put writes the newline once more text follows on the same
    // page, so no page ends in an empty paragraph.
    void Break();
    // A printed line ends here ("¶"): a break of the page's printed lines, unless a
    // paragraph ends here as well.
    void PrintedLineEnd();
    void Inline(std::string_view line, size_t lineNo);
    void PageMarker(std::string_view marker, size_t lineNo);
    void Warn(size_t lineNo, const std::string& message) {
        m_warnings.push_back(At(m_file, lineNo) + message);
    }

    // References, not copies: the file name, the names and the warning list must outlive the
    // parser, as they do in ParseJuan.
    const std::string& m_file;
    const JuanNames& m_names;
    std::vector<std::string>& m_warnings;

    std::vector<CollectionPage> m_pages;  // the first one takes any text before the first marker
    // PageMarker and Finish size both lists to the number of pages, so that entry k belongs to
    // page k.
    std::vector<std::string> m_labels;    // label and edition of each page's marker
    std::vector<std::string> m_editions;
    // Tells the first marker, which labels the page already there, from later ones, which start a
    // page.
    size_t m_markers = 0;
    // Stays set across lines and page markers, since a note may run over both.
    bool m_inNote = false;
    int m_nestedParens = 0;  // "(" inside a note, kept as text with their ")"
    size_t m_noteOpenedAt = 0;
    bool m_breakPending = false;  // a paragraph ends before the next text of the page
    // -1 while there is none on this page; the type is signed and wide so that no character count
    // can equal that.
    int64_t m_paragraphAt = -1;   // the counted character of the page where the last paragraph ended
    // The kind of text open when the break was noted. The newline goes into a segment of this kind
    // even if the text after it is of the other.
    SegmentType m_breakType = SegmentType::kMain;
};

bool CJuanParser::PageHasText() const {
    const std::vector<PageSegment>& segments = m_pages.back().segments;
    return std::any_of(segments.begin(), segments.end(),
                       [](const PageSegment& s) { return !s.text.empty(); });
}

// Appends text of the current kind (main text or note); notes that touch end
// up in one segment, so a word across them is one word.
void CJuanParser::Put(std::string_view bytes) {
    // The kind is a parameter because a pending newline and the text after it may belong to
    // different kinds. A new segment is begun only when the kind changes.
    auto append = [&](SegmentType type, std::string_view text) {
        std::vector<PageSegment>& segments = Page().segments;
        if (segments.empty() || segments.back().type != type) segments.push_back({type, {}});
        segments.back().text.append(text);
    };
    PrintedLinesTag& lines = Page().lines;
    if (m_breakPending) {
        // A break before the page's first text is dropped, or the page would begin with an empty
        // line.
        if (PageHasText()) {
            append(m_breakType, "\n");
            // A printed line that ends with the paragraph ends with its break.
            if (!lines.breaks.empty() && lines.breaks.back() == lines.chars) lines.breaks.pop_back();
            // Taken before the new bytes are counted, so a line end met while the count still
            // stands here adds no break beside the paragraph's.
            m_paragraphAt = lines.chars;
        }
        m_breakPending = false;
    }
    append(m_inNote ? SegmentType::kAnnotation : SegmentType::kMain, bytes);
    // This count is the position that breaks, note splits and headline ranges refer to. The
    // newline of a paragraph is not added to it.
    lines.chars += CountPlainChars(bytes);
}

void CJuanParser::PrintedLineEnd() {
    PrintedLinesTag& lines = Page().lines;
    // No break is wanted where a paragraph is ending, at the top of a page, or right where the
    // last paragraph ended.
    if (m_breakPending || lines.chars == 0 || int64_t(lines.chars) == m_paragraphAt) return;
    // Two marks with no counted character between them, as in "¶¶", make one break, so the
    // positions rise strictly.
    if (lines.breaks.empty() || lines.breaks.back() != lines.chars) lines.breaks.push_back(lines.chars);
}

void CJuanParser::Break() {
    // Several blank lines make one paragraph end, and the kind noted by the first of them stands.
    if (m_breakPending) return;
    m_breakPending = true;
    m_breakType = m_inNote ? SegmentType::kAnnotation : SegmentType::kMain;
}

void CJuanParser::PageMarker(std::string_view marker, size_t lineNo) {
    if (++m_markers > 1) m_pages.emplace_back();  // the first marker labels the first page
    std::string label, edition;
    SplitMarker(marker, label, edition);
    if (label.empty()) Warn(lineNo, "a page marker without a label");
    m_labels.resize(m_pages.size());
    m_editions.resize(m_pages.size());
    m_labels.back() = label;
    m_editions.back() = edition;
    // A paragraph that ends with its page needs no break; a note goes on.
    m_breakPending = false;
    // A new page counts its characters from 0 again, so a position from the page before could
    // match there by chance.
    m_paragraphAt = -1;
}

// Walks the line once from left to right. Each branch moves i past what it has read, either
// turning it into state or passing it to Put as text. Markup has to open and close on the same
// line, except for notes, whose state is kept in the members.
void CJuanParser::Inline(std::string_view line, size_t lineNo) {
    // Bytes that may start markup, looked up in a table: find_first_of would
    // search the set with a call for every byte of the line.
    static constexpr auto kSpecial = [] {
        // 0xC2 is in the set because it is the first byte of "¶".
        std::array<bool, 256> special{};
        for (unsigned char c : std::string_view("<()/&[\xC2")) special[c] = true;
        return special;
    }();
    for (size_t i = 0; i < line.size();) {
        // A run of plain bytes is put in one piece. It can't split a character: the bytes in the
        // table are ASCII or the lead byte 0xC2, and neither occurs inside a UTF-8 sequence.
        size_t plain = i;
        while (plain < line.size() && !kSpecial[static_cast<unsigned char>(line[plain])]) ++plain;
        if (plain > i) {
            Put(line.substr(i, plain - i));
            i = plain;
            continue;
        }
        const char c = line[i];
        // Has to come before the test for 0xC2 alone, which would match this mark as well and put
        // it into the text.
        if (line.compare(i, kLineEnd.size(), kLineEnd) == 0) {
            i += kLineEnd.size();  // the next printed line joins this one in the text
            PrintedLineEnd();
        } else if (c == '\xC2') {
            // Taking two bytes relies on ParseJuan having checked the UTF-8: after 0xC2 exactly
            // one more byte belongs to the character.
            Put(line.substr(i, 2));  // another two-byte character
            i += 2;
        } else if (c == '<') {
            size_t close = line.find('>', i);
            if (close == std::string_view::npos) {
                Put("<");
                ++i;
                continue;
            }
            std::string_view tag = line.substr(i, close + 1 - i);
            if (tag.substr(0, kPageMarker.size()) == kPageMarker) {
                // Passes on what stands between "<pb:" and ">": the prefix and one closing byte
                // are taken off the length.
                PageMarker(tag.substr(kPageMarker.size(), tag.size() - kPageMarker.size() - 1), lineNo);
            } else {
                Warn(lineNo, "unknown markup " + std::string(tag) + " dropped");
            }
            i = close + 1;
        } else if (c == '(') {
            // "(a(b)c)" becomes the note "a(b)c": the first "(" opens it, the second raises the
            // count to 1 and is kept, its ")" lowers the count to 0 and is kept, and the last ")"
            // closes the note.
            if (m_inNote) {
                Warn(lineNo, "\"(\" inside a note kept as text");
                ++m_nestedParens;
                Put("(");
            } else {
                m_inNote = true;
                m_noteOpenedAt = lineNo;
            }
            ++i;
        } else if (c == ')') {
            // The nested count is looked at first; otherwise an inner ")" would end the note too
            // early and leave its rest in the main text.
            if (m_nestedParens > 0) {
                --m_nestedParens;
                Put(")");
            } else if (m_inNote) {
                m_inNote = false;
            } else {
                Warn(lineNo, "\")\" without an opening \"(\" dropped");
            }
            ++i;
        } else if (c == '/') {
            // The slash itself gives no text in a note; only its position is recorded. In main
            // text it is an ordinary character.
            if (m_inNote) {
                // Inside a note it only ends the first of its two small columns.
                Page().lines.noteSplits.push_back(Page().lines.chars);
            } else {
                Put("/");
            }
            ++i;
        } else if (c == '&') {
            size_t length = EntityLength(line, i);
            if (length == 0) {
                Put("&");
                ++i;
                continue;
            }
            // The writer shows "\x01CODE\x02" as the placeholder with its code.
            std::string code = "\x01";
            // Takes off "&" and ";": from the 8 bytes of "&KR0001;" the 6 of "KR0001" remain. Line
            // has removed control bytes from the input, so the two marks around the code can only
            // come from here.
            code.append(line.substr(i + 1, length - 2));
            code += '\x02';
            Put(code);
            i += length;
        } else {  // '[': a described character such as [孑*(焉-正+?)] is text, parentheses and all
            // The bracket is taken whole only if it closes before another opens. In "[a[b]" the
            // first "[" is put alone, and then "[b]" in one piece. Read byte by byte, the
            // parentheses in such a description would open a note.
            size_t close = line.find(']', i);
            size_t nested = line.find('[', i + 1);
            if (close != std::string_view::npos && (nested == std::string_view::npos || nested > close)) {
                Put(line.substr(i, close + 1 - i));
                i = close + 1;
            } else {
                Put("[");
                ++i;
            }
        }
    }
}

void CJuanParser::Line(std::string_view raw, size_t lineNo) {
    // Control bytes would be taken for markup by the page writer.
    std::string cleaned;
    // Views the caller's line, and the cleaned copy only when something had to be dropped, so that
    // ordinary lines are not copied.
    std::string_view line = raw;
    if (std::any_of(raw.begin(), raw.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; })) {
        for (char c : raw)
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') cleaned += c;
        Warn(lineNo, "control characters dropped");
        line = cleaned;
    }
    // Tested before anything else, so a comment between two lines neither ends the paragraph nor
    // closes a note.
    if (IsComment(line)) return;
    if (IsBlank(line)) {
        Break();
        return;
    }
    if (IsHeadline(line)) {
        // A paragraph of its own, in main text even inside a note, which goes on after it.
        const bool noteWasOpen = m_inNote;
        const int nested = m_nestedParens;
        // Cleared before Break, which then notes a main text break even when a note is open around
        // the headline.
        m_inNote = false;
        m_nestedParens = 0;
        Break();
        // A line of stars alone gives npos, and substr would throw on that; the line's size gives
        // an empty text instead.
        size_t stars = line.find_first_not_of('*');
        std::string_view text =
            TrimSpaces(line.substr(stars == std::string_view::npos ? line.size() : stars));
        // Page count and position before the headline. With 12 characters counted and a headline
        // of 4, the range is 12 to 16, its end not included.
        const size_t page = m_pages.size();
        const uint32_t first = Page().lines.chars;
        Inline(text, lineNo);
        // If a marker inside the headline began a new page, start and end would count on different
        // pages, so no range is recorded. Nor is one for a headline without counted characters.
        if (m_pages.size() == page && Page().lines.chars > first)
            Page().lines.headlines.emplace_back(first, Page().lines.chars);
        if (m_inNote) Warn(lineNo, "a note in a headline is not closed there; it ends with the line");
        m_inNote = false;
        m_nestedParens = 0;
        // Comes before the note state is restored, so that this break belongs to the main text as
        // well.
        Break();
        m_inNote = noteWasOpen;
        m_nestedParens = nested;
        return;
    }
    // Nothing is added at the end of an ordinary line: the next one continues the same paragraph.
    Inline(line, lineNo);
}

bool CJuanParser::Finish(std::vector<CollectionPage>& pages, std::string& error) {
    // An open note is only a warning; the pages are delivered all the same.
    if (m_inNote) Warn(m_noteOpenedAt, "the note opened here is not closed before the end of the juan");
    if (m_pages.size() > 65535) {
        error =
            m_file + ": " + std::to_string(m_pages.size()) + " pages, more than the 65535 a juan can number";
        return false;
    }
    // Pages that no marker has labelled, as in a juan without markers, get empty entries here, so
    // the loop below can index both lists.
    m_labels.resize(m_pages.size());
    m_editions.resize(m_pages.size());
    for (size_t k = 0; k < m_pages.size(); ++k) {
        CollectionPage& page = m_pages[k];
        // Pages number from 1 in file order, whatever their markers say. Page 1 of juan 001 is
        // named "\KR1h0002\001\0001.htm"; numbers above 9999 simply take five digits.
        page.pageNumber = int32_t(k + 1);
        char number[16];
        std::snprintf(number, sizeof number, "%04d", page.pageNumber);
        page.name = "\\" + m_names.textId + "\\" + m_names.juan + "\\" + number + ".htm";
        page.title = m_names.titlePrefix;
        if (!m_labels[k].empty()) page.title += " " + m_labels[k];
        if (!m_editions[k].empty()) page.title += " (" + m_editions[k] + ")";
        // Only segments are removed. A page left without text stays, so the numbers of the pages
        // after it do not shift.
        std::erase_if(page.segments, [](const PageSegment& s) { return s.text.empty(); });
        NormalisePrintedLines(page.lines);
    }
    pages = std::move(m_pages);
    return true;
}

bool ReadFile(const fs::path& path, std::string& bytes, std::string& error) {
    // Opened at its end, so that tellg gives the size and the bytes can be read in one call.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size >= 0) {
        bytes.resize(size_t(size));
        in.seekg(0);
        in.read(bytes.data(), size);
    }
    // Covers a file that did not open as well as one that gave fewer bytes than its size, since a
    // short read puts the stream in a failed state.
    if (size < 0 || !in) {
        error = path.string() + ": cannot be read";
        return false;
    }
    return true;
}

bool CheckUtf8(std::string_view text, const std::string& file, std::string& error) {
    size_t bad = 0;
    if (IsValidUtf8(text, &bad)) return true;
    size_t line = size_t(std::count(text.begin(), text.begin() + bad, '\n')) + 1;
    error = At(file, line) + "invalid UTF-8 (byte " + std::to_string(bad) + ")";
    return false;
}

}  // namespace

bool SplitJuanFileName(std::string_view fileName, std::string& textId, std::string& juan) {
    constexpr std::string_view kExtension = ".txt";
    if (fileName.size() <= kExtension.size() ||
        fileName.substr(fileName.size() - kExtension.size()) != kExtension)
        return false;
    std::string_view stem = fileName.substr(0, fileName.size() - kExtension.size());
    // Splits at the first underscore. A second one lands in the number and fails the digit test,
    // so "KR1h0002_001_2.txt" is refused.
    size_t underscore = stem.find('_');
    if (underscore == std::string_view::npos) return false;
    std::string_view id = stem.substr(0, underscore), number = stem.substr(underscore + 1);
    // "KR", the branch digit, the class letter, then the text's own number.
    if (id.size() < 5 || id.substr(0, 2) != "KR" || !IsAsciiDigits(id.substr(2, 1)) || id[3] < 'a' ||
        id[3] > 'z' || !std::all_of(id.begin(), id.end(), IsAsciiAlnum) || !IsAsciiDigits(number) ||
        number.size() > 8)
        return false;
    // Set only once the whole name has passed; a refused name leaves both as they were.
    // "KR1h0002_001.txt" gives "KR1h0002" and "001".
    textId = std::string(id);
    juan = std::string(number);
    return true;
}

bool IsKanripoFolder(const fs::path& folder) {
    // With an error code given, a folder that can't be opened yields no items, and the answer is
    // false instead of an exception.
    std::error_code ec;
    std::string id, juan;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (SplitJuanFileName(item.path().filename().string(), id, juan) && !item.is_directory(ec))
            return true;
    }
    return false;
}

// A quick look that builds no pages. It returns the first title, the last headline of the first
// run of headlines, and whether there is a page marker or text at all; it stops as soon as the
// rest can't change these.
JuanHeader ScanJuanHeader(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    JuanHeader header;
    bool inHeadings = false;  // after the first headline, until other text
    // What one line tells; false once everything is known.
    auto scan = [&](std::string_view line) {
        if (IsComment(line)) {
            constexpr std::string_view kTitle = "#+TITLE:";
            if (header.title.empty() && line.substr(0, kTitle.size()) == kTitle)
                header.title = PlainText(line.substr(kTitle.size()));
            return true;
        }
        // A marker alone is enough: a juan of empty pages is kept in the catalog.
        if (HasPageMarker(line)) header.hasText = true;
        // Blank lines and lines with only a marker don't end a run of headlines.
        if (IsBlank(line) || (HasPageMarker(line) && PlainText(line).empty())) return true;
        header.hasText = true;
        // Headlines in a row replace one another, so the deepest usually wins: "* 論語" and then "**
        // 學而" give the heading "學而".
        if (IsHeadline(line) && (inHeadings || header.heading.empty())) {
            std::string heading = HeadlineText(line);
            if (!heading.empty()) {
                header.heading = heading;
                inHeadings = true;
            }
            return true;
        }
        // The first run of headings is over; the title may still follow.
        if (inHeadings || !header.heading.empty()) inHeadings = false;
        // Text has been found by now, so scanning goes on only while the heading or the title is
        // missing.
        return header.heading.empty() || header.title.empty();
    };
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!scan(line)) break;
        start = end + 1;
        // With the title and text found and no heading yet, only a headline
        // can tell more: the next line that starts with "*".
        if (header.heading.empty() && !inHeadings && header.hasText && !header.title.empty() && end < text.size()) {
            // The search begins at the newline that ends the current line, so a headline directly
            // below is found. Without any further headline the start goes to the end of the text
            // and the loop ends.
            const size_t star = text.find("\n*", end);
            start = star == std::string_view::npos ? text.size() : star + 1;
        }
    }
    return header;
}

bool ParseJuan(std::string_view text, const std::string& file, const JuanNames& names,
               std::vector<CollectionPage>& pages, std::vector<std::string>& warnings, std::string& error) {
    // Checked before parsing, because the parser steps over characters by their lead byte.
    if (!CheckUtf8(text, file, error)) return false;
    CJuanParser parser(file, names, warnings);
    std::vector<std::string_view> lines = SplitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) parser.Line(lines[n], n + 1);
    return parser.Finish(pages, error);
}

namespace {

struct JuanFile {
    fs::path path;
    std::string juan;
};

struct TextClone {
    std::string id;
    fs::path folder;
    std::vector<JuanFile> files;  // in the order of their numbers
};

// The juan files of each text ID, wherever they lie, in catalog order:
// branch, class, text ID ("KR1h0002" < "KR1j0002" < "KR2a0001"). Texts
// for which keep answers false are left out.
bool CollectTexts(const std::vector<fs::path>& folders, const std::function<bool(const std::string&)>& keep,
                  std::map<std::string, TextClone>& texts, std::vector<std::string>& warnings,
                  std::string& error) {
    // The folders are listed on all cores, their files then taken in order.
    std::vector<std::vector<std::string>> listed(folders.size());  // sorted as their paths would be
    // Each folder has its own slot in both lists, so the threads share no element and need no
    // lock.
    std::vector<std::string> errors(folders.size());
    ForEachOnCores(folders.size(), [&](size_t f) {
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folders[f], ec)) {
            if (!item.is_directory(ec)) listed[f].push_back(item.path().filename().string());
        }
        if (ec) errors[f] = folders[f].string() + ": cannot be listed: " + ec.message();
        // A folder is listed in no fixed order; sorting keeps warnings and errors the same from
        // run to run.
        std::sort(listed[f].begin(), listed[f].end());
    });
    for (size_t f = 0; f < folders.size(); ++f) {
        const fs::path& folder = folders[f];
        const std::vector<std::string>& names = listed[f];
        // Looked at in the order of the folders, so which error is reported does not depend on
        // which thread ended first.
        if (!errors[f].empty()) {
            error = errors[f];
            return false;
        }
        std::string id, juan;
        for (const std::string& name : names) {
            if (!SplitJuanFileName(name, id, juan)) {
                if (fs::path(name).extension() == ".txt")
                    warnings.push_back((folder / name).string() + ": not a juan file (KRxxxxxx_NNN.txt), skipped");
                continue;
            }
            // Asked before the text is entered, so a second copy of a text outside the scope is no
            // error. An empty function takes every text.
            if (keep && !keep(id)) continue;
            // The text keeps the folder of its first file; later files only join it, and one from
            // another folder is refused below.
            auto [text, added] = texts.try_emplace(id, TextClone{id, folder, {}});
            if (!added && text->second.folder != folder) {
                error = (folder / name).string() + ": the text " + id + " is also in " +
                        text->second.folder.string() + "; keep one copy of each text";
                return false;
            }
            text->second.files.push_back({folder / name, juan});
        }
    }
    for (auto& [id, clone] : texts) {
        // Shorter numbers first, then digit by digit: "999" comes before "1000", which plain
        // string order would turn round.
        std::stable_sort(clone.files.begin(), clone.files.end(), [](const JuanFile& a, const JuanFile& b) {
            return a.juan.size() != b.juan.size() ? a.juan.size() < b.juan.size() : a.juan < b.juan;
        });
    }
    return true;
}

struct ScannedJuan {
    JuanHeader header;
    std::string error;  // the file cannot be read, or is no UTF-8
};

// Reads the header of every juan of the texts, on as many threads as there
// are cores. Once a file fails, texts after it are left: they would not be named.
std::vector<std::vector<ScannedJuan>> ScanJuans(const std::vector<TextClone*>& texts, bool checkTexts) {
    std::vector<std::vector<ScannedJuan>> scanned(texts.size());
    // next hands out the texts in rising order. failedAt is the lowest text that has failed so
    // far, or the number of texts while none has.
    std::atomic<size_t> next{0}, failedAt{texts.size()};
    auto work = [&] {
        std::string text;
        // A thread stops at the first text at or after a failure. Texts before it were handed out
        // earlier and are still read, so the first error in catalog order is found.
        for (size_t t; (t = next++) < texts.size() && t < failedAt;) {
            // Texts that were left keep an empty list. Open doesn't reach them, as it returns at
            // the failed text before.
            scanned[t].resize(texts[t]->files.size());
            for (size_t f = 0; f < texts[t]->files.size(); ++f) {
                const fs::path& path = texts[t]->files[f].path;
                ScannedJuan& juan = scanned[t][f];
                if (ReadFile(path, text, juan.error) && (!checkTexts || CheckUtf8(text, path.string(), juan.error))) {
                    juan.header = ScanJuanHeader(text);
                    // Names must be text even where the rest is checked later.
                    if (IsValidUtf8(juan.header.title) && IsValidUtf8(juan.header.heading)) continue;
                    // Without checkTexts only the names have been tested; this finds the invalid
                    // byte and words the error with its line.
                    CheckUtf8(text, path.string(), juan.error);
                }
                size_t failed = failedAt;
                // Only ever lowers the value: failures at 7 and at 4 leave 4, in whichever order
                // they come. A lost exchange reloads failed, and the comparison is made again.
                while (t < failed && !failedAt.compare_exchange_weak(failed, t)) {
                }
                break;
            }
        }
    };
    // hardware_concurrency may answer 0, which counts as one core here; more threads than texts
    // would have nothing to do.
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), texts.size());
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < threads; ++k) helpers.emplace_back(work);
    // The calling thread takes its share, so one helper fewer is started.
    work();
    for (std::thread& helper : helpers) helper.join();
    return scanned;
}

// Open fills the records and the volume list once. ReadVolume is const and works on the caller's
// object and its own locals, changing no member.
class CKanripoSource : public CSource {
public:
    bool Open(const std::vector<fs::path>& folders, std::string& error, const SourceScope& scope);
    bool ReadVolume(size_t v, VolumePages& out, std::string& error) const override;

private:
    bool AddRecord(const std::string& name, int level, const fs::path& where, std::string& error);

    struct Volume {
        fs::path path;
        JuanNames names;
    };
    std::vector<Volume> m_volumes;  // parallel to m_volumeRecords
    size_t m_maxRecords = kMaxRecords;
};

bool CKanripoSource::AddRecord(const std::string& name, int level, const fs::path& where,
                               std::string& error) {
    // Tested before adding, so the records can't grow past the limit set by the scope.
    if (m_records.size() >= m_maxRecords) {
        error = where.string() + ": more than 9999 catalog records (branches, classes, texts and juan)";
        return false;
    }
    m_records.push_back({CatalogName(name), level, 0, 0, 0});
    return true;
}

bool CKanripoSource::Open(const std::vector<fs::path>& folders, std::string& error, const SourceScope& scope) {
    m_maxRecords = scope.maxRecords;
    std::map<std::string, TextClone> texts;
    std::function<bool(const std::string&)> keep;
    // Captures scope by reference, which is enough because the filter is used only within this
    // call.
    if (!scope.all) keep = [&](const std::string& id) { return scope.texts.count(id) > 0; };
    if (!CollectTexts(folders, keep, texts, m_warnings, error)) return false;
    // Every juan's title and first heading, read before anything is named;
    // the files are read on several threads, the first error in order counts.
    std::vector<TextClone*> order;
    for (auto& [id, clone] : texts) order.push_back(&clone);
    std::vector<std::vector<ScannedJuan>> scanned = ScanJuans(order, scope.checkTexts);
    // The codes last written to the catalog. The map gives the texts in ID order, so comparing
    // with the previous text is enough to write a branch or class once.
    std::string branch, klass;
    for (size_t t = 0; t < order.size(); ++t) {
        const std::string& id = order[t]->id;
        const TextClone& clone = *order[t];
        std::string title;
        std::vector<std::pair<const JuanFile*, JuanHeader>> juans;
        for (size_t f = 0; f < clone.files.size(); ++f) {
            const JuanFile& file = clone.files[f];
            ScannedJuan& juan = scanned[t][f];
            if (!juan.error.empty()) {
                error = juan.error;
                return false;
            }
            JuanHeader header = std::move(juan.header);
            if (!header.hasText) {
                m_warnings.push_back(file.path.string() + ": no page marker and no text, skipped");
                continue;
            }
            // The first juan with text that has a title names the whole text; titles in later juan
            // are not looked at.
            if (title.empty()) title = header.title;
            juans.emplace_back(&file, std::move(header));
        }
        // Comes before any record is made, so a text without usable juan leaves no empty branch,
        // class or text in the catalog.
        if (juans.empty()) continue;
        if (title.empty()) {
            title = id;
            m_warnings.push_back(clone.files.front().path.string() + ": no #+TITLE line; the text is named " +
                                 id);
        }
        // "KR1h0002" gives "KR1" and "KR1h". SplitJuanFileName has made sure that an ID has at
        // least 5 characters.
        const std::string branchCode = id.substr(0, 3), classCode = id.substr(0, 4);
        const fs::path& first = clone.files.front().path;
        if (branchCode != branch) {
            std::string name(KanripoBranchName(branchCode));
            if (name.empty()) {
                name = branchCode;
                m_warnings.push_back(first.string() + ": branch " + branchCode +
                                     " is not in the catalog; named by its code");
            }
            if (!AddRecord(name, 1, first, error)) return false;
            branch = branchCode;
            // The new branch has no class yet, so its first text writes one.
            klass.clear();
        }
        if (classCode != klass) {
            std::string name(KanripoClassName(classCode));
            if (name.empty()) {
                name = classCode;
                m_warnings.push_back(first.string() + ": class " + classCode +
                                     " is not in the catalog; named by its code");
            }
            if (!AddRecord(name, 2, first, error)) return false;
            klass = classCode;
        }
        if (!AddRecord(title, 3, first, error)) return false;
        for (auto& [file, header] : juans) {
            std::string volume = header.heading;
            // A juan without a heading is named by its number without leading zeros: "001" gives
            // "卷1". At most 8 digits pass SplitJuanFileName, so the conversion can't overflow.
            if (volume.empty()) volume = "卷" + std::to_string(std::stoull(file->juan));
            // The index is taken before the record is added and is therefore the place the record
            // will get.
            m_volumeRecords.push_back(m_records.size());
            if (!AddRecord(volume, 4, file->path, error)) return false;
            // Added in step with m_volumeRecords. The last name is the prefix of the page titles,
            // made of the text's and the juan's names, each cut to catalog length.
            m_volumes.push_back(
                {file->path, {id, file->juan, CatalogName(title) + " " + CatalogName(volume)}});
        }
    }
    if (m_volumes.empty()) {
        error = (folders.empty() ? std::string("no folders") : folders.front().string()) +
                ": no juan file with text (KRxxxxxx_NNN.txt)";
        return false;
    }
    return true;
}

bool CKanripoSource::ReadVolume(size_t v, VolumePages& out, std::string& error) const {
    // v has to be below the number of volumes that Open found.
    const Volume& volume = m_volumes[v];
    std::string text;
    // Emptied first, so pages of an earlier volume can't remain in out when reading fails.
    out = {};
    if (!ReadFile(volume.path, text, error) ||
        !ParseJuan(text, volume.path.string(), volume.names, out.pages, out.warnings, error))
        return false;
    // The size of the file as read, markup and comments included.
    out.textBytes = text.size();
    return true;
}

}  // namespace

std::unique_ptr<CSource> OpenKanripoSource(const std::vector<fs::path>& folders, std::string& error,
                                           const SourceScope& scope) {
    auto source = std::make_unique<CKanripoSource>();
    // On failure the partly filled source is destroyed, warnings included; the caller gets null
    // and the error.
    if (!source->Open(folders, error, scope)) return nullptr;
    return source;
}

bool ListKanripoUnits(const fs::path& root, const std::vector<fs::path>& folders, std::vector<SourceUnit>& units,
                      std::string& error) {
    std::map<std::string, TextClone> texts;
    std::vector<std::string> warnings;  // the source's opening gives them
    if (!CollectTexts(folders, {}, texts, warnings, error)) return false;
    // Units already in the list stay as they are; only those from here on are given fingerprints
    // below.
    const size_t first = units.size();
    for (auto& [id, clone] : texts) {
        SourceUnit unit;
        unit.kind = SourceUnit::Kind::kText;
        // A text directly in root gets its ID as path. One in its own folder gets that folder, as
        // "KR1h/KR1h0002", and one that shares a folder gets the ID behind it, as
        // "texts/KR1h0002".
        const std::string folder = PathUtf8(clone.folder.lexically_relative(root));
        if (folder.empty() || folder == ".")
            unit.path = id;
        else
            unit.path = PathUtf8(clone.folder.filename()) == id ? folder : folder + "/" + id;
        unit.folder = clone.folder;
        unit.textId = id;
        unit.groupKey = unit.groupCode = id.substr(0, 3);
        unit.groupName = KanripoBranchName(unit.groupCode);
        // Same fallback as in Open, so a branch unknown to the catalog has the same name in both
        // places.
        if (unit.groupName.empty()) unit.groupName = unit.groupCode;
        unit.subgroup = id.substr(0, 4);
        for (const JuanFile& file : clone.files) unit.files.push_back(PathUtf8(file.path.filename()));
        units.push_back(std::move(unit));
    }
    // Done once the list has stopped growing, since a further push_back could move the units that
    // the threads hold by reference. Each thread writes only the units it is given.
    ForEachOnCores(units.size() - first, [&](size_t u) {
        SourceUnit& unit = units[first + u];
        unit.fingerprint = FilesFingerprint(unit.folder, unit.files, &unit.bytes);
    });
    return true;
}
