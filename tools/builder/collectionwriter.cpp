#include "tools/builder/collectionwriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "library/manifest.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "store/filelist.h"
#include "tools/builder/indexwriter.h"
#include "tools/builder/interruption.h"
#include "tools/builder/orderedvolumes.h"
#include "tools/builder/source.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxEntries = CIndexWriter::kMaxNumber + 1;  // entry numbers are index numbers
constexpr uint64_t kMaxStoreBytes = 0xFFFFFFFFull;            // list records hold 32-bit offsets
constexpr const char* kHeaderText = "quvo page store";
constexpr const char* kSplitSource = "split the source into two collections";

// The files of a collection; an existing folder holding anything else is not replaced.
constexpr const char* kCollectionFiles[] = {
    "Index-fl.h",       "Index-fl.cnt",        "Index-idx.h",         "Index-idx.m", "Index_desc-idx.h",
    "Index_desc-idx.m", "Index_content-idx.h", "Index_content-idx.m", "quvo.dir",    "yitizi.txt",
    kPrintedLinesFile};

// Index kinds in file order: whole text, annotations ("_desc"), main text ("_content").
constexpr const char* kIndexBases[] = {"Index", "Index_desc", "Index_content"};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void PutU32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out += char(v >> (8 * k));
}


// The length of the text the reader takes a page number from: between the
// last backslash and the last dot after it.
size_t NumberTextLength(std::string_view name) {
    std::string_view last = name.substr(name.rfind('\\') + 1);
    return last.substr(0, last.rfind('.')).size();
}

std::string EntryName(const CollectionPage& page, size_t entry) {
    if (!page.name.empty()) return page.name;
    return "\\e" + std::to_string(entry) + "\\" + std::to_string(page.pageNumber) + ".htm";
}

uint64_t PageText(const CollectionPage& page) {
    uint64_t bytes = page.rawHtml ? page.rawHtml->size() : 0;
    for (const PageSegment& segment : page.segments) bytes += segment.text.size();
    return bytes;
}

bool Cancelled(const WriteOptions& options, std::string& error) {
    if (!options.cancel || !options.cancel->load(std::memory_order_relaxed)) return false;
    error = "cancelled";
    return true;
}

bool CheckSettings(const WriteOptions& options, std::string& error) {
    if (options.nameLength < 16 || options.nameLength > 260) {
        error = "the name field width must lie between 16 and 260";
        return false;
    }
    return true;
}

// The list-record name of a page: where names the page in messages.
bool CheckPageName(const CollectionPage& page, const std::string& name, const WriteOptions& options,
                   const std::string& where, std::string& error) {
    if (name.size() >= size_t(options.nameLength)) {
        error = where + "the name does not fit the name field of " + std::to_string(options.nameLength) +
                " bytes (give a larger name width)";
        return false;
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') {
            error = where + "names must be ASCII";
            return false;
        }
    }
    int32_t number = 0;
    if (!CFileList::PageNumberOfName(name, number) || number != page.pageNumber) {
        error = where + "the name does not carry the page number " + std::to_string(page.pageNumber);
        return false;
    }
    if (NumberTextLength(name) > 11) {
        error = where + "the page number part of the name is longer than 11 characters";
        return false;
    }
    return true;
}

// Checks the records; pages, when given, are the collection's pages for the
// check of each record's first page number.
bool CheckCatalog(const std::vector<CatalogEntry>& records, uint64_t pageCount,
                  const std::vector<CollectionPage>* pages, size_t variantGroups, std::string& error) {
    if (records.size() > kMaxRecords) {
        error = "too many catalog records: " + std::to_string(records.size()) + " (at most 9999); " +
                kSplitSource;
        return false;
    }
    int deepest = 0;  // the deepest level seen so far, for parent checks
    for (size_t r = 0; r < records.size(); ++r) {
        const CatalogEntry& record = records[r];
        std::string where = "catalog record " + std::to_string(r + 1) + " \"" + record.name + "\": ";
        if (!IsValidUtf8(record.name) || record.name.find('\0') != std::string::npos) {
            error = where + "the name is not valid UTF-8 text";
            return false;
        }
        if (Utf8ToUtf16(record.name).size() > kMaxCatalogNameUnits) {
            error = where + "the name is longer than 99 UTF-16 units; shorten it";
            return false;
        }
        if (record.level < 1 || record.level > 19) {
            error = where + "the level must lie between 1 and 19";
            return false;
        }
        if (record.level > deepest + 1) {
            error = where + "no record of level " + std::to_string(record.level - 1) + " comes before it";
            return false;
        }
        deepest = std::max(deepest, record.level);
        if (record.docID < 1 || uint64_t(record.docID) + record.docNo - 1 > pageCount) {
            error = where + "its pages lie outside the page store";
            return false;
        }
        if (pages && record.docNo > 0 && (*pages)[record.docID - 1].pageNumber != record.curFileName) {
            error = where + "its first page carries the number " +
                    std::to_string((*pages)[record.docID - 1].pageNumber) + ", not " +
                    std::to_string(record.curFileName);
            return false;
        }
    }
    if (variantGroups > size_t(kMaxVariantGroups)) {
        error = "too many variant groups: " + std::to_string(variantGroups) + " (at most 11935)";
        return false;
    }
    return true;
}

// The page store: the content file and the list file are both written as
// the pages come; the list's header gets its count at the end.
class CPageStoreWriter {
public:
    CPageStoreWriter(const fs::path& folder, const WriteOptions& options)
        : m_folder(folder), m_options(options), m_record(size_t(options.nameLength) + 8, '\0') {}

