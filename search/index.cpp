#include "search/index.h"

#include <bit>
#include <fstream>
#include <new>
#include <system_error>

#include "search/mappedfile.h"
#include "store/reporter.h"

namespace {

constexpr uint64_t kTableASize = 400000;
constexpr uint64_t kTableBSize = 200000;
constexpr uint64_t kTableCSize = 400000;
constexpr uint64_t kTableDSize = 400000;
constexpr uint64_t kHeaderTablesSize = kTableASize + kTableBSize + kTableCSize + kTableDSize;
constexpr uint32_t kNoPostings = 0xFFFFFFFFu;

bool ReadBytes(std::ifstream& in, void* target, uint64_t size) {
    in.read(static_cast<char*>(target), static_cast<std::streamsize>(size));
    return static_cast<uint64_t>(in.gcount()) == size;
}

// Reads count little-endian uint32 values.
bool ReadLe32(std::ifstream& in, std::vector<uint32_t>& values, uint64_t count) {
    values.resize(count);
    if (!ReadBytes(in, values.data(), count * 4)) return false;
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t& v : values) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
    return true;
}

}  // namespace

int32_t CharToSlot(uint32_t cp) {
    if (cp >= 0x3400 && cp <= 0x9FFF) return int32_t(cp - 0x3400);
    if (cp >= 0xF900 && cp <= 0xFAFF) return int32_t(cp - 0x8C00);
    if (cp >= 0x20000 && cp <= 0x2A6DF) return int32_t(cp - 0x18100);
    if (cp >= 0x2F800 && cp <= 0x2FA1F) return int32_t(cp - 0x1D220);
    if (cp >= 0x3042 && cp <= 0x30F6) return int32_t(cp + 0xF7BE);
    if (cp >= 0xE000 && cp <= 0xFFFF) return int32_t(cp + 0x48B5);
    return -1;
}

CIndex::CIndex() : m_pMapping(std::make_unique<MappedFile>()) {}

CIndex::~CIndex() {
    Close();
}

int CIndex::Open(const std::filesystem::path& folder, std::string_view name, int kind) {
    Close();
    LoadVariantTable(folder);
    std::string base(name);
    if (kind == kIndexContent) base += "_content";
    if (kind == kIndexDesc) base += "_desc";
    m_resultEntries.clear();
    m_resultCounts.clear();
    m_nResultEntries = 0;

    bool ok = false;
    try {
        ok = ReadHeaderFile(folder / (base + "-idx.h")) && m_pMapping->Open(folder / (base + "-idx.m")) &&
             m_fileList.Open(folder, name);
        if (ok) {
            m_chainLimits = ChainLimits(m_pNextBlock.data(), m_nBlocks,
                                        (m_pMapping->Size() + kBlockSize - 1) / kBlockSize);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        ReportMessage("データを開けませんでした。");
        Close();
        return 0;
    }
    m_pData = m_pMapping->Data();
    m_postings =
        PostingData{m_pData, m_pMapping->Size(), m_pNextBlock.data(), m_nBlocks, m_chainLimits.data()};
    return 1;
}

bool CIndex::ReadHeaderFile(const std::filesystem::path& path) {
    std::error_code error;
    uint64_t size = std::filesystem::file_size(path, error);
    if (error || size < kHeaderTablesSize) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    uint64_t nLinks = (size - kHeaderTablesSize) / 4;
    if (nLinks > UINT32_MAX) return false;
    m_pAuxShort.resize(kTableBSize);
    m_pAuxLong.resize(kTableCSize);
    if (!ReadLe32(in, m_pFirstBlock, kSlotCount) || !ReadBytes(in, m_pAuxShort.data(), kTableBSize) ||
        !ReadBytes(in, m_pAuxLong.data(), kTableCSize) || !ReadLe32(in, m_pLastEntry, kSlotCount) ||
        !ReadLe32(in, m_pNextBlock, nLinks)) {
        return false;
    }
    m_nBlocks = static_cast<uint32_t>(nLinks);
    return true;
}

void CIndex::Close() {
    m_pNextBlock = {};
    m_pAuxLong = {};
    m_pAuxShort = {};
    m_pFirstBlock = {};
    m_pLastEntry = {};
    m_pMapping->Close();
    m_pData = nullptr;
    m_nBlocks = 0;
    m_postings = PostingData{};
    m_chainLimits = {};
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
    if (slot < 0 || size_t(slot) >= m_pFirstBlock.size()) return kNoPostings;
    return m_pFirstBlock[slot];
}

uint32_t CIndex::LastEntry(int slot) const {
    if (slot < 0 || size_t(slot) >= m_pLastEntry.size()) return 0;
    return m_pLastEntry[slot];
}

uint64_t CIndex::DataSize() const {
    return m_pMapping->Size();
}

bool CIndex::StartCursor(int32_t slot, PostingCursor& cursor, bool keepSkipPoints) const {
    uint32_t first = FirstBlock(slot);
    if (first == kNoPostings) return false;
    cursor.Start(m_postings, first, m_pLastEntry[slot], keepSkipPoints ? &m_skipPoints[slot] : nullptr);
    return true;
}

int CIndex::RenderPage(uint32_t entry, std::string& html, std::u16string_view keywords, int target,
                       bool useVariants) {
    if (!useVariants) return m_fileList.RenderPage(entry, html, keywords, target);
    std::u16string joined;
    for (const std::u16string& form : ExpandVariants(keywords)) {
        if (!joined.empty()) joined += u' ';
        joined += form;
    }
    return m_fileList.RenderPage(entry, html, joined, target);
}
