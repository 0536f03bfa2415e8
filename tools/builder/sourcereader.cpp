/*
 * Turns a source folder into a catalog of categories, books and volumes, and turns volume texts
 * into pages made of main text and annotation segments. Opening a source lists and sorts the
 * folders, checks their names and records them, but leaves the volume texts alone; a volume is
 * read and parsed when ReadVolume asks for it. Records are numbered by their position in
 * m_records, so the order of the AddRecord calls fixes the numbers kept in each VolumeRef. The two
 * parsers work on text already in memory and need no folder. Failures come back as false or null,
 * with a message in error.
 */
#include "tools/builder/sourcereader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

#include "text/codeconverter.h"
#include "search/index.h"
#include "tools/builder/kanriposource.h"
#include "tools/builder/textutil.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoteOpen = "\xE3\x80\x90";   // 【
constexpr std::string_view kNoteClose = "\xE3\x80\x91";  // 】

std::string At(const std::string& file, size_t line) {
    return file + ":" + std::to_string(line) + ": ";
}

// Opening at the end makes tellg give the size, so the buffer is sized once before the read. An
// empty file succeeds with no bytes; a file that turns out shorter than measured sets the stream's
// fail state and is reported like one that would not open.
bool ReadFile(const fs::path& path, std::string& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size >= 0) {
        bytes.resize(size_t(size));
        in.seekg(0);
        in.read(bytes.data(), size);
    }
    if (size < 0 || !in) {
        error = path.string() + ": cannot be read";
        return false;
    }
    return true;
}

// The line (from 1) that holds byte offset; LF, CR LF and a bare CR end a line.
size_t LineOf(std::string_view text, size_t offset) {
    text = text.substr(0, std::min(offset, text.size()));
    size_t line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

std::string CodePointName(uint32_t cp) {
    // Large enough for 32 bits: "U+", eight hex digits and the closing NUL take 11 bytes.
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", cp);
    return name;
}

// A name is shown in one line of the catalog and in the command line's
// TAB-separated output: no TAB, no line break (the line and paragraph
// separators included), no other C0 or C1 control character, no DEL.
bool CheckName(std::string_view name, const std::string& where, std::string& error) {
    // DecodeUtf8 moves i past the character, so the loop has no step of its own. Both callers
    // check the bytes with IsValidUtf8 or CheckUtf8 first; keep that order. Decoding is needed
    // because the C1 controls and the two separators take several bytes in UTF-8.
    for (size_t i = 0; i < name.size();) {
        uint32_t cp = DecodeUtf8(name, i);
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
            error = where + "the name holds the control character " + CodePointName(cp);
            return false;
        }
    }
    return true;
}

// Texts hold no control characters but TAB and line ends: the writer takes
// some of them as markers of its own.
bool CheckControls(std::string_view text, const std::string& file, std::string& error) {
    // Looking at single bytes is enough: in valid UTF-8 the bytes of a multi-byte character are
    // all 0x80 or above, so none of them can pass for one of these controls.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            error = At(file, LineOf(text, i)) + "the control character " + CodePointName(c) +
                    (c == 0 ? " (NUL)" : "") + " is not allowed in a text";
            return false;
        }
    }
    return true;
}

bool CheckUtf8(std::string_view text, const std::string& file, std::string& error) {
    size_t bad = 0;
    if (IsValidUtf8(text, &bad)) return true;
    // The line comes from LineOf, which ends lines by the same rule as SplitLines, so this message
    // and those of the parsers number lines alike. The byte number counts from 0 at the start of
    // the file.
    error = At(file, LineOf(text, bad)) + "invalid UTF-8 (byte " + std::to_string(bad) + ")";
    return false;
}