    bool Open(std::string& error) {
        m_content.reset(std::fopen((m_folder / "Index-fl.cnt").c_str(), "wb"));
        m_list.reset(std::fopen((m_folder / "Index-fl.h").c_str(), "wb"));
        if (!m_content || !m_list) {
            error = "cannot create " + (m_folder / (m_content ? "Index-fl.h" : "Index-fl.cnt")).string();
            return false;
        }
        std::setvbuf(m_content.get(), m_contentBuffer.get(), _IOFBF, kBufferBytes);
        std::setvbuf(m_list.get(), m_listBuffer.get(), _IOFBF, kBufferBytes);
        return WriteHeader(error);
    }

    bool Add(const std::string& name, std::string& bytes, std::string& error) {
        if (m_end + bytes.size() > kMaxStoreBytes) {
            error = "the page store would exceed 4 GiB";
            return false;
        }
        if (name.size() >= size_t(m_options.nameLength)) {
            error = name + ": the name does not fit the name field";
            return false;
        }
        for (char& c : bytes) c = char(c ^ m_options.mask);
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_content.get()) != bytes.size()) {
            error = "cannot write " + (m_folder / "Index-fl.cnt").string() + " (is the disk full?)";
            return false;
        }
        m_end += bytes.size();
        std::fill(m_record.begin(), m_record.end(), '\0');
        m_record.replace(0, name.size(), name);
        for (int k = 0; k < 4; ++k) {
            m_record[m_options.nameLength + k] = char(m_end >> (8 * k));
            m_record[m_options.nameLength + 4 + k] = char(bytes.size() >> (8 * k));
        }
        if (std::fwrite(m_record.data(), 1, m_record.size(), m_list.get()) != m_record.size()) {
            error = "cannot write " + (m_folder / "Index-fl.h").string() + " (is the disk full?)";
            return false;
        }
        ++m_count;
        return true;
    }

    bool Finish(std::string& error) {
        if (std::fclose(m_content.release()) != 0) {
            error = "cannot write " + (m_folder / "Index-fl.cnt").string() + " (is the disk full?)";
            return false;
        }
        if (std::fseek(m_list.get(), 0, SEEK_SET) != 0 || !WriteHeader(error) ||
            std::fclose(m_list.release()) != 0) {
            error = "cannot write " + (m_folder / "Index-fl.h").string() + " (is the disk full?)";
            return false;
        }
        return true;
    }

private:
    bool WriteHeader(std::string& error) {
        std::string header;
        PutU32(header, m_count);
        PutU32(header, uint32_t(m_options.nameLength));
        header += kHeaderText;
        header.resize(kListHeaderSize, '\0');
        if (std::fwrite(header.data(), 1, header.size(), m_list.get()) != header.size()) {
            error = "cannot write " + (m_folder / "Index-fl.h").string();
            return false;
        }
        return true;
    }

    static constexpr size_t kBufferBytes = size_t(1) << 20;
    fs::path m_folder;
    const WriteOptions& m_options;
    std::string m_record;  // one list record
    std::unique_ptr<char[]> m_contentBuffer{new char[kBufferBytes]};
    std::unique_ptr<char[]> m_listBuffer{new char[kBufferBytes]};
    File m_content, m_list;  // after their buffers: closed first
    uint64_t m_end = 0;
    uint32_t m_count = 0;
};

bool WriteWhole(const fs::path& path, const std::string& bytes, std::string& error) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
        std::fclose(f.release()) != 0) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string CatalogBytes(const std::vector<CatalogEntry>& records) {
    std::string out;
    out.reserve(records.size() * kCatalogRecordSize);
    for (const CatalogEntry& record : records) {
        size_t start = out.size();
        for (char16_t unit : Utf8ToUtf16(record.name)) out += char(unit & 0xFF), out += char(unit >> 8);
        out.resize(start + 200, '\0');
        PutU32(out, uint32_t(record.level));
        PutU32(out, record.docID);
        PutU32(out, record.docNo);
        out += char(record.curFileName & 0xFF);
        out += char(record.curFileName >> 8);
        out += std::string(2, '\0');
    }
    return out;
}

