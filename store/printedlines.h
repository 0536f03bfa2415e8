// How the pages of a collection were printed: where each printed line ends, which
// lines are headlines, and where a note's first small column ends. The builder keeps
// it beside the page store in "quvo-lines.dat" (Kanseki Repository texts mark their
// printed lines); the reader's view applies it to the page it shows, after the hits
// are marked. The pages themselves and every search stay as they are: a collection
// without the file simply has no printed lines.
//
// Places are counted in characters of the page's text cell as a browser holds it:
// code points of its text, entities decoded, tags and comments left out, and
// white space (tab, line feed, form feed, carriage return, space) not counted. Hit
// markup adds tags only, so the count of a marked page is that of the stored one.
//
// The file: "quvo lines 1\n" padded to 16 bytes, one record per page-store entry
// (variable-length numbers, see EncodePrintedLines), a table of 32-bit little-endian
// offsets of the records (one per entry and one for the end of the last record),
// the entry count and "QVLN". An entry without printed lines has an empty record.
//
// Usage, building:
//   CPrintedLinesWriter lines;
//   lines.Open(folder / kPrintedLinesFile, error);
//   for each page: lines.Add(page.lines) (or an empty tag);
//   lines.Finish(error);  // removes the file again when no page had lines
// Reading:
//   CPrintedLinesFile file;
//   if (file.Open(folder) && file.Read(entry, lines)) ... lines.breaks ...
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr const char* kPrintedLinesFile = "quvo-lines.dat";

struct PrintedLinesTag {
    uint32_t chars = 0;             // counted characters of the text cell
    std::vector<uint32_t> breaks;   // a printed line ends before this character; rising, inside 1..chars-1
    // Headlines as [first, end) character ranges, rising and apart.
    std::vector<std::pair<uint32_t, uint32_t>> headlines;
    std::vector<uint32_t> noteSplits;  // a note's second small column begins at this character; rising

    bool HasLayout() const { return !breaks.empty() || !headlines.empty() || !noteSplits.empty(); }
    bool operator==(const PrintedLinesTag&) const = default;
};

// The counted characters of a stored page's text (a cell's HTML, as the store holds it).
uint32_t CountCellChars(std::string_view cellHtml);
// The counted characters of plain builder text (no markup): every code point but
// white space; kGaijiOpen CODE kGaijiClose counts as the one character shown for it.
uint32_t CountPlainChars(std::string_view text);

// Sorts, drops what lies outside the text or doubles a place, so that the tag is
// one EncodePrintedLines takes.
void NormalisePrintedLines(PrintedLinesTag& lines);

// One entry's record: chars, then the breaks, the headlines (start, length) and
// the note splits, each list as its count and the gaps between its places.
void EncodePrintedLines(const PrintedLinesTag& lines, std::string& out);
// False (lines cleared) for a record that is cut short or out of order.
bool DecodePrintedLines(std::string_view record, PrintedLinesTag& lines);

class CPrintedLinesWriter {
public:
    CPrintedLinesWriter();
    ~CPrintedLinesWriter();
    bool Open(const std::filesystem::path& file, std::string& error);
    // The next entry's printed lines (an entry without any: an empty tag).
    bool Add(const PrintedLinesTag& lines, std::string& error);
    // Writes the table; a file in which no entry has lines is removed.
    bool Finish(std::string& error);
    bool AnyLines() const { return m_any; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    std::filesystem::path m_path;
    std::vector<uint32_t> m_offsets;
    uint64_t m_at = 0;
    bool m_any = false;
    std::string m_record;
};

class CPrintedLinesFile {
public:
    // False when the folder has no such file or it is not one (then nothing is read).
    bool Open(const std::filesystem::path& folder);
    void Close();
    bool IsOpen() const { return !m_path.empty(); }
    uint32_t Entries() const { return m_entries; }
    // False (lines cleared) for an entry the file lacks or a damaged record.
    bool Read(uint32_t entry, PrintedLinesTag& lines) const;

private:
    std::filesystem::path m_path;
    uint32_t m_entries = 0;
    uint64_t m_tableAt = 0;
};