// The lines of a text; LF, CR LF and a bare CR end a line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // A byte order mark left in place would hide a "#" or "@" at the start of the first line. The
    // views returned point into text, which must outlive them.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        // A plain loop: find_first_of looks each byte up in the set with a call of its own.
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        lines.push_back(text.substr(start, end - start));
        // CR LF is skipped as one line end. At the end of the text, substr gives an empty view and
        // start moves past the size, which ends the loop; a final line end therefore adds no empty
        // line. "a\r\n\rb" gives "a", "" and "b".
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Three or more hyphens and nothing else but blanks around them: " ---- " is a break, "--" and "-
// - -" are text.
bool IsPageBreak(std::string_view line) {
    line = Trim(line);
    return line.size() >= 3 && line.find_first_not_of('-') == std::string_view::npos;
}

bool IsBlank(std::string_view line) {
    return Trim(line).empty();
}

// A page as read: its lines with their line numbers.
struct PageLines {
    // The numbers are stored because comment lines and directives are left out, so a line's place
    // in this list does not tell its place in the file.
    std::vector<std::pair<size_t, std::string_view>> lines;
    std::string title;
    size_t endLine = 0;  // the page break that ends it, 0 for the last page
};

// Turns the lines of one page into segments, 【…】 being annotations.
bool MakeSegments(const PageLines& page, const std::string& file, std::vector<PageSegment>& segments,
                  std::string& error) {
    // Blank lines at both ends of the page are dropped, those in between stay. On a page without
    // text first meets last, the loop does not run, and segments ends up empty.
    size_t first = 0, last = page.lines.size();
    while (first < last && IsBlank(page.lines[first].second)) ++first;
    while (last > first && IsBlank(page.lines[last - 1].second)) --last;
    // Starting with one main segment keeps segments.back() valid throughout. Its type is also the
    // parser's state: an annotation at the back means a 【 is still open, even across lines.
    segments.assign(1, PageSegment{SegmentType::kMain, {}});
    size_t openedAt = 0;
    for (size_t k = first; k < last; ++k) {
        auto [lineNo, line] = page.lines[k];
        // The line break joins whichever segment is open, so an annotation that spans lines keeps
        // its breaks.
        if (k > first) segments.back().text += '\n';
        size_t i = 0;
        while (i < line.size()) {
            size_t open = line.find(kNoteOpen, i), close = line.find(kNoteClose, i);
            // npos is the largest size_t, so min picks the mark that exists when the line has just
            // one kind, and gives npos when it has neither. The rest of the line is then appended
            // and the line is done.
            size_t next = std::min(open, close);
            segments.back().text.append(line.substr(i, std::min(next, line.size()) - i));
            if (next == std::string_view::npos) break;
            bool inNote = segments.back().type == SegmentType::kAnnotation;
            if (next == open && inNote) {
                error = At(file, lineNo) + "【 inside an annotation (opened at line " +
                        std::to_string(openedAt) + ")";
                return false;
            }
            if (next == close && !inNote) {
                error = At(file, lineNo) + "】 without an opening 【";
                return false;
            }
            // Set at a closing mark too, which does no harm: the value is read only while an
            // annotation is open, and the mark seen last was then its opening one.
            openedAt = lineNo;
            // Each mark switches the type. "a【b】c" gives main "a", annotation "b" and main "c".
            segments.push_back({inNote ? SegmentType::kMain : SegmentType::kAnnotation, {}});
            // One length serves for both marks, as each takes three bytes.
            i = next + kNoteOpen.size();
        }
    }
    if (segments.back().type == SegmentType::kAnnotation) {
        error = At(file, openedAt) + "the annotation opened here is not closed on its page";
        return false;
    }
    // Marks at the edge of the text or next to each other leave empty segments. After "a【】b" the
    // two main segments remain side by side; they are not merged.
    std::erase_if(segments, [](const PageSegment& s) { return s.text.empty(); });
    return true;
}

// Order key and display name of a folder or file name: a leading number
// followed by a space, "_", "." or "-" orders the entries and is not shown.
struct NamedPath {
    fs::path path;
    // The value for a name without a number, which sorts it after the numbered ones.
    uint64_t order = UINT64_MAX;
    std::string name;
};