std::string VariantBytes(const std::vector<std::vector<uint32_t>>& groups) {
    std::string out;
    char hex[16];
    for (const auto& group : groups) {
        if (group.empty()) out += ',';  // an empty line would not count as a group
        for (size_t k = 0; k < group.size(); ++k) {
            std::snprintf(hex, sizeof hex, k ? ",%04X" : "%04X", group[k]);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

// The slot of the first variant class of every indexed character, -1 for none.
std::vector<int32_t> ClassSlots(const std::vector<std::vector<uint32_t>>& groups) {
    std::vector<int32_t> classSlot(kSlotCount, -1);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (uint32_t cp : groups[g]) {
            int32_t slot = CharToSlot(cp);
            if (slot >= 0 && classSlot[slot] < 0) classSlot[slot] = kFirstVariantSlot + int32_t(g);
        }
    }
    return classSlot;
}

// A page made ready for the store and the indexes.
struct PreparedPage {
    std::string html;
    PrintedLinesTag lines;  // the page's, when its stored text cell has as many characters
    std::vector<uint64_t> keys[3];  // per index kind: slot << 32 | position, grouped by slot
};

// Turns pages into their stored document and the postings keys of each index
// kind; a variant member also stands under its class slot. Keys are grouped
// by slot, slots in the order of their first character on the page and
// positions rising within a slot; the index writer needs no order between slots.
class CPagePreparer {
public:
    explicit CPagePreparer(const std::vector<int32_t>& classSlot)
        : m_classSlot(classSlot), m_indexOf(kSlotCount, -1) {}

    void Prepare(const CollectionPage& page, PreparedPage& out) {
        RenderStoredPage(page, out.html);
        FindKeys(out.html, page.pageNumber, out.keys);
        out.lines = {};
        if (page.lines.HasLayout() && TextCellChars(out.html, page.pageNumber) == page.lines.chars)
            out.lines = page.lines;
    }

    // The keys of html, the stored document of a page of that number.
    void FindKeys(const std::string& html, int32_t pageNumber, std::vector<uint64_t> (&keys)[3]) {
        PositionChars(html, pageNumber, m_chars);
        m_slots.clear();
        m_placed.clear();
        for (const PositionedChar& c : m_chars) {
            const int32_t slot = CharToSlot(c.codePoint);
            if (slot < 0) continue;
            const uint32_t value = c.position << 1 | (c.type == SegmentType::kAnnotation ? 1 : 0);
            Place(slot, value);
            if (m_classSlot[slot] >= 0) Place(m_classSlot[slot], value);
        }
        // Where each slot's keys begin in each kind: the slots in order, each
        // with as many keys of a kind as it has.
        const size_t slots = m_slots.size();
        m_start.resize(slots * 3);
        uint64_t at[3] = {0, 0, 0};
        for (size_t i = 0; i < slots; ++i) {
            const uint32_t total = m_counts[i * 2], notes = m_counts[i * 2 + 1];
            m_start[i * 3] = uint32_t(at[0]);
            m_start[i * 3 + 1] = uint32_t(at[1]);
            m_start[i * 3 + 2] = uint32_t(at[2]);
            at[0] += total;
            at[1] += notes;
            at[2] += total - notes;
            m_indexOf[size_t(m_slots[i])] = -1;
        }
        for (int kind = 0; kind < 3; ++kind) keys[kind].resize(at[kind]);
        for (const auto& [i, value] : m_placed) {
            const uint64_t key = uint64_t(uint32_t(m_slots[i])) << 32 | value >> 1;
            keys[0][m_start[i * 3]++] = key;
            const int kind = value & 1 ? 1 : 2;
            keys[kind][m_start[i * 3 + size_t(kind)]++] = key;
        }
    }

private:
    void Place(int32_t slot, uint32_t value) {
        int32_t& i = m_indexOf[size_t(slot)];
        if (i < 0) {
            i = int32_t(m_slots.size());
            m_slots.push_back(slot);
            m_counts.resize(m_slots.size() * 2);
            m_counts[size_t(i) * 2] = m_counts[size_t(i) * 2 + 1] = 0;
        }
        ++m_counts[size_t(i) * 2];
        m_counts[size_t(i) * 2 + 1] += value & 1;
        m_placed.push_back({uint32_t(i), value});
    }

    const std::vector<int32_t>& m_classSlot;
    std::vector<int32_t> m_indexOf;  // per slot: its place in m_slots on this page, -1 for none
    std::vector<PositionedChar> m_chars;
    std::vector<int32_t> m_slots;    // in the order of their first character
    std::vector<uint32_t> m_counts;  // per slot of the page: its keys, and those in annotations
    std::vector<uint32_t> m_start;   // per slot of the page and kind: where its next key goes
    std::vector<std::pair<uint32_t, uint32_t>> m_placed;  // slot of the page, position << 1 | annotation bit
};

// The code point of a character slot; 0 for a variant class.
uint32_t SlotCodePoint(uint32_t slot) {
    if (slot < 27648) return slot + 0x3400;
    if (slot >= 27904 && slot < 28416) return slot + 0x8C00;
    if (slot >= 32512 && slot < 75232) return slot + 0x18100;
    if (slot >= 75232 && slot < 75776) return slot + 0x1D220;
    if (slot >= 75776 && slot < 75957) return slot - 0xF7BE;
    if (slot >= 75957 && slot < 84149) return slot - 0x48B5;
    return 0;
}

std::string DescribeSlot(uint32_t slot) {
    uint32_t cp = SlotCodePoint(slot);
    if (cp == 0) return "a character of variant group " + std::to_string(slot - kFirstVariantSlot + 1);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", cp);
    std::u16string utf16;
    AppendUtf16(utf16, cp);
    std::string utf8;
    Utf16ToUtf8(utf16, utf8, true);
    return "the character " + utf8 + " (" + hex + ")";
}

// Whether the postings of a page fit the index format: positions and the
// length field of each character's position list.
bool FitsIndex(const std::vector<uint64_t> (&kinds)[3], std::string& why) {
    char number[3];
    for (const std::vector<uint64_t>& keys : kinds) {
        for (size_t i = 0; i < keys.size();) {
            const uint32_t slot = uint32_t(keys[i] >> 32);
            uint64_t bytes = 0;
            uint32_t previous = 0;
            for (; i < keys.size() && uint32_t(keys[i] >> 32) == slot; ++i) {
                uint32_t position = uint32_t(keys[i]);
                if (position > CIndexWriter::kMaxNumber) {
                    why = "the page is too long for the index (more than " +
                          std::to_string(CIndexWriter::kMaxNumber) + " positions); split the page";
                    return false;
                }
                bytes += PutNumber(position - previous, number);
                previous = position;
            }
            if (bytes > 0xFFFF) {
                why = DescribeSlot(slot) +
                      " stands on the page too often for the index (its positions take more than 65535 "
                      "bytes); split the page";
                return false;
            }
        }
    }
    return true;
}

// The limits of the formats, checked page by page before anything is written.
class CLimitCheck {
public:
    CLimitCheck(const WriteOptions& options, const std::vector<int32_t>& classSlot)
        : m_options(options), m_preparer(classSlot) {}

    // Checks the next page, entry Pages(); where() names it in messages.
    bool AddPage(const CollectionPage& page, const std::function<std::string()>& where, std::string& error) {
        if (m_pages >= kMaxEntries) {
            error = "more than " + std::to_string(kMaxEntries) + " pages; " + kSplitSource;
            m_tooLarge = true;
            return false;
        }
        if (!CheckPageName(page, EntryName(page, m_pages), m_options, "", error)) {
            error = where() + error;
            return false;
        }
        std::string html = RenderStoredPage(page);
        m_storeBytes += html.size();
        if (m_storeBytes > kMaxStoreBytes) {
            error = where() + "the page store passes its limit of 4 GiB with this page; " + kSplitSource +
                    " (this volume and those after it in the second)";
            m_tooLarge = true;
            return false;
        }
        // A smaller page has fewer positions than the index can number, and
        // fewer occurrences of one character than fill a position list.
        if (html.size() > 0xFFFF) {
            m_preparer.FindKeys(html, page.pageNumber, m_keys);
            std::string why;
            if (!FitsIndex(m_keys, why)) {
                error = where() + why;
                return false;
            }
        }
        ++m_pages;
        return true;
    }

    uint64_t Pages() const { return m_pages; }
    // Whether the last refusal was the collection's size, not the page's.
    bool TooLarge() const { return m_tooLarge; }

private:
    const WriteOptions& m_options;
    CPagePreparer m_preparer;
    std::vector<uint64_t> m_keys[3];
    uint64_t m_pages = 0;
    uint64_t m_storeBytes = 0;
    bool m_tooLarge = false;
};

// Pages in entry order, a batch at a time: either pages of the caller or
// pages read for the batch.
struct PageBatch {
    std::vector<CollectionPage> owned;
    const CollectionPage* pages = nullptr;
    size_t count = 0;  // 0: no pages left
    std::vector<size_t> volumeOf;  // of a source read in one pass: each page's volume
};
using PageFeed = std::function<bool(PageBatch& batch, std::string& error)>;
// Checks a batch once its pages are prepared, in page order.
using BatchCheck =
    std::function<bool(const PageBatch& batch, const std::vector<PreparedPage>& prepared, std::string& error)>;

constexpr size_t kBatchPages = 256;

// Batches of pages read and prepared ahead of the writer, on threads of their
// own, so that preparing and adding overlap however their times vary from
// batch to batch. Preparing a page (its stored document and keys) costs more
// than adding it, so two threads share that work, page and page about.
class CPreparedBatches {
public:
    struct Batch {
        PageBatch pages;
        std::vector<PreparedPage> prepared;
        bool ok = true;  // false: error says why; no batch follows
        std::string error;
    };

    CPreparedBatches(const PageFeed& feed, const std::vector<int32_t>& classSlot, const BatchCheck& check)
        : m_feed(feed), m_check(check), m_preparers{CPagePreparer(classSlot), CPagePreparer(classSlot)} {
        m_producer = std::thread([this] { Produce(); });
    }
    ~CPreparedBatches() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_producer.join();
    }
    CPreparedBatches(const CPreparedBatches&) = delete;
    CPreparedBatches& operator=(const CPreparedBatches&) = delete;

    // The next batch in order; one without pages ends the feed. Give it back with Done.
    Batch& Next() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready[m_take]; });
        return m_ring[m_take];
    }
    void Done() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready[m_take] = false;
            m_take = (m_take + 1) % kRing;
        }
        m_changed.notify_all();
    }

