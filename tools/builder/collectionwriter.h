// Writes a complete collection into a folder: the page store "Index-fl.h" /
// "Index-fl.cnt", the indexes "Index-idx.*", "Index_desc-idx.*" and
// "Index_content-idx.*", the catalog "quvo.dir", the variant table "yitizi.txt"
// and, when pages carry them, their printed lines "quvo-lines.dat".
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

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/contentsmodel.h"
#include "search/index.h"
#include "store/filelist.h"
#include "store/pagepositions.h"  // SegmentType, PositionChars
#include "store/printedlines.h"


// A run of plain UTF-8 text of one kind. The writer escapes "&", "<" and ">",
// writes each line feed as " \n " (the page's style shows it as a line break)
// and drops other control characters, except for a character the text cannot
// show: the bytes kGaijiOpen CODE kGaijiClose are written as 〓 with CODE as its
// title, <span title="CODE">〓</span>; 〓 is not indexed. A kGaijiOpen with
// no kGaijiClose before the next line end or kGaijiOpen is dropped alone.
inline constexpr char kGaijiOpen = '\x01';
inline constexpr char kGaijiClose = '\x02';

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
    // Where the page starts in its source, "file:line", for messages; may be empty.
    std::string origin;
    // How the page was printed (its characters counted as CountPlainChars counts the
    // segments): written to quvo-lines.dat when the stored text cell counts as many.
    PrintedLinesTag lines;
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
    // About what the build holds: postings before they are spilled to sorted
    // runs, the buffers that sort and merge them, and the pages read ahead.
    uint64_t memoryBytes = uint64_t(512) << 20;
    // Write into a temporary sibling folder and rename it into place when
    // complete; an existing folder is replaced. False: write into the folder directly.
    bool atomic = true;
    std::function<void(const BuildProgress&)> progress;  // may be empty
    // Set by another thread to stop the build between volumes ("cancelled").
    const std::atomic<bool>* cancel = nullptr;
    // A source is read once, the limits checked as the pages are written:
    // the same files, faster; a source beyond a limit is found out later
    // (the temporary folder is then removed). Progress: kPages by volumes.
    bool onePass = false;
};

// The stored document of a page (title, a row of two cells, annotations in the
// font element). The text stands in the cell the reader marks for the page
// number, the first for an even page and the second for an odd one; the other
// cell holds the style that makes the text cell the wide one.
std::string RenderStoredPage(const CollectionPage& page);
// The same into out, whose memory is used again.
void RenderStoredPage(const CollectionPage& page, std::string& out);

// A page named by number only (for tests): name empty, given number, title and segments.
CollectionPage MakePage(int32_t pageNumber, std::string title, std::vector<PageSegment> segments);

// The name \c<cc>\b<bbb>\v<vvv>\<pppp>.htm of a page.
std::string MakePageName(int category, int book, int volume, int32_t pageNumber);

// The counted characters (CountCellChars) of the part a reader marks on a stored page of that number.
uint32_t TextCellChars(const std::string& storedPage, int32_t pageNumber);

// How the memory a build may take is shared out. Pages read ahead and the
// three batches in flight (their text, stored documents and postings keys)
// come first. Of the rest, a third keeps the first volumes as the first pass
// read them, so that the second need not read them again; two thirds go to
// postings, four fifths held before a spill and a fifth for the buffers that
// sort them (one per index, three at a time). Postings held longer save
// little: spilling them costs about what touching fresh memory for them does.
struct MemoryPlan {
    uint64_t readAhead;
    uint64_t batchText;
    uint64_t retained;  // pages kept from the first pass
    uint64_t postings;
    uint64_t sortBuffer;  // per index
    size_t chunkBytes;
};
// keepVolumes false: a build in one pass keeps no volumes for a second.
MemoryPlan PlanMemory(uint64_t cap, bool keepVolumes = true);

// What a build wrote.
struct BuildSummary {
    uint64_t pages = 0;
    uint64_t textBytes = 0;  // source text read (a source's volumes)
    size_t runs = 0;         // sorted runs of postings spilled to disk
    size_t volumesReadAgain = 0;  // volumes of a source the first pass could not keep for the second
    // "file:line: ..." for markup a source dropped or kept as text; filled by
    // the first pass over a source, also when the build then fails.
    std::vector<std::string> warnings;
    // Set when a build fails because the source holds more than one
    // collection can (catalog records, pages, page store bytes).
    bool tooLarge = false;
};

// Checks the content (names, runs, limits) and writes every file. On failure
// returns false with a message and leaves no collection behind in the folder.
bool WriteCollection(const CollectionContent& content, const std::filesystem::path& folder,
                     const WriteOptions& options, std::string& error, BuildSummary* summary = nullptr);

// The same from a source read volume by volume: a first pass checks the
// limits of the formats before anything is written, a second one writes.
// What is held stays within about options.memoryBytes, whatever the size of
// the source (a volume is held whole while it is read).
class CSource;
bool WriteCollection(const CSource& source, const std::filesystem::path& folder, const WriteOptions& options,
                     std::string& error, BuildSummary* summary = nullptr);

// Whether a folder holds every file of a collection.
bool IsCompleteCollection(const std::filesystem::path& folder);

// Writes a folder as the builder writes a collection: write fills a
// temporary folder beside it, which is moved into place when complete,
// replacing a collection or a library there (anything else is refused); a
// failure or an interruption leaves the folder as it was.
bool ReplaceFolder(const std::filesystem::path& folder,
                   const std::function<bool(const std::filesystem::path&, std::string&)>& write,
                   std::string& error);