// Example: "02_Odes.txt" with dropExtension gives order 2 and the name "Odes". The number is split
// off only if a separator and some name follow it: "1984" and "01.txt" keep their digits as the
// name ("1984", "01") and get no order.
NamedPath Name(const fs::path& path, bool dropExtension) {
    NamedPath named{path, UINT64_MAX, (dropExtension ? path.stem() : path.filename()).string()};
    size_t digits = 0;
    // Stopping at 18 digits keeps the value within uint64_t, so stoull cannot overflow. In a
    // longer run of digits the next character is no separator, and the whole name is kept.
    while (digits < named.name.size() && digits < 18 &&
           std::isdigit(static_cast<unsigned char>(named.name[digits])))
        ++digits;
    size_t rest = digits;
    while (rest < named.name.size() &&
           std::string_view(" _.-").find(named.name[rest]) != std::string_view::npos)
        ++rest;
    if (digits > 0 && rest > digits && rest < named.name.size()) {
        named.order = std::stoull(named.name.substr(0, digits));
        named.name = named.name.substr(rest);
    }
    return named;
}

// What a folder of the source holds: the root holds categories (its files,
// such as variants.txt or a licence, are no volumes), a category books, a book volumes.
enum class FolderKind { kRoot, kCategory, kBook };

// Fills out with the entries that fit the kind of folder, in catalog order. Names starting with
// "." are passed over, as are files of no interest, but a volume beside the book folders or a
// folder inside a book is an error, since its content would otherwise be left out unnoticed.
bool List(const fs::path& folder, FolderKind kind, std::vector<NamedPath>& out, std::string& error,
          const std::function<bool(const fs::path&)>& skip = {}) {
    const bool wantFolders = kind != FolderKind::kBook;
    std::error_code ec;
    out.clear();
    // If the folder cannot be opened, the iterator equals the end iterator: the body does not run,
    // and ec still holds the reason for the check after the loop.
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::string file = item.path().filename().string();
        if (file.empty() || file[0] == '.') continue;
        bool isFolder = item.is_directory(ec);
        // Asked before the other checks, and for folders only, so that a folder meant for another
        // reader is not judged by this layout.
        if (isFolder && skip && skip(item.path())) continue;
        bool isText = !isFolder && item.path().extension() == ".txt";
        if (kind == FolderKind::kCategory && isText) {
            error = item.path().string() + ": a volume must lie in a book folder (category/book/volume.txt)";
            return false;
        }
        if (!wantFolders && isFolder) {
            error = item.path().string() + ": a book folder holds volume files only";
            return false;
        }
        if (wantFolders ? isFolder : isText) out.push_back(Name(item.path(), !wantFolders));
    }
    if (ec) {
        error = folder.string() + ": cannot be listed: " + ec.message();
        return false;
    }
    // A directory iterator promises no order, while record numbers and page names depend on it.
    // Equal numbers, and names without one, are settled by the full file name, so "1_b" comes
    // after "1_a".
    std::sort(out.begin(), out.end(), [](const NamedPath& a, const NamedPath& b) {
        return a.order != b.order ? a.order < b.order : a.path.filename() < b.path.filename();
    });
    return true;
}

// What is kept of a volume between opening the source and reading it: the path to read, its
// catalog records, and the numbers that MakePageName needs.
struct VolumeRef {
    NamedPath named;
    size_t record, bookRecord, categoryRecord;  // catalog records
    int categoryNo, bookNo, volumeNo;           // numbers in the page names, from 1
};

}  // namespace