private:
    static constexpr size_t kRing = 3;

    void Produce() {
        for (size_t at = 0;; at = (at + 1) % kRing) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || !m_ready[at]; });
                if (m_stop) return;
            }
            Batch& batch = m_ring[at];
            try {
                Fill(batch);
            } catch (const std::exception& e) {  // memory, mostly: an error, not an end without words
                batch.ok = false;
                batch.error = std::string("cannot prepare the pages: ") + e.what();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ready[at] = true;
            }
            m_changed.notify_all();
            if (!batch.ok || batch.pages.count == 0) return;
        }
    }

    void Fill(Batch& batch) {
        batch.pages.owned.clear();
        batch.pages.volumeOf.clear();
        batch.pages.count = 0;
        batch.ok = m_feed(batch.pages, batch.error);
        if (!batch.ok) return;
        if (batch.prepared.size() < batch.pages.count) batch.prepared.resize(batch.pages.count);
        auto share = [&](size_t first) {
            for (size_t k = first; k < batch.pages.count; k += 2)
                m_preparers[first].Prepare(batch.pages.pages[k], batch.prepared[k]);
        };
        std::future<void> odd = std::async(std::launch::async, share, 1);
        share(0);
        odd.get();
        if (m_check && !m_check(batch.pages, batch.prepared, batch.error)) batch.ok = false;
    }

    const PageFeed& m_feed;
    const BatchCheck& m_check;
    CPagePreparer m_preparers[2];
    Batch m_ring[kRing];
    bool m_ready[kRing] = {};  // filled, not yet given back
    size_t m_take = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_producer;  // last: starts when everything it uses is made
};

