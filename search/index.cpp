/*
 * Opens the posting file, its header and the page store as one unit and hands out cursors over the
 * posting lists. The header mapping supplies each slot's first block and last entry and the links
 * between blocks; StartCursor joins these with the data mapping to walk one slot's chain. The
 * table pointers, m_postings and the cached chain lengths and skip points all depend on the two
 * mappings, so a cursor must not be used after Close or another Open. Reasons for a failed opening
 * stay in m_openProblem, those for a failed search in m_searchProblem.
 */
#include "search/index.h"

#include <bit>
#include <cstring>
#include <new>
#include <system_error>

#include "search/mappedfile.h"
#include "text/reporter.h"

namespace {

constexpr uint64_t kTableASize = 400000;
constexpr uint64_t kTableBSize = 200000;
constexpr uint64_t kTableCSize = 400000;
constexpr uint64_t kTableDSize = 400000;
// Tables A and D hold one 32-bit number per slot (100000 * 4 bytes); the block links start after
// these 1400000 bytes.
constexpr uint64_t kHeaderTablesSize = kTableASize + kTableBSize + kTableCSize + kTableDSize;
constexpr uint32_t kNoPostings = 0xFFFFFFFFu;

uint32_t SwapBytes(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

// Both mapping objects exist from here on, so Close, IsOpen and DataSize need no null test.
CIndex::CIndex()
    : m_pMapping(std::make_unique<MappedFile>()), m_pHeaderMapping(std::make_unique<MappedFile>()) {}

CIndex::~CIndex() {
    Close();
}

int CIndex::Open(const std::filesystem::path& folder, std::string_view name, int kind) {
    Close();
    // The variant table is read when a search or a page first needs it.
    m_variants.Reset(folder);
    std::string base(name);
    if (kind == kIndexContent) base += "_content";
    if (kind == kIndexDesc) base += "_desc";
    // Close leaves the last result set and problems alone; they are dropped here, even when this
    // opening then fails.
    m_resultEntries.clear();
    m_resultCounts.clear();
    m_nResultEntries = 0;
    m_openProblem = {};
    m_searchProblem = {};
    m_sizeProblem = {};
    m_bSizesChecked = false;
    m_headerPath = folder / (base + "-idx.h");
    m_dataPath = folder / (base + "-idx.m");

    bool ok = false;
    try {
        const std::filesystem::path& dataPath = m_dataPath;
        // The header goes first: it sets m_pNextBlock and m_nBlocks, which m_postings takes over
        // below.
        ok = MapHeaderFile(m_headerPath);
        if (ok && !m_pMapping->Open(dataPath)) {
            m_openProblem = ProblemOpening(dataPath);
            ok = false;
        }
        // The page store gets the bare name: for "x" and kIndexContent the index files are
        // x_content-idx.h and x_content-idx.m, but the store is opened as "x".
        if (ok && !m_fileList.Open(folder, name)) {
            m_openProblem = m_fileList.GetOpenProblem();
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        m_openProblem = {};
        m_openProblem.kind = OpenProblem::kNoMemory;
        ok = false;
    }
    if (!ok) {
        ReportMessage("データを開けませんでした。");
        OpenProblem problem = m_openProblem;
        // The data file may already be mapped when the page store fails, and IsOpen looks only at
        // that mapping, so it has to be undone.
        Close();
        m_openProblem = problem;
        return 0;
    }
    m_pData = m_pMapping->Data();
    m_postings = PostingData{m_pData, m_pMapping->Size(), m_pNextBlock, m_nBlocks};
    return 1;
}

// The header is mapped, not read: a search reads a few of its 100000 slots.
bool CIndex::MapHeaderFile(const std::filesystem::path& path) {
    if (!m_pHeaderMapping->Open(path)) {
        m_openProblem = ProblemOpening(path);
        return false;
    }
    const uint64_t size = m_pHeaderMapping->Size();
    if (size < kHeaderTablesSize) {
        m_openProblem = FileTooShort(path, size, kHeaderTablesSize);
        return false;
    }
    // One link per block: a header of 1400400 bytes has 100 links. One to three odd bytes at the
    // end are ignored.
    const uint64_t nLinks = (size - kHeaderTablesSize) / 4;
    if (nLinks > UINT32_MAX) {
        m_openProblem.kind = OpenProblem::kBadHeader;
        m_openProblem.file = path;
        m_openProblem.field = "size";
        m_openProblem.value = int64_t(size);
        return false;
    }
    const uint8_t* bytes = m_pHeaderMapping->Data();
    // The file's numbers are little-endian. A big-endian machine needs a swapped copy, and the
    // table pointers then point into m_headerCopy, which must not be resized while they are in
    // use.
    if constexpr (std::endian::native == std::endian::big) {
        const uint64_t words = (kHeaderTablesSize + 4 * nLinks) / 4;
        m_headerCopy.resize(words);
        std::memcpy(m_headerCopy.data(), bytes, words * 4);
        for (uint32_t& v : m_headerCopy) v = SwapBytes(v);
        bytes = reinterpret_cast<const uint8_t*>(m_headerCopy.data());
    }
    // Every table starts at a multiple of four bytes from the mapping's start.
    m_pFirstBlock = reinterpret_cast<const uint32_t*>(bytes);
    m_pAuxShort = bytes + kTableASize;
    m_pAuxLong = bytes + kTableASize + kTableBSize;
    m_pLastEntry = reinterpret_cast<const uint32_t*>(bytes + kTableASize + kTableBSize + kTableCSize);
    m_pNextBlock = reinterpret_cast<const uint32_t*>(bytes + kHeaderTablesSize);
    m_nBlocks = static_cast<uint32_t>(nLinks);
    return true;
}

void CIndex::Close() {
    m_pNextBlock = nullptr;
    m_pAuxLong = nullptr;
    m_pAuxShort = nullptr;
    m_pFirstBlock = nullptr;
    m_pLastEntry = nullptr;
    m_headerCopy = {};
    m_pHeaderMapping->Close();
    m_pMapping->Close();
    m_pData = nullptr;
    m_nBlocks = 0;
    m_postings = PostingData{};
    // These caches are keyed by block or slot numbers, which mean other lists in the next file;
    // kept over, they would give wrong chain lengths and jump targets.
    m_chainBlocks = {};
    m_skipPoints = {};
    m_placeOf = {};
    m_wordEntries = {};
    m_wordCounts = {};
    m_keptEntries = {};
    m_keptCounts = {};
    m_fileList.Close();
}

bool CIndex::IsOpen() const {
    return m_pMapping->IsOpen();
}

uint32_t CIndex::FirstBlock(int slot) const {
    if (slot < 0 || slot >= kSlotCount || m_pFirstBlock == nullptr) return kNoPostings;
    return m_pFirstBlock[slot];
}

uint32_t CIndex::LastEntry(int slot) const {
    // The 0 for a bad slot or a closed index does not differ from a stored 0; FirstBlock tells
    // whether the slot has postings.
    if (slot < 0 || slot >= kSlotCount || m_pLastEntry == nullptr) return 0;
    return m_pLastEntry[slot];
}

uint32_t CIndex::ChainBlocks(int32_t slot) const {
    const uint32_t first = FirstBlock(slot);
    if (first == kNoPostings) return 0;
    // Keyed by first block, so slots that start at the same block share one walk of the chain.
    auto [known, isNew] = m_chainBlocks.try_emplace(first, 0);
    if (isNew) {
        // Rounded up, since a partly filled last block counts: 4097 bytes make 2 blocks.
        const uint64_t blocksInFile = (m_postings.size + kBlockSize - 1) / kBlockSize;
        known->second = ChainLength(m_pNextBlock, m_nBlocks, blocksInFile, first);
    }
    return known->second;
}

OpenProblem CIndex::CheckFileSizes() {
    // Block b of the link table's blocks starts at b * 4096: the data file must reach
    // into the last of them (a chain's last block may end early).
    const uint64_t size = DataSize();
    // With 3 blocks the last starts at 8192, so at least 8193 bytes are needed. The test for 0
    // keeps m_nBlocks - 1 from wrapping around.
    if (m_nBlocks > 0 && size <= uint64_t(m_nBlocks - 1) * kBlockSize)
        return FileCutShort(m_dataPath, size, uint64_t(m_nBlocks - 1) * kBlockSize + 1, m_headerPath);
    return m_fileList.CheckSizes();
}

void CIndex::Refuse(OpenProblem problem) {
    m_searchProblem = std::move(problem);
    m_resultEntries.clear();
    m_resultCounts.clear();
    m_nResultEntries = 0;
}

uint64_t CIndex::DataSize() const {
    return m_pMapping->Size();
}

bool CIndex::StartCursor(int32_t slot, PostingCursor& cursor, bool keepSkipPoints) const {
    uint32_t first = FirstBlock(slot);
    if (first == kNoPostings) return false;
    // A first block was found, so slot is in range and both tables are set. The cursor keeps the
    // pointer to the skip points; map elements stay in place when others are added. If the first
    // block lies outside the data file, the cursor has already failed although true is returned.
    cursor.Start(m_postings, first, m_pLastEntry[slot], keepSkipPoints ? &m_skipPoints[slot] : nullptr,
                 ChainBlocks(slot));
    return true;
}

int CIndex::RenderPage(uint32_t entry, std::string& html, std::u16string_view keywords, int target,
                       bool useVariants) {
    // Keywords a search refuses mark nothing (an ASCII word would mark inside the
    // page's tags): the page is shown as stored.
    if (CheckQuery(keywords).kind != QueryProblem::kNone) {
        m_fileList.ReadEntry(entry, html);
        return 0;
    }
    // Variant forms are expanded here, before the page store sees the text.
    return m_fileList.RenderPage(entry, html, MarkedKeywordText(keywords, useVariants), target);
}