// Works in two passes. The first sorts the lines into comments, directives, breaks and text and
// collects raw pages; the second numbers these and cuts them into segments. Numbering waits until
// empty pages at the end are gone. The checks on the bytes come first, as later steps decode the
// text and copy it into messages.
bool ParseVolume(std::string_view text, const std::string& file, const std::string& defaultTitle,
                 std::vector<CollectionPage>& pages, std::string& error, std::vector<std::string>* warnings) {
    if (!CheckUtf8(text, file, error) || !CheckControls(text, file, error)) return false;
    std::vector<std::string_view> lines = SplitLines(text);
    int64_t firstPage = 1;
    std::string title = defaultTitle;
    bool textSeen = false;
    // There is a current page from the start, so raw.back() is valid before the first break. A
    // file that begins with a break thus has an empty first page.
    std::vector<PageLines> raw(1);
    raw.back().title = title;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        size_t lineNo = n + 1;
        if (!line.empty() && line[0] == '#') continue;
        if (!line.empty() && line[0] == '@') {
            // Without a space, find gives npos and the count stays huge, so substr runs to the end
            // of the line: "@title" gives the directive "title" with an empty value.
            std::string_view directive = line.substr(1, line.find(' ') - 1);
            std::string_view value =
                line.find(' ') == std::string_view::npos ? "" : Trim(line.substr(line.find(' ')));
            if (directive == "first-page") {
                if (textSeen) {
                    error = At(file, lineNo) + "@first-page must come before the text";
                    return false;
                }
                std::string number(value);
                // The length is checked before stol is called, so the number is at most 99999 and
                // cannot overflow; the last test then narrows it to 65535.
                if (number.empty() || number.size() > 5 ||
                    number.find_first_not_of("0123456789") != std::string::npos ||
                    std::stol(number) > 65535) {
                    error = At(file, lineNo) + "@first-page needs a number from 0 to 65535";
                    return false;
                }
                firstPage = std::stol(number);
            } else if (directive == "title") {
                if (!CheckName(value, At(file, lineNo) + "@title: ", error)) return false;
                title = std::string(value);
                // A title given before the page's first line names this page; given later, it
                // takes effect from the next page. It then holds for the following pages until
                // another @title.
                if (raw.back().lines.empty()) raw.back().title = title;
            } else {
                error = At(file, lineNo) + "unknown directive @" + std::string(directive) +
                        " (known: @first-page, @title)";
                return false;
            }
            continue;
        }
        // Blank lines and page breaks count as text here, so @first-page must stand above them
        // too; only comments and directives may come before it.
        textSeen = true;
        if (IsPageBreak(line)) {
            raw.back().endLine = lineNo;
            raw.emplace_back();
            raw.back().title = title;
            continue;
        }
        raw.back().lines.push_back({lineNo, line});
    }
    // A break after the last text opens no page.
    while (!raw.empty() && std::all_of(raw.back().lines.begin(), raw.back().lines.end(),
                                       [](const auto& l) { return IsBlank(l.second); }))
        raw.pop_back();
    // Reached by an empty file, and by one holding just comments, directives, blank lines or
    // breaks, since such pages were all dropped above.
    if (raw.empty()) {
        error = file + ": empty volume (no text)";
        return false;
    }
    pages.clear();
    for (size_t k = 0; k < raw.size(); ++k) {
        CollectionPage page;
        // Empty pages in the middle use up a number: with @first-page 5 and three pages, the
        // second is page 6 whether or not it has text.
        page.pageNumber = int32_t(firstPage + int64_t(k));
        page.title = raw[k].title;
        if (!MakeSegments(raw[k], file, page.segments, error)) return false;
        auto firstText = std::find_if(raw[k].lines.begin(), raw[k].lines.end(),
                                      [](const auto& l) { return !IsBlank(l.second); });
        // The origin names the first line with text, not the line after the break, so it leads to
        // where the page's words begin.
        if (firstText != raw[k].lines.end()) {
            page.origin = file + ":" + std::to_string(firstText->first);
        } else {
            // Only a page that a break ends can be empty: empty pages at the end are dropped.
            page.origin = file + ":" + std::to_string(raw[k].endLine);
            if (warnings)
                warnings->push_back(At(file, raw[k].endLine) + "page " + std::to_string(page.pageNumber) +
                                    " has no text (a page break with no text before it)");
        }
        pages.push_back(std::move(page));
    }
    return true;
}