// Writes every file from the pages the feed gives; records and variant groups are final.
// totalPages 0: the feed reports the progress of the pages.
bool WriteFiles(const PageFeed& feed, uint64_t totalPages, const std::vector<CatalogEntry>& records,
                const std::vector<std::vector<uint32_t>>& variantGroups,
                const std::vector<int32_t>& classSlot, const fs::path& folder, const WriteOptions& options,
                const MemoryPlan& plan, BuildSummary& summary, std::string& error,
                const BatchCheck& check = {}) {
    auto report = [&](BuildPhase phase, uint64_t done, uint64_t total) {
        if (options.progress) options.progress({phase, done, total});
    };
    CPageStoreWriter store(folder, options);
    if (!store.Open(error)) return false;
    CPrintedLinesWriter lines;
    if (!lines.Open(folder / kPrintedLinesFile, error)) return false;
    CIndexWriter indexes[3] = {CIndexWriter(plan.chunkBytes), CIndexWriter(plan.chunkBytes),
                               CIndexWriter(plan.chunkBytes)};
    // Postings too many to hold go to sorted runs, all three indexes at once.
    auto spill = [&](std::string& message) {
        std::string errors[3];
        std::future<bool> spilled[3];
        for (int kind = 0; kind < 3; ++kind) {
            spilled[kind] = std::async(std::launch::async, [&, kind] {
                return indexes[kind].Spill(folder / (std::string(".runs-") + kIndexBases[kind]),
                                           plan.sortBuffer, errors[kind]);
            });
        }
        bool ok = true;
        for (int kind = 0; kind < 3; ++kind)
            if (!spilled[kind].get() && ok) message = errors[kind], ok = false;
        return ok;
    };

    // The whole-text index is added on a thread of its own, the other two
    // and the store on this one, while the next batches are prepared.
    using Batch = CPreparedBatches::Batch;
    auto addRange = [&](int kind, uint32_t first, const Batch& batch, std::string& message) {
        for (size_t k = 0; k < batch.pages.count; ++k) {
            if (!indexes[kind].AddEntry(uint32_t(first + k), batch.prepared[k].keys[kind], message)) {
                const CollectionPage& page = batch.pages.pages[k];
                message = (page.origin.empty() ? "entry " + std::to_string(first + k)
                                               : page.origin + ": the page") +
                          " " + message;
                return false;
            }
        }
        return true;
    };
    CPreparedBatches batches(feed, classSlot, check);
    for (uint64_t first = 0;; batches.Done()) {
        Batch& batch = batches.Next();
        if (!batch.ok) {
            error = batch.error;
            return false;
        }
        if (batch.pages.count == 0) break;
        std::string wholeError;
        std::future<bool> whole =
            std::async(std::launch::async, [&] { return addRange(0, uint32_t(first), batch, wholeError); });
        bool ok = addRange(1, uint32_t(first), batch, error) && addRange(2, uint32_t(first), batch, error);
        for (size_t k = 0; ok && k < batch.pages.count; ++k)
            ok = lines.Add(batch.prepared[k].lines, error) &&
                 store.Add(EntryName(batch.pages.pages[k], first + k), batch.prepared[k].html, error);
        if (!whole.get() && ok) error = wholeError, ok = false;
        if (ok && indexes[0].HeldBytes() + indexes[1].HeldBytes() + indexes[2].HeldBytes() > plan.postings)
            ok = spill(error);
        if (!ok) return false;
        first += batch.pages.count;
        if (totalPages) report(BuildPhase::kPages, first, totalPages);
    }
    if (!store.Finish(error) || !lines.Finish(error)) return false;

    // With runs on disk, the rest joins them, and the merge gets the memory the postings had.
    const bool spilled = indexes[0].RunCount() > 0;
    if (spilled && !spill(error)) return false;
    const uint64_t buffer = spilled ? plan.sortBuffer + plan.postings / 3 : plan.sortBuffer;
    summary.runs = indexes[0].RunCount() + indexes[1].RunCount() + indexes[2].RunCount();
    report(BuildPhase::kIndexes, 0, 3);
    std::string errors[3];
    std::future<bool> written[3];
    for (int kind = 0; kind < 3; ++kind) {
        written[kind] = std::async(std::launch::async, [&, kind] {
            return indexes[kind].Write(folder / kIndexBases[kind], errors[kind], buffer);
        });
    }
    bool ok = true;
    for (int kind = 0; kind < 3; ++kind) {
        if (!written[kind].get() && ok) error = errors[kind], ok = false;
        report(BuildPhase::kIndexes, kind + 1, 3);
    }
    return ok && WriteWhole(folder / "quvo.dir", CatalogBytes(records), error) &&
           WriteWhole(folder / "yitizi.txt", VariantBytes(variantGroups), error);
}

// Whether a folder holds nothing but the files of a collection.
bool HoldsOnlyCollectionFiles(const fs::path& folder, std::string& other) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::string name = item.path().filename().string();
        if (std::find(std::begin(kCollectionFiles), std::end(kCollectionFiles), name) ==
            std::end(kCollectionFiles)) {
            other = name;
            return false;
        }
    }
    return !ec;
}

// A temporary folder a build of a library part leaves, ".PART.new-PID" or ".PART.old-PID".
bool IsPartLeftover(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return false;
    for (const char* kind : {".new-", ".old-"}) {
        const size_t at = name.rfind(kind);
        if (at != std::string::npos && at > 1 && at + 5 < name.size() &&
            name.find_first_not_of("0123456789", at + 5) == std::string::npos)
            return true;
    }
    return false;
}

// A collection, or a library (the manifest, its part folders of collection
// files and what builds of them left), may be replaced; anything else is kept.
bool IsReplaceable(const fs::path& folder, std::string& error) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return true;
    if (!fs::is_directory(folder, ec)) {
        error = folder.string() + " exists and is not a folder";
        return false;
    }
    const bool library = IsLibraryFolder(folder);
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::string name = item.path().filename().string(), other;
        if (std::find(std::begin(kCollectionFiles), std::end(kCollectionFiles), name) !=
            std::end(kCollectionFiles))
            continue;
        if (library && (name == kManifestFileName || name == std::string(kManifestFileName) + ".new")) continue;
        if (library && item.is_directory(ec) &&
            (IsPartLeftover(name) || HoldsOnlyCollectionFiles(item.path(), other)))
            continue;
        error = folder.string() + " holds other files than a collection (" + name + "); not replaced";
        return false;
    }
    return !ec;
}

// A folder that may be replaced; temporary folders that earlier builds left
// beside it are cleared away first.
bool PrepareTarget(const fs::path& folder, std::string& error) {
    RemoveStaleBuildFolders(folder);
    return IsReplaceable(folder, error);
}

