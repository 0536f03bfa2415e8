// Writes a complete collection into a folder: the page store "Index-fl.h" /
// "Index-fl.cnt", the indexes "Index-idx.*", "Index_desc-idx.*" and
// "Index_content-idx.*", the catalog "quvo.dir" and the variant table "yitizi.txt".
//
// Usage from a test:
//   CollectionContent c;
//   c.records.push_back({"詩經", 1, 1, 2, 1});
//   c.pages.push_back(MakePage(1, "關雎", {{SegmentType::kMain, "關關雎鳩"},
//                                          {SegmentType::kAnnotation, "興也"}}));
//   c.pages.push_back(MakePage(2, "葛覃", {{SegmentType::kMain, "葛之覃兮"}}));
//   c.variantGroups = {{0x95DC, 0x5173}};
//   std::string error;
//   bool ok = WriteCollection(c, folder, {}, error);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/contentsmodel.h"
#include "store/filelist.h"

enum class SegmentType : uint8_t { kMain = 0, kAnnotation = 1 };

// A run of plain UTF-8 text of one kind. The writer escapes "&", "<" and ">"
// and turns each line feed into "<br>"; "\x01CODE\x02" stands for a character
// outside Unicode and is written as <span title="CODE">〓</span>.
struct PageSegment {
    SegmentType type = SegmentType::kMain;
    std::string text;
};

struct CollectionPage {
    // The list-record name, ASCII with backslashes, e.g. \c01\b003\v012\0012.htm.
    // Empty: the writer names the page \e<entry>\<pageNumber>.htm.
    std::string name;
    // The printed page number; it must agree with the name's number when a name
    // is given. Even numbers put the text in the first cell, odd in the second.
    int32_t pageNumber = 0;
    std::string title;  // UTF-8 plain text
    std::vector<PageSegment> segments;
    // Stored as is instead of the generated document (tests of odd layouts);
    // the indexes then take the highlighted cell of this document.
    std::optional<std::string> rawHtml;
};

// One "quvo.dir" record. docID counts entries from 1 (entry index + 1).
// Catalog names keep one of the field's units for their terminating zero.
inline constexpr size_t kMaxCatalogNameUnits = kCatalogNameUnits - 1;

struct CatalogEntry {
    std::string name;   // UTF-8, at most 99 UTF-16 units
    int32_t level = 1;  // 1 category, 2 book, 3 volume
    uint32_t docID = 1;
    uint32_t docNo = 0;
    uint16_t curFileName = 0;
};

struct CollectionContent {
    std::vector<CatalogEntry> records;                 // in document order
    std::vector<CollectionPage> pages;                 // in entry order
    std::vector<std::vector<uint32_t>> variantGroups;  // "yitizi.txt", class g = line g
};

enum class BuildPhase { kReading, kPages, kIndexes };

struct BuildProgress {
    BuildPhase phase = BuildPhase::kReading;
    uint64_t done = 0;  // volumes read, pages stored or index files written in this phase
    uint64_t total = 0;
};

struct WriteOptions {
    uint8_t mask = kDefaultStoreMask;  // page store scrambling byte
    int nameLength = 100;              // list-record name field width L (at most 260)
    // Write into a temporary sibling folder and rename it into place when
    // complete; an existing folder is replaced. False: write into the folder directly.
    bool atomic = true;
    std::function<void(const BuildProgress&)> progress;  // may be empty
};

// The stored document of a page (title, a row of two cells, annotations in the font element).
std::string RenderStoredPage(const CollectionPage& page);

// A page named by number only (for tests): name empty, given number, title and segments.
CollectionPage MakePage(int32_t pageNumber, std::string title, std::vector<PageSegment> segments);

// The name \c<cc>\b<bbb>\v<vvv>\<pppp>.htm of a page.
std::string MakePageName(int category, int book, int volume, int32_t pageNumber);

// Index positions of one stored page: for every code point of the highlighted
// cell's text (tags take none), its position and the segment type it stands in.
// Positions count from 0 and skip one at each segment boundary and at each tag.
struct PositionedChar {
    uint32_t codePoint;
    uint32_t position;
    SegmentType type;
};
std::vector<PositionedChar> PositionChars(const std::string& storedPage, int32_t pageNumber);

// Checks the content (names, runs, limits) and writes every file. On failure
// returns false with a message and leaves no collection behind in the folder.
bool WriteCollection(const CollectionContent& content, const std::filesystem::path& folder,
                     const WriteOptions& options, std::string& error);