// Equivalence carries over between lines. From "AB", "CD" and "BC", the third line joins the first
// two, and the result is one group A, B, C, D. Members are numbered as they first appear, and
// parent links each to another of its set until a root, which is its own parent.
bool ParseVariants(std::string_view text, const std::string& file, std::vector<std::vector<uint32_t>>& groups,
                   std::string& error) {
    if (!CheckUtf8(text, file, error)) return false;
    // Lines that share a character are one group: union-find over first appearances.
    std::map<uint32_t, size_t> index;  // code point -> member number
    std::vector<uint32_t> members;
    std::vector<size_t> parent;
    auto find = [&](size_t m) {
        while (parent[m] != m) m = parent[m] = parent[parent[m]];
        return m;
    };
    std::vector<std::string_view> lines = SplitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (!line.empty() && line[0] == '#') continue;
        std::vector<size_t> lineMembers;
        for (size_t i = 0; i < line.size();) {
            uint32_t cp;
            // The loop counts the two bytes of "U+" as well, so 8 means six digits and 6 means
            // four. It takes as many digits as it can: "U+4E00A" is read as 4E00A, so a hex digit
            // meant as a character of its own needs a separator before it.
            if (line.compare(i, 2, "U+") == 0) {
                size_t end = i + 2;
                while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end])) &&
                       end - i < 8)
                    ++end;
                if (end - i < 6) {
                    error = At(file, n + 1) + "U+ needs four to six hex digits";
                    return false;
                }
                cp = uint32_t(std::stoul(std::string(line.substr(i + 2, end - i - 2)), nullptr, 16));
                i = end;
                if (cp > 0x10FFFF) {
                    error = At(file, n + 1) + "no such code point";
                    return false;
                }
            } else {
                // i has already moved past the character, so the continue for a separator cannot
                // loop forever.
                cp = DecodeUtf8(line, i);
                if (cp == ' ' || cp == '\t' || cp == ',' || cp == 0x3000) continue;
            }
            // A character seen before keeps its first number, which is what links lines that share
            // it. A repeat within one line only adds the same number again.
            auto [it, added] = index.try_emplace(cp, members.size());
            if (added) {
                members.push_back(cp);
                parent.push_back(members.size() - 1);
            }
            lineMembers.push_back(it->second);
        }
        // Joins every set met on this line to the set of its first character. A blank line has no
        // members, so front() is not called on an empty vector.
        for (size_t m : lineMembers) parent[find(m)] = find(lineMembers.front());
    }
    // Groups in the order of their first member; lone characters make no group.
    std::map<size_t, size_t> groupOfRoot;
    std::vector<std::vector<uint32_t>> all;
    // Going through the members by number puts a group where its first member appeared, and keeps
    // its characters in that same order, whichever member became the root.
    for (size_t m = 0; m < members.size(); ++m) {
        auto [it, added] = groupOfRoot.try_emplace(find(m), all.size());
        if (added) all.emplace_back();
        all[it->second].push_back(members[m]);
    }
    groups.clear();
    for (auto& group : all)
        if (group.size() > 1) groups.push_back(std::move(group));
    // Counted after merging and without lone characters, so a file with more lines than the limit
    // can still fit.
    if (groups.size() > size_t(kMaxVariantGroups)) {
        error = file + ": " + std::to_string(groups.size()) + " variant groups after merging, at most " +
                std::to_string(kMaxVariantGroups) + " fit the index";
        return false;
    }
    return true;
}

namespace {

// The folder layout: categories / books / volume texts, variants.txt.
class CFolderSource : public CSource {
public:
    bool Open(const fs::path& root, std::string& error, const std::function<bool(const fs::path&)>& skip,
              const SourceScope& scope);
    bool ReadVolume(size_t v, VolumePages& out, std::string& error) const override;

private:
    bool AddRecord(const NamedPath& named, int level, std::string& error);