// Runs write into a temporary folder beside folder and moves the result into
// place when it is complete; nothing is left behind on failure or interruption.
bool WriteInto(const fs::path& folder, const WriteOptions& options,
               const std::function<bool(const fs::path&, std::string&)>& write, std::string& error) {
    std::error_code ec;
    if (!options.atomic) {
        fs::create_directories(folder, ec);
        return write(folder, error);
    }
    fs::path target = fs::absolute(folder, ec);
    if (target.filename().empty()) target = target.parent_path();
    const fs::path temp = NewFolderFor(target), old = OldFolderFor(target);
    bool made = false;
    if (!ChangeScratchFolders([&](std::vector<fs::path>& scratch) {
            fs::remove_all(temp, ec);
            made = fs::create_directories(temp, ec);
            if (made) scratch.push_back(temp);
        })) {
        error = "interrupted";
        return false;
    }
    if (!made) {
        error = "cannot create " + temp.string() + ": " + ec.message();
        return false;
    }
    bool moved = false, replacing = false;
    if (write(temp, error)) {
        ChangeScratchFolders([&](std::vector<fs::path>& scratch) {
            replacing = fs::exists(target, ec);
            if (replacing) fs::rename(target, old, ec);
            if (!ec) fs::rename(temp, target, ec);
            if (ec) {
                error = "cannot move the new collection into " + target.string() + ": " + ec.message();
                if (replacing && !fs::exists(target)) fs::rename(old, target, ec);
                return;
            }
            moved = true;
            std::erase(scratch, temp);
            if (replacing) scratch.push_back(old);
        });
    }
    const fs::path& leftover = moved ? old : temp;
    if (!moved || replacing) {
        fs::remove_all(leftover, ec);
        ChangeScratchFolders([&](std::vector<fs::path>& scratch) { std::erase(scratch, leftover); });
    }
    return moved;
}

// "詩經 / 國風 / 周南": a record and the records above it.
std::string RecordPath(const std::vector<CatalogEntry>& records, size_t record) {
    std::string path = records[record].name;
    for (size_t r = record; r > 0 && records[r].level > 1;) {
        size_t up = r;
        while (up > 0 && records[up - 1].level >= records[r].level) --up;
        if (up == 0) break;
        r = up - 1;
        path = records[r].name + " / " + path;
    }
    return path;
}

// The pages of a source for the writer, checked against the first pass: a
// volume that changed in between would not match the catalog.
class CSourceFeed {
public:
    // retained: the first volumes as the first pass read them; the others are read again.
    CSourceFeed(const CSource& source, const std::vector<std::pair<size_t, int32_t>>& volumeShape,
                const std::vector<CatalogEntry>& records, const MemoryPlan& plan,
                std::vector<VolumePages> retained, const WriteOptions& options)
        : m_options(options),
          m_source(source),
          m_shape(volumeShape),
          m_records(records),
          m_plan(plan),
          m_retained(std::move(retained)),
          m_volumes(source, plan.readAhead, m_retained.size()) {}

    bool Next(PageBatch& batch, std::string& error) {
        uint64_t text = 0;
        while (batch.owned.size() < kBatchPages && text < m_plan.batchText) {
            if (m_at == m_volume.pages.size()) {
                if (m_next == m_shape.size()) break;
                if (Cancelled(m_options, error)) return false;
                if (m_next < m_retained.size()) {
                    m_volume = std::move(m_retained[m_next++]);
                    m_at = 0;
                    continue;
                }
                if (!m_volumes.Next(m_volume, error)) return false;
                if (m_volume.pages.size() != m_shape[m_next].first ||
                    (!m_volume.pages.empty() &&
                     m_volume.pages.front().pageNumber != m_shape[m_next].second)) {
                    error = RecordPath(m_records, m_source.VolumeRecords()[m_next]) +
                            ": the volume changed while the collection was built; build again";
                    return false;
                }
                ++m_next;
                m_at = 0;
                continue;
            }
            text += PageText(m_volume.pages[m_at]);
            batch.owned.push_back(std::move(m_volume.pages[m_at++]));
        }
        batch.pages = batch.owned.data();
        batch.count = batch.owned.size();
        return true;
    }

private:
    const WriteOptions& m_options;
    const CSource& m_source;
    const std::vector<std::pair<size_t, int32_t>>& m_shape;
    const std::vector<CatalogEntry>& m_records;
    const MemoryPlan& m_plan;
    std::vector<VolumePages> m_retained;
    COrderedVolumes m_volumes;
    VolumePages m_volume;
    size_t m_at = 0;
    size_t m_next = 0;  // volume
};

// A source read once: each volume is counted into the catalog as it comes,
// and each page checked against the limits once it is prepared, with the
// messages of the first pass of a build in two passes.
class CStreamFeed {
public:
    CStreamFeed(const CSource& source, std::vector<CatalogEntry>& records, const MemoryPlan& plan,
                const WriteOptions& options, BuildSummary& done, std::vector<std::string>& warnings)
        : m_source(source),
          m_records(records),
          m_plan(plan),
          m_options(options),
          m_done(done),
          m_warnings(warnings),
          m_volumes(source, plan.readAhead) {}

    bool Next(PageBatch& batch, std::string& error) {
        if (!m_pendingError.empty()) {
            error = m_pendingError;
            return false;
        }
        const std::vector<size_t>& volumeRecords = m_source.VolumeRecords();
        uint64_t text = 0;
        while (batch.owned.size() < kBatchPages && text < m_plan.batchText) {
            if (m_at == m_volume.pages.size()) {
                if (m_next == volumeRecords.size()) break;
                // A volume that cannot be read fails the build after the pages before it are checked.
                if (Cancelled(m_options, m_pendingError) || !m_volumes.Next(m_volume, m_pendingError)) break;
                m_warnings.insert(m_warnings.end(), m_volume.warnings.begin(), m_volume.warnings.end());
                AddVolumeToCatalog(m_records, volumeRecords[m_next], uint32_t(m_entries), m_volume.pages);
                m_done.textBytes += m_volume.textBytes;
                m_current = m_next++;
                m_at = 0;
                if (m_options.progress) m_options.progress({BuildPhase::kPages, m_next, volumeRecords.size()});
                continue;
            }
            text += PageText(m_volume.pages[m_at]);
            batch.owned.push_back(std::move(m_volume.pages[m_at++]));
            batch.volumeOf.push_back(m_current);
            ++m_entries;
        }
        batch.pages = batch.owned.data();
        batch.count = batch.owned.size();
        if (batch.count == 0 && !m_pendingError.empty()) {
            error = m_pendingError;
            return false;
        }
        return true;
    }

