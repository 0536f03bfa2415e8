/*
 * Verifies the files of one collection against each other and gathers what is wrong in a
 * CheckReport. CheckCollection drives the order: the page store yields the entry count and page
 * numbers that the catalog and the indexes are held against, and the variant table yields the
 * group count that tells which class slots an index may use. For an index, CheckIndex goes through
 * the slots, ChainReader turns linked blocks into a byte stream, and CheckChain interprets the
 * records in it. Page offsets and block numbers read from the files are compared with the real
 * file sizes before they are used to reach data.
 */
#include "tools/check/collectioncheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "catalog/contentsmodel.h"
#include "text/codeconverter.h"
#include "search/index.h"
#include "search/mappedfile.h"
#include "search/varianttable.h"
#include "store/filelist.h"

namespace {

constexpr uint64_t kTableA = 0;
constexpr uint64_t kTableD = 1000000;
constexpr uint64_t kLinkTable = 1400000;
constexpr uint32_t kNoPostings = 0xFFFFFFFFu;
constexpr size_t kMaxStem = 11;  // the reader copies the page number text into 12 bytes

// Assembles the value from single bytes, so the file data needs no alignment and reads as
// little-endian on any host: 01 02 00 00 gives 513.
uint32_t LoadU32(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}

std::string Format(const char* format, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string SlotName(int slot) {
    return "slot " + std::to_string(slot);
}

// Whether any character or variant class can be looked up in the slot.
bool SlotIsReachable(uint32_t slot, uint32_t groupCount) {
    if (slot >= uint32_t(kFirstVariantSlot)) return slot - kFirstVariantSlot < groupCount;
    if (slot >= 82357 && slot <= 82868) return false;  // U+F900..U+FAFF take their own range first
    return slot <= 27647 || (slot >= 27904 && slot <= 28415) || (slot >= 32512 && slot <= 84148);
}

// Reads one posting chain byte by byte, following links only at the end of a
// whole block, and marks each block it enters as owned by its slot.
class ChainReader {
public:
    // Keeps only views and references, so the names, both files' bytes, owner and report must
    // outlive the reader. The header must reach kLinkTable, or the subtraction for the number of
    // links would wrap; CheckIndex makes sure of that first.
    ChainReader(std::string_view headerName, std::string_view header, std::string_view dataName,
                std::string_view data, std::vector<uint32_t>& owner, CheckReport& report)
        : m_headerName(headerName),
          m_dataName(dataName),
          m_data(data),
          m_links(header.data() + kLinkTable),
          m_nLinks(uint32_t((header.size() - kLinkTable) / 4)),
          m_owner(owner),
          m_report(report) {}

    // False (reported) when the first block cannot be entered.
    bool Start(int slot, uint32_t firstBlock) {
        m_slot = slot;
        m_failed = false;
        m_offset = 0;
        if (firstBlock >= m_owner.size()) {
            Problem(
                m_headerName, kTableA + uint64_t(slot) * 4,
                Format("table A starts the chain of %s at block %u, past the end of %s (%zu blocks)",
                       SlotName(slot).c_str(), firstBlock, std::string(m_dataName).c_str(), m_owner.size()));
            return false;
        }
        return Enter(firstBlock, kTableA + uint64_t(slot) * 4, m_headerName);
    }

    // Delivers the next byte of the chain and is false only after a problem has been reported, so
    // callers can simply return.
    bool Byte(uint8_t& byte) {
        if (m_failed) return false;
        // The link is followed when a byte beyond the block is asked for, not when the block's
        // last byte is read, so a chain that ends exactly at a block's end needs no link.
        if (m_offset == kBlockSize && !FollowLink()) return false;
        const uint64_t at = Position();
        // The last block may be shorter than kBlockSize, so a valid block number alone does not
        // prove that the byte exists.
        if (at >= m_data.size()) {
            Problem(
                m_dataName, m_data.size(),
                Format("the posting chain of %s runs past the end of the file", SlotName(m_slot).c_str()));
            return false;
        }
        byte = uint8_t(m_data[at]);
        ++m_offset;
        return true;
    }

    // Decodes a number of one to three bytes, high part first, whose first byte gives the length:
    // below 80 (hex) it is the value itself, 80 to BF announces one more byte, C0 and up two. In
    // the longer forms the first byte adds its low six bits, so 81 05 gives 261 and C1 02 03 gives
    // 66051. A number may straddle two blocks.
    bool Number(uint32_t& value, uint32_t* width = nullptr) {
        uint8_t b;
        if (!Byte(b)) return false;
        const uint32_t extra = b < 0x80 ? 0 : b < 0xC0 ? 1 : 2;
        value = extra == 0 ? b : b & 0x3F;
        for (uint32_t i = 0; i < extra; ++i) {
            if (!Byte(b)) return false;
            value = value << 8 | b;
        }
        if (width) *width = extra + 1;
        return true;
    }

    // Offset in the data file of the next byte (the link is followed first).
    uint64_t Position() const { return uint64_t(m_block) * kBlockSize + m_offset; }
    // Tells where the next byte will come from without moving there, so that a problem found after
    // reading can name the start of the record or position. At a full block's end that is the
    // start of the linked block; without a link it stays just behind the block.
    uint64_t NextPosition() const {
        if (m_offset == kBlockSize && m_block < m_nLinks) return uint64_t(LinkOf(m_block)) * kBlockSize;
        return Position();
    }
    // Besides reporting, stops the reader until the next Start, which limits a slot to one problem
    // from its chain.
    void Problem(std::string_view file, uint64_t offset, std::string message) {
        m_report.Add(file, offset, std::move(message));
        m_failed = true;
    }

private:
    uint32_t LinkOf(uint32_t block) const { return LoadU32(m_links + uint64_t(block) * 4); }

    bool FollowLink() {
        const uint64_t linkAt = kLinkTable + uint64_t(m_block) * 4;
        if (m_block >= m_nLinks) {
            Problem(m_headerName, kLinkTable + uint64_t(m_nLinks) * 4,
                    Format("the posting chain of %s leaves block %u, which has no link (the table holds %u)",
                           SlotName(m_slot).c_str(), m_block, m_nLinks));
            return false;
        }
        const uint32_t next = LinkOf(m_block);
        if (next >= m_owner.size()) {
            Problem(m_headerName, linkAt,
                    Format("the link of block %u (chain of %s) points to block %u, past the end of the data "
                           "file (%zu blocks)",
                           m_block, SlotName(m_slot).c_str(), next, m_owner.size()));
            return false;
        }
        m_offset = 0;
        return Enter(next, linkAt, m_headerName);
    }

    // Claims a block for the current slot. No block can be claimed twice, so a loop is caught at
    // its first repeated block and a damaged chain cannot keep the reader running forever.
    bool Enter(uint32_t block, uint64_t from, std::string_view fromFile) {
        uint32_t& owner = m_owner[block];
        if (owner == uint32_t(m_slot) + 1) {
            Problem(
                fromFile, from,
                Format("the posting chain of %s loops back to block %u", SlotName(m_slot).c_str(), block));
            return false;
        }
        if (owner != 0) {
            Problem(m_dataName, uint64_t(block) * kBlockSize,
                    Format("block %u lies in the posting chains of both slot %u and %s", block, owner - 1,
                           SlotName(m_slot).c_str()));
            return false;
        }
        // Slot plus one, because 0 stands for a free block and slot 0 must differ from it.
        owner = uint32_t(m_slot) + 1;
        m_block = block;
        return true;
    }

    std::string_view m_headerName, m_dataName, m_data;
    const char* m_links;
    uint32_t m_nLinks;
    std::vector<uint32_t>& m_owner;
    CheckReport& m_report;
    int m_slot = 0;
    uint32_t m_block = 0;
    uint32_t m_offset = 0;
    bool m_failed = false;
};

// Walks one slot's records up to table D's entry.
void CheckChain(ChainReader& chain, std::string_view headerName, std::string_view dataName, int slot,
                uint32_t lastEntry, uint32_t entryCount) {
    const std::string name = SlotName(slot);
    uint64_t entry = 0;
    // A record is the entry number as a difference from the previous one, a two-byte length, then
    // that many bytes of positions, again as differences: 3 and then 2 stand for entries 3 and 5.
    for (bool first = true;; first = false) {
        const uint64_t recordAt = chain.NextPosition();
        uint32_t delta;
        uint8_t low, high;
        if (!chain.Number(delta) || !chain.Byte(low) || !chain.Byte(high)) return;
        // Only the first record may have difference 0, which makes it entry 0; later on a 0 would
        // repeat the entry before.
        if (!first && delta == 0) {
            chain.Problem(dataName, recordAt,
                          Format("%s: entry %llu is listed twice", name.c_str(), (unsigned long long)entry));
            return;
        }
        entry += delta;
        // The walk ends at the record whose entry equals table D's value, so passing that value
        // means the end would never be met. With 5 as the last entry, differences 3 and 4 reach 7
        // and are reported.
        if (entry > lastEntry) {
            chain.Problem(
                headerName, kTableD + uint64_t(slot) * 4,
                Format("%s: table D names entry %u as the last, but the list passes it with entry %llu",
                       name.c_str(), lastEntry, (unsigned long long)entry));
            return;
        }
        if (entry >= entryCount) {
            chain.Problem(dataName, recordAt,
                          Format("%s: entry %llu is not in the page store (%u entries)", name.c_str(),
                                 (unsigned long long)entry, entryCount));
            return;
        }
        // The length counts bytes, not positions: 2C 01 gives 300, which 300 one-byte or 100
        // three-byte positions would fill.
        uint32_t left = low | high << 8;
        if (left == 0) {
            chain.Problem(dataName, recordAt,
                          Format("%s: entry %llu has no positions", name.c_str(), (unsigned long long)entry));
            return;
        }
        for (bool firstPosition = true; left > 0; firstPosition = false) {
            const uint64_t positionAt = chain.NextPosition();
            uint32_t value, width;
            if (!chain.Number(value, &width)) return;
            // The length has to run out exactly at the end of a position: with 2 bytes left, a
            // three-byte position is refused. This also keeps the unsigned left from wrapping in
            // the subtraction.
            if (width > left) {
                chain.Problem(dataName, positionAt,
                              Format("%s: a position of entry %llu runs past the record's %u bytes",
                                     name.c_str(), (unsigned long long)entry, unsigned(low | high << 8)));
                return;
            }
            left -= width;
            if (!firstPosition && value == 0) {
                chain.Problem(dataName, positionAt,
                              Format("%s: the positions of entry %llu do not increase", name.c_str(),
                                     (unsigned long long)entry));
                return;
            }
        }
        if (entry == lastEntry) return;
    }
}

bool ReadWhole(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

std::string FormatProblem(const CheckProblem& problem) {
    return problem.file + ":" + std::to_string(problem.offset) + ": " + problem.message;
}

// Counts each problem but lists only the first kMaxProblemsPerFile of a file, files being told
// apart by the name given. lastOffset stays at the last problem listed.
void CheckReport::Add(std::string_view file, uint64_t offset, std::string message) {
    auto it =
        std::find_if(m_counts.begin(), m_counts.end(), [&](const FileCount& c) { return c.file == file; });
    if (it == m_counts.end()) it = m_counts.insert(m_counts.end(), FileCount{std::string(file)});
    if (++it->count > kMaxProblemsPerFile) return;
    it->lastOffset = offset;
    m_problems.push_back(CheckProblem{std::string(file), offset, std::move(message)});
}

// Adds one line for the problems that a file has beyond the limit: with 3 over it, the line says 3
// more, at the offset of the last listed problem.
void CheckReport::Finish() {
    for (FileCount& c : m_counts) {
        if (c.count <= kMaxProblemsPerFile) continue;
        m_problems.push_back(CheckProblem{c.file, c.lastOffset,
                                          Format("%llu more problems in this file are not listed",
                                                 (unsigned long long)(c.count - kMaxProblemsPerFile))});
        // Setting the count back to the limit keeps a second call from adding the same line again.
        c.count = kMaxProblemsPerFile;
    }
}

// Checks the list records and the pages they point to, and fills facts for the later checks. A
// short header or an impossible name width ends it with facts reset, since no record could be
// located.
void CheckPageStore(std::string_view list, std::string_view content, uint8_t mask, StoreFacts& facts,
                    CheckReport& report) {
    const char* kList = "Index-fl.h";
    const char* kContent = "Index-fl.cnt";
    facts = StoreFacts{};
    if (list.size() < size_t(kListHeaderSize)) {
        report.Add(kList, 0,
                   Format("the list file holds %zu bytes, less than its %d-byte header", list.size(),
                          kListHeaderSize));
        return;
    }
    const int32_t total = int32_t(LoadU32(list.data()));
    const int32_t width = int32_t(LoadU32(list.data() + 4));
    if (width < 1 || width > 260) {
        report.Add(kList, 4, Format("the name field width %d is outside 1 to 260", width));
        return;
    }
    // A list record is the name field followed by two 32-bit numbers, the page's end offset and
    // its size: a 24-byte name field makes records of 32 bytes.
    const uint64_t recordSize = uint64_t(width) + 8;
    const uint64_t count = (list.size() - kListHeaderSize) / recordSize;
    if (count > UINT32_MAX) {
        report.Add(kList, 0, "the list file holds more list records than entry numbers can count");
        return;
    }
    // A negative total turns into a huge unsigned value here and so never equals the count. The
    // check goes on with the count from the file's length, which keeps the record reads inside the
    // list.
    if (uint64_t(total) != count) {
        report.Add(kList, 0,
                   Format("the header counts %d pages, the list file holds %llu list records", total,
                          (unsigned long long)count));
    }
    const uint64_t rest = (list.size() - kListHeaderSize) % recordSize;
    if (rest != 0) {
        report.Add(kList, list.size() - rest,
                   Format("%llu bytes after the last list record do not make a whole record of %llu bytes",
                          (unsigned long long)rest, (unsigned long long)recordSize));
    }
    facts.entryCount = uint32_t(count);
    facts.hasPageNumber.assign(count, false);
    facts.pageNumber.assign(count, 0);
    std::string page;
    for (uint32_t entry = 0; entry < count; ++entry) {
        const uint64_t at = kListHeaderSize + entry * recordSize;
        const std::string_view field = list.substr(at, width);
        const size_t nul = field.find('\0');
        if (nul == std::string_view::npos) {
            report.Add(kList, at,
                       Format("entry %u: the name has no NUL inside its %d-byte field", entry, width));
        }
        const std::string_view name = field.substr(0, nul);
        int32_t number = 0;
        if (!CFileList::PageNumberOfName(name, number)) {
            report.Add(kList, at,
                       Format("entry %u: the name \"%.*s\" carries no page number", entry,
                              int(std::min<size_t>(name.size(), 80)), name.data()));
        } else {
            // The stem is the part between the last backslash and the last dot: a\12.txt gives 12.
            // With no backslash, npos + 1 is 0 and the name is taken from its start.
            const std::string_view last = name.substr(name.rfind('\\') + 1);
            const std::string_view stem = last.substr(0, last.rfind('.'));
            if (stem.size() > kMaxStem) {
                report.Add(kList, at,
                           Format("entry %u: the page number text \"%.*s\" is longer than %zu characters",
                                  entry, int(std::min<size_t>(stem.size(), 40)), stem.data(), kMaxStem));
            } else if (stem.find_first_of("0123456789") == std::string_view::npos) {
                report.Add(kList, at,
                           Format("entry %u: the page number text \"%.*s\" holds no digits", entry,
                                  int(stem.size()), stem.data()));
            } else {
                // Set only for a usable number, so the catalog check skips entries whose name was
                // already reported.
                facts.hasPageNumber[entry] = true;
                facts.pageNumber[entry] = number;
            }
        }
        const uint32_t end = LoadU32(list.data() + at + width);
        const uint32_t size = LoadU32(list.data() + at + width + 4);
        // Has to be ruled out before end - size below, which would otherwise wrap. A page is found
        // from its end: end 500 and size 120 cover bytes 380 to 499.
        if (size > end) {
            report.Add(kList, at + width + 4,
                       Format("entry %u: the size %u is larger than the end offset %u", entry, size, end));
            continue;
        }
        if (end > content.size()) {
            report.Add(kList, at + width,
                       Format("entry %u: the page ends at %u, past the end of the content file (%zu bytes)",
                              entry, end, content.size()));
            continue;
        }
        page.assign(content.substr(end - size, size));
        // Undoes the mask on a copy, since content is a read-only view. The copy keeps the page's
        // length, so an offset in it plus the page's start gives the place in the content file.
        for (char& c : page) c = char(uint8_t(c) ^ mask);
        size_t bad = 0;
        if (!IsValidUtf8(page, &bad)) {
            report.Add(
                kContent, end - size + bad,
                Format("entry %u: the page is not valid UTF-8 (is the mask %02X right?)", entry, mask));
        }
    }
}

// Checks the catalog as a tree written in reading order, where a record's parent is the latest
// record one level up that is still open. Each record claims docNo entries from docID on, which
// have to fit the page store and the parent's run.
void CheckCatalog(std::string_view catalog, const StoreFacts& store, CheckReport& report) {
    const char* kCatalog = "quvo.dir";
    const size_t count = catalog.size() / kCatalogRecordSize;
    if (catalog.size() % kCatalogRecordSize != 0) {
        report.Add(kCatalog, count * kCatalogRecordSize,
                   Format("the file ends with %zu bytes of a record: its length %zu is not a multiple of %zu",
                          catalog.size() % kCatalogRecordSize, catalog.size(), kCatalogRecordSize));
    }
    if (count > kMaxRecords) {
        report.Add(kCatalog, kMaxRecords * kCatalogRecordSize,
                   Format("%zu records, more than the %u the reader can hold", count, kMaxRecords));
    }
    constexpr int kLevels = kMaxLevel;       // 1 category, 2 book, 3 volume, deeper parts below
    uint32_t lastOfLevel[kLevels + 1] = {};  // last record of each level so far, 0 for none
    // Element 0 is a filler, so record numbers from 1 on index the vector directly and 0 can stand
    // for no parent. Records are added before a check can skip them, which keeps the numbering in
    // step.
    std::vector<CatalogRecordTag> records(1);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t number = uint32_t(i + 1);
        const uint64_t at = i * kCatalogRecordSize;
        const CatalogRecordTag r =
            CatalogRecordTag::FromBytes(reinterpret_cast<const uint8_t*>(catalog.data()) + at);
        records.push_back(r);
        const std::u16string_view name = r.Name();
        if (name.size() == size_t(kCatalogNameUnits)) {
            report.Add(kCatalog, at, Format("record %u: the name has no terminating zero", number));
        }
        std::string utf8;
        if (Utf16ToUtf8(name, utf8, false) != kConversionOk) {
            report.Add(kCatalog, at, Format("record %u: the name holds an unpaired surrogate", number));
        }
        if (r.level < 1 || r.level > kLevels) {
            report.Add(
                kCatalog, at + 200,
                Format("record %u: level %d lies outside 1 (category) to %d", number, r.level, kLevels));
            // The level is used as an index into lastOfLevel below, so a value outside the range
            // must not get there.
            continue;
        }
        const uint32_t parent = r.level > 1 ? lastOfLevel[r.level - 1] : 0;
        if (r.level > 1 && parent == 0) {
            report.Add(kCatalog, at + 200,
                       Format("record %u: a level-%d record with no level-%d record above it", number,
                              r.level, r.level - 1));
        }
        lastOfLevel[r.level] = number;
        // A new record closes the deeper levels of the one before: after levels 1, 2, 3 and 1, a
        // following level 3 has no parent, although a level 2 came earlier.
        for (int deeper = r.level + 1; deeper <= kLevels; ++deeper) lastOfLevel[deeper] = 0;

        if (r.docID < 1) {
            report.Add(kCatalog, at + 204, Format("record %u: docID %d is below 1", number, r.docID));
            continue;
        }
        if (r.docNo < 0) {
            report.Add(kCatalog, at + 208, Format("record %u: docNo %d is negative", number, r.docNo));
            continue;
        }
        // docID counts from 1: docID 5 with docNo 3 covers 5 to 7, and docNo 0 gives an empty run
        // ending at 4. The 64-bit sum cannot overflow.
        const int64_t first = r.docID;
        const int64_t last = first + int64_t(r.docNo) - 1;
        if (last > int64_t(store.entryCount)) {
            report.Add(
                kCatalog, at + 208,
                Format("record %u: the run of entries %lld to %lld ends past the page store's %u entries",
                       number, (long long)first, (long long)last, store.entryCount));
            continue;
        }
        if (parent != 0) {
            const CatalogRecordTag& p = records[parent];
            const int64_t pFirst = p.docID, pLast = int64_t(p.docID) + p.docNo - 1;
            if (r.docNo > 0 && (first < pFirst || last > pLast)) {
                report.Add(
                    kCatalog, at + 204,
                    Format("record %u: the run of entries %lld to %lld lies outside its parent record %u "
                           "(%lld to %lld)",
                           number, (long long)first, (long long)last, parent, (long long)pFirst,
                           (long long)pLast));
            }
        }
        // Page-store entries count from 0, docID from 1.
        const uint32_t entry = uint32_t(first - 1);
        // Only the low 16 bits of the page number are compared, so page 65537 agrees with a
        // recorded 1.
        if (r.docNo > 0 && entry < store.entryCount && store.hasPageNumber[entry] &&
            uint16_t(store.pageNumber[entry]) != r.curFileName) {
            report.Add(kCatalog, at + 212,
                       Format("record %u: the first page number is %u, but entry %u carries page %d", number,
                              unsigned(r.curFileName), entry, store.pageNumber[entry]));
        }
    }
}

// Returns the number of groups that have a class slot, at most kMaxVariantGroups, for CheckIndex
// to judge the class slots by.
uint32_t CheckVariantTable(std::string_view table, CheckReport& report) {
    const std::vector<std::vector<uint32_t>> groups = ParseVariantTable(table);
    if (groups.size() <= size_t(kMaxVariantGroups)) return uint32_t(groups.size());
    // The offset of the first group that has no class slot: the start of its line.
    size_t seen = 0;
    for (size_t start = 0; start < table.size();) {
        size_t end = table.find('\n', start);
        if (end == std::string_view::npos) end = table.size();
        // Empty lines are passed over without counting: with a limit of 2, the lines a, empty, b,
        // c would be reported at c.
        if (end > start && ++seen > size_t(kMaxVariantGroups)) {
            report.Add("yitizi.txt", start,
                       Format("%zu groups, more than the %d that have a class slot in the index",
                              groups.size(), kMaxVariantGroups));
            break;
        }
        start = end + 1;
    }
    return kMaxVariantGroups;
}

void CheckIndex(std::string_view headerName, std::string_view header, std::string_view dataName,
                std::string_view data, uint32_t entryCount, uint32_t groupCount, CheckReport& report) {
    if (header.size() < kLinkTable) {
        report.Add(headerName, header.size(),
                   Format("the header file holds %zu bytes, less than its %llu bytes of tables",
                          header.size(), (unsigned long long)kLinkTable));
        return;
    }
    // Rounded up, so a shorter last block counts as a block too. One table serves all slots, which
    // is how a block shared by two chains shows up.
    std::vector<uint32_t> owner((data.size() + kBlockSize - 1) / kBlockSize, 0);
    ChainReader chain(headerName, header, dataName, data, owner, report);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Tables A and D hold four bytes per slot: slot 10 has its first block at offset 40 and
        // its last entry at 1000040.
        const uint32_t first = LoadU32(header.data() + kTableA + uint64_t(slot) * 4);
        if (first == kNoPostings) continue;
        if (!SlotIsReachable(uint32_t(slot), groupCount)) {
            report.Add(headerName, kTableA + uint64_t(slot) * 4,
                       Format("table A gives postings to %s, which no character or variant group maps to",
                              SlotName(slot).c_str()));
            continue;
        }
        if (!chain.Start(slot, first)) continue;
        const uint32_t lastEntry = LoadU32(header.data() + kTableD + uint64_t(slot) * 4);
        CheckChain(chain, headerName, dataName, slot, lastEntry, entryCount);
    }
}

// The order matters: store must be filled before the catalog and the indexes are checked, and
// groups before the indexes. A file that cannot be opened is reported and the remaining ones are
// still checked.
CheckSummary CheckCollection(const std::filesystem::path& folder, uint8_t mask, CheckReport& report) {
    CheckSummary summary;
    auto open = [&](const char* name, MappedFile& file) {
        if (file.Open(folder / name)) return true;
        report.Add(name, 0, "the file is missing or cannot be read");
        return false;
    };
    auto view = [](const MappedFile& file) {
        return std::string_view(reinterpret_cast<const char*>(file.Data()), file.Size());
    };

    StoreFacts store;
    MappedFile list, content;
    // A plain & evaluates both sides, so when both files are missing both are reported; && would
    // stop at the first.
    if (open("Index-fl.h", list) & open("Index-fl.cnt", content)) {
        CheckPageStore(view(list), view(content), mask, store, report);
    }
    list.Close();
    content.Close();
    summary.entries = store.entryCount;

    MappedFile catalog;
    if (open("quvo.dir", catalog)) {
        CheckCatalog(view(catalog), store, report);
        // Counts whole records, bad ones included; the library check compares this figure with the
        // manifest.
        summary.records = uint32_t(std::min<uint64_t>(catalog.Size() / kCatalogRecordSize, UINT32_MAX));
    }
    catalog.Close();

    std::string table;
    if (ReadWhole(folder / "yitizi.txt", table)) {
        summary.groups = CheckVariantTable(table, report);
    } else {
        report.Add("yitizi.txt", 0, "the file is missing or cannot be read");
    }

    for (const char* base : {"Index", "Index_desc", "Index_content"}) {
        const std::string headerName = std::string(base) + "-idx.h";
        const std::string dataName = std::string(base) + "-idx.m";
        MappedFile header, data;
        if (open(headerName.c_str(), header) & open(dataName.c_str(), data)) {
            CheckIndex(headerName, view(header), dataName, view(data), store.entryCount, summary.groups,
                       report);
        }
    }
    // Comes last, when the problem counts of the files are final.
    report.Finish();
    return summary;
}