    std::vector<VolumeRef> m_refs;  // parallel to m_volumeRecords
    size_t m_maxRecords = kMaxRecords;
};

// Checks one name and appends its record, whose number is the size of m_records before the call.
// The UTF-8 check must come first, as CheckName and Utf8ToUtf16 decode the name. The length is
// counted in UTF-16 units, so a character above U+FFFF counts twice.
bool CFolderSource::AddRecord(const NamedPath& named, int level, std::string& error) {
    if (m_records.size() >= m_maxRecords) {
        error = named.path.string() + ": more than 9999 catalog records (categories, books and volumes)";
        return false;
    }
    if (!IsValidUtf8(named.name)) {
        error = named.path.string() + ": the name is not valid UTF-8";
        return false;
    }
    if (!CheckName(named.name, named.path.string() + ": ", error)) return false;
    if (Utf8ToUtf16(named.name).size() > kMaxCatalogNameUnits) {
        error = named.path.string() + ": the name \"" + named.name + "\" is longer than 99 UTF-16 units";
        return false;
    }
    m_records.push_back({named.name, level, 0, 0, 0});
    return true;
}

// The books of a category folder, checked as the reader needs them.
bool ListBooks(const NamedPath& category, std::vector<NamedPath>& books, std::string& error) {
    if (!List(category.path, FolderKind::kCategory, books, error)) return false;
    if (books.empty()) {
        error = category.path.string() + ": empty category (no book folders)";
        return false;
    }
    return true;
}

// Read as volumes, juan files would lose their page markers and notes.
bool CheckNoClone(const NamedPath& book, std::string& error) {
    // Both callers ask this before ListVolumes, so the message speaks of the clone and not of what
    // its folder happens to hold.
    if (IsKanripoFolder(book.path)) {
        error = book.path.string() +
                ": a Kanseki Repository clone inside a category; put clones in the source folder";
        return false;
    }
    return true;
}

// The volumes of a book folder, checked as the reader needs them.
bool ListVolumes(const NamedPath& book, std::vector<NamedPath>& volumes, std::string& error) {
    if (!List(book.path, FolderKind::kBook, volumes, error)) return false;
    if (volumes.empty()) {
        error = book.path.string() + ": empty book (no volume .txt files)";
        return false;
    }
    return true;
}

// Builds the whole catalog depth first: a category's record, then a book's, then those of its
// volumes. A failure may leave records behind, but OpenFolderSource then discards the object.
bool CFolderSource::Open(const fs::path& root, std::string& error,
                         const std::function<bool(const fs::path&)>& skip, const SourceScope& scope) {
    m_maxRecords = scope.maxRecords;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        error = root.string() + ": not a source folder";
        return false;
    }
    std::vector<NamedPath> categories, books, volumes;
    if (!List(root, FolderKind::kRoot, categories, error, skip)) return false;
    if (categories.empty()) {
        error = root.string() + ": no category folders";
        return false;
    }
    int categoryNo = 0;
    for (const NamedPath& category : categories) {
        if (scope.all) {
            if (!AddRecord(category, 1, error) || !ListBooks(category, books, error)) return false;
        } else {
            if (!ListBooks(category, books, error)) return false;
            // Compares the full path as List builds it from root, the form that ListFolderUnits
            // stores in unit.folder. Filtering before AddRecord keeps a category without chosen
            // books out of the catalog.
            std::erase_if(books, [&](const NamedPath& book) { return !scope.books.count(book.path); });
            if (books.empty()) continue;
            if (!AddRecord(category, 1, error)) return false;
        }
        // Counts only the categories that got a record. With a narrowed scope, book numbers
        // likewise run over the chosen books: if just the third book of a category is asked for,
        // it is number 1 in the page names.
        ++categoryNo;
        const size_t categoryRecord = m_records.size() - 1;
        for (size_t b = 0; b < books.size(); ++b) {
            size_t bookRecord = m_records.size();
            if (!CheckNoClone(books[b], error) || !AddRecord(books[b], 2, error) ||
                !ListVolumes(books[b], volumes, error))
                return false;
            for (size_t v = 0; v < volumes.size(); ++v) {
                // m_records.size() is the number the volume's record is about to get, so both
                // lines must stay ahead of AddRecord. Pushing to the two lists together keeps them
                // parallel.
                m_refs.push_back({volumes[v], m_records.size(), bookRecord, categoryRecord, categoryNo,
                                  int(b + 1), int(v + 1)});
                m_volumeRecords.push_back(m_records.size());
                if (!AddRecord(volumes[v], 3, error)) return false;
            }
        }
    }
    // Only a narrowed scope can lead here: with scope.all the first category has already added a
    // record.
    if (m_records.empty()) {
        error = root.string() + ": none of the books asked for is in the source";
        return false;
    }
    return ReadSourceVariants(root, m_variantGroups, m_variantsNote, error);
}