    // The limits of the prepared pages of a batch, in order.
    bool Check(const PageBatch& batch, const std::vector<PreparedPage>& prepared, std::string& error) {
        for (size_t k = 0; k < batch.count; ++k) {
            const CollectionPage& page = batch.pages[k];
            const size_t v = batch.volumeOf[k];
            auto where = [&] {
                return (page.origin.empty() ? std::string() : page.origin + ": ") +
                       RecordPath(m_records, m_source.VolumeRecords()[v]) + ", page " +
                       std::to_string(page.pageNumber) + " (" + EntryName(page, m_checked) + "): ";
            };
            if (m_checked >= kMaxEntries) {
                error = "more than " + std::to_string(kMaxEntries) + " pages; " + kSplitSource;
                m_tooLarge = true;
                return false;
            }
            if (!CheckPageName(page, EntryName(page, m_checked), m_options, "", error)) {
                error = where() + error;
                return false;
            }
            m_storeBytes += prepared[k].html.size();
            if (m_storeBytes > kMaxStoreBytes) {
                error = where() + "the page store passes its limit of 4 GiB with this page; " + kSplitSource +
                        " (this volume and those after it in the second)";
                m_tooLarge = true;
                return false;
            }
            std::string why;
            if (prepared[k].html.size() > 0xFFFF && !FitsIndex(prepared[k].keys, why)) {
                error = where() + why;
                return false;
            }
            ++m_checked;
        }
        return true;
    }

    uint64_t Pages() const { return m_checked; }
    bool TooLarge() const { return m_tooLarge; }

private:
    const CSource& m_source;
    std::vector<CatalogEntry>& m_records;
    const MemoryPlan& m_plan;
    const WriteOptions& m_options;
    BuildSummary& m_done;
    std::vector<std::string>& m_warnings;
    COrderedVolumes m_volumes;
    VolumePages m_volume;
    size_t m_at = 0;
    size_t m_next = 0;       // volume to read
    size_t m_current = 0;    // volume being fed
    uint64_t m_entries = 0;  // pages fed
    uint64_t m_checked = 0;  // pages checked
    uint64_t m_storeBytes = 0;
    bool m_tooLarge = false;
    std::string m_pendingError;
};

// A source written as it is read, each volume once: what a build in two
// passes writes, without the first pass.
bool WriteInOnePass(const CSource& source, const fs::path& folder, const WriteOptions& options,
                    std::string& error, BuildSummary* summary) {
    std::vector<CatalogEntry> records = source.Records();
    // The names and levels of the records are known before the pages are.
    std::vector<CatalogEntry> named = records;
    for (CatalogEntry& record : named) record.docID = 1;
    if (!CheckCatalog(named, 0, nullptr, source.VariantGroups().size(), error)) return false;
    const std::vector<int32_t> classSlot = ClassSlots(source.VariantGroups());
    const MemoryPlan plan = PlanMemory(options.memoryBytes, false);
    BuildSummary done;
    std::vector<std::string> ignored;
    std::vector<std::string>& warnings = summary ? summary->warnings : ignored;
    warnings = source.Warnings();
    CStreamFeed stream(source, records, plan, options, done, warnings);
    const bool ok = WriteInto(
        folder, options,
        [&](const fs::path& dir, std::string& message) {
            PageFeed feed = [&](PageBatch& batch, std::string& e) { return stream.Next(batch, e); };
            BatchCheck check = [&](const PageBatch& batch, const std::vector<PreparedPage>& prepared,
                                   std::string& e) { return stream.Check(batch, prepared, e); };
            return WriteFiles(feed, 0, records, source.VariantGroups(), classSlot, dir, options, plan, done,
                              message, check);
        },
        error);
    if (!ok) {
        if (summary) summary->tooLarge = stream.TooLarge();
        return false;
    }
    done.pages = stream.Pages();
    if (summary) done.warnings = std::move(summary->warnings), *summary = std::move(done);
    return true;
}

}  // namespace

bool IsCompleteCollection(const fs::path& folder) {
    std::error_code ec;
    return std::all_of(std::begin(kCollectionFiles), std::end(kCollectionFiles),
                       [&](const char* file) { return fs::is_regular_file(folder / file, ec); });
}

bool ReplaceFolder(const fs::path& folder, const std::function<bool(const fs::path&, std::string&)>& write,
                   std::string& error) {
    WriteOptions atomic;
    return PrepareTarget(folder, error) && WriteInto(folder, atomic, write, error);
}

MemoryPlan PlanMemory(uint64_t cap, bool keepVolumes) {
    // Per-slot tables of the three indexes and the preparers, file buffers and what the allocator keeps.
    constexpr uint64_t kFixed = uint64_t(64) << 20;
    MemoryPlan plan;
    plan.readAhead = std::max<uint64_t>(cap / 32, 64 << 10);
    plan.batchText = std::clamp<uint64_t>(cap / 256, 16 << 10, 1 << 20);
    uint64_t pages = plan.readAhead + 36 * plan.batchText;
    uint64_t rest = cap > kFixed + pages ? cap - kFixed - pages : 0;
    plan.retained = keepVolumes ? rest / 3 : 0;
    rest -= plan.retained;
    plan.postings = std::max<uint64_t>(rest / 5 * 4, 64 << 10);
    plan.sortBuffer = std::max<uint64_t>(rest / 15, 16 << 10);
    // Each index has a chunk in use for each of its groups of slots.
    plan.chunkBytes = size_t(std::clamp<uint64_t>(plan.postings / 8192, 1 << 10, 32 << 10));
    return plan;
}

CollectionPage MakePage(int32_t pageNumber, std::string title, std::vector<PageSegment> segments) {
    CollectionPage page;
    page.pageNumber = pageNumber;
    page.title = std::move(title);
    page.segments = std::move(segments);
    return page;
}

std::string MakePageName(int category, int book, int volume, int32_t pageNumber) {
    char name[80];
    std::snprintf(name, sizeof name, "\\c%02d\\b%03d\\v%03d\\%04d.htm", category, book, volume, pageNumber);
    return name;
}

bool WriteCollection(const CollectionContent& content, const fs::path& folder, const WriteOptions& options,
                     std::string& error, BuildSummary* summary) {
    if (!CheckSettings(options, error) || (options.atomic && !PrepareTarget(folder, error))) return false;
    const std::vector<int32_t> classSlot = ClassSlots(content.variantGroups);
    CLimitCheck limits(options, classSlot);
    for (size_t e = 0; e < content.pages.size(); ++e) {
        auto where = [&] {
            return "page " + std::to_string(e) + " (" + EntryName(content.pages[e], e) + "): ";
        };
        if (!limits.AddPage(content.pages[e], where, error)) return false;
    }
    if (!CheckCatalog(content.records, content.pages.size(), &content.pages, content.variantGroups.size(),
                      error))
        return false;

    const MemoryPlan plan = PlanMemory(options.memoryBytes);
    BuildSummary done;
    done.pages = content.pages.size();
    return WriteInto(
               folder, options,
               [&](const fs::path& dir, std::string& message) {
                   size_t next = 0;
                   PageFeed feed = [&](PageBatch& batch, std::string&) {
                       batch.pages = content.pages.data() + next;
                       uint64_t text = 0;
                       while (next < content.pages.size() && batch.count < kBatchPages &&
                              text < plan.batchText)
                           text += PageText(content.pages[next++]), ++batch.count;
                       return true;
                   };
                   return WriteFiles(feed, done.pages, content.records, content.variantGroups, classSlot, dir,
                                     options, plan, done, message);
               },
               error) &&
           (!summary || (*summary = done, true));
}

bool WriteCollection(const CSource& source, const fs::path& folder, const WriteOptions& options,
                     std::string& error, BuildSummary* summary) {
    if (!CheckSettings(options, error) || (options.atomic && !PrepareTarget(folder, error))) return false;
    std::vector<CatalogEntry> records = source.Records();
    if (records.size() > kMaxRecords) {
        error = "too many catalog records: " + std::to_string(records.size()) + " (at most 9999); " +
                kSplitSource;
        if (summary) summary->tooLarge = true;
        return false;
    }
    if (options.onePass) return WriteInOnePass(source, folder, options, error, summary);
    const std::vector<size_t>& volumeRecords = source.VolumeRecords();
    const std::vector<int32_t> classSlot = ClassSlots(source.VariantGroups());
    const MemoryPlan plan = PlanMemory(options.memoryBytes);
    BuildSummary done;
    std::vector<std::string> ignored;
    std::vector<std::string>& warnings = summary ? summary->warnings : ignored;
    warnings = source.Warnings();

    // First pass: the limits, and the catalog, which follows from the pages.
    std::vector<std::pair<size_t, int32_t>> shape(volumeRecords.size());  // pages, first page number
    std::vector<VolumePages> retained;  // the first volumes, while they fit the plan
    {
        CLimitCheck limits(options, classSlot);
        COrderedVolumes volumes(source, plan.readAhead);
        VolumePages volume;
        uint64_t retainedBytes = 0;
        bool retaining = true;
        for (size_t v = 0; v < volumeRecords.size(); ++v) {
            if (Cancelled(options, error) || !volumes.Next(volume, error)) return false;
            warnings.insert(warnings.end(), volume.warnings.begin(), volume.warnings.end());
            AddVolumeToCatalog(records, volumeRecords[v], uint32_t(limits.Pages()), volume.pages);
            for (const CollectionPage& page : volume.pages) {
                auto where = [&] {
                    return (page.origin.empty() ? std::string() : page.origin + ": ") +
                           RecordPath(records, volumeRecords[v]) + ", page " +
                           std::to_string(page.pageNumber) + " (" + EntryName(page, limits.Pages()) + "): ";
                };
                if (!limits.AddPage(page, where, error)) {
                    if (summary) summary->tooLarge = limits.TooLarge();
                    return false;
                }
            }
            shape[v] = {volume.pages.size(), volume.pages.empty() ? 0 : volume.pages.front().pageNumber};
            done.textBytes += volume.textBytes;
            if (retaining) {
                const uint64_t bytes = PagesFootprint(volume.pages);
                retaining = retainedBytes + bytes <= plan.retained;
                if (retaining) {
                    retainedBytes += bytes;
                    volume.warnings.clear();
                    retained.push_back(std::move(volume));
                    volume = VolumePages();
                }
            }
            if (options.progress) options.progress({BuildPhase::kReading, v + 1, volumeRecords.size()});
        }
        done.pages = limits.Pages();
    }
    if (!CheckCatalog(records, done.pages, nullptr, source.VariantGroups().size(), error)) return false;
    done.volumesReadAgain = volumeRecords.size() - retained.size();

    return WriteInto(
               folder, options,
               [&](const fs::path& dir, std::string& message) {
                   CSourceFeed pages(source, shape, records, plan, std::move(retained), options);
                   PageFeed feed = [&](PageBatch& batch, std::string& e) { return pages.Next(batch, e); };
                   return WriteFiles(feed, done.pages, records, source.VariantGroups(), classSlot, dir,
                                     options, plan, done, message);
               },
               error) &&
           (!summary || (done.warnings = std::move(summary->warnings), *summary = std::move(done), true));
}