// v counts volumes, not catalog records. The page names are filled in here because ParseVolume
// knows the page numbers but not the place of the volume in the catalog.
bool CFolderSource::ReadVolume(size_t v, VolumePages& out, std::string& error) const {
    const VolumeRef& ref = m_refs[v];
    std::string text;
    out = {};
    if (!ReadFile(ref.named.path, text, error) ||
        !ParseVolume(text, ref.named.path.string(), ref.named.name, out.pages, error, &out.warnings))
        return false;
    out.textBytes = text.size();
    for (CollectionPage& page : out.pages)
        page.name = MakePageName(ref.categoryNo, ref.bookNo, ref.volumeNo, page.pageNumber);
    return true;
}

}  // namespace

std::unique_ptr<CSource> OpenFolderSource(const fs::path& root, std::string& error,
                                          const std::function<bool(const fs::path&)>& skip,
                                          const SourceScope& scope) {
    auto source = std::make_unique<CFolderSource>();
    if (!source->Open(root, error, skip, scope)) return nullptr;
    return source;
}

bool ListFolderUnits(const fs::path& root, const std::function<bool(const fs::path&)>& skip,
                     std::vector<SourceUnit>& units, std::string& error) {
    std::vector<NamedPath> categories, books, volumes;
    if (!List(root, FolderKind::kRoot, categories, error, skip)) return false;
    if (categories.empty()) {
        error = root.string() + ": no category folders";
        return false;
    }
    // units may already hold entries from the caller; only those from here on get a fingerprint
    // below.
    const size_t first = units.size();
    char code[32];
    for (size_t c = 0; c < categories.size(); ++c) {
        if (!ListBooks(categories[c], books, error)) return false;
        // The code follows the category's place in the sorted list ("c01" for the first), so a
        // category inserted before others changes their codes.
        std::snprintf(code, sizeof code, "c%02zu", c + 1);
        const std::string categoryFolder = PathUtf8(categories[c].path.filename());
        for (const NamedPath& book : books) {
            if (!CheckNoClone(book, error) || !ListVolumes(book, volumes, error)) return false;
            SourceUnit unit;
            unit.kind = SourceUnit::Kind::kBook;
            unit.path = categoryFolder + "/" + PathUtf8(book.path.filename());
            unit.folder = book.path;
            unit.groupKey = categoryFolder;
            unit.groupCode = code;
            unit.groupName = categories[c].name;
            // Kept in sorted order, so the fingerprint gets the file names in the same order
            // whatever order the directory was read in.
            for (const NamedPath& volume : volumes) unit.files.push_back(PathUtf8(volume.path.filename()));
            units.push_back(std::move(unit));
        }
    }
    // Runs once the list is complete: units no longer grows, so the references stay valid, and
    // each call writes to its own unit alone, which lets calls run side by side.
    ForEachOnCores(units.size() - first, [&](size_t u) {
        SourceUnit& unit = units[first + u];
        unit.fingerprint = FilesFingerprint(unit.folder, unit.files, &unit.bytes);
    });
    return true;
}
