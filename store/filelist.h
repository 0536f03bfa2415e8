// The page store: the list file "<base>-fl.h" and the content file "<base>-fl.cnt".
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/openproblem.h"

inline constexpr uint8_t kDefaultStoreMask = 0x5A;
inline constexpr int kListHeaderSize = 268;

class CFileList {
public:
    CFileList();
    virtual ~CFileList();
    CFileList(const CFileList&) = delete;
    CFileList& operator=(const CFileList&) = delete;

    // Opens folder/base + "-fl.h" and folder/base + "-fl.cnt" and reads the header.
    bool Open(const std::filesystem::path& folder, std::string_view baseName);
    // Why the last Open failed (kNone after a successful one).
    const OpenProblem& GetOpenProblem() const { return m_openProblem; }
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // The scrambling byte every content byte is XORed with.
    void SetMask(uint8_t mask) { m_mask = mask; }
    uint8_t GetMask() const { return m_mask; }

    // What the list header promises against what the files hold: as many list
    // records as the header's total, and a content file that reaches the end of
    // the last record. Two sizes and one record read; kNone when they agree.
    OpenProblem CheckSizes();

    int32_t GetTotal() const { return m_nTotal; }
    int32_t GetNameLength() const { return m_nNameLength; }
    // Number of list records the list file holds: (size - 268) / (L + 8); 0 when closed.
    uint32_t GetEntryCount() const;

    // Every entry operation fails, leaving its outputs alone, for an entry whose
    // list record is not complete in the list file or whose bytes (end - size to
    // end) do not lie inside the content file.
    bool GetEntrySize(uint32_t entry, uint32_t& size);
    // Fills buffer with the entry's unscrambled bytes (GetEntrySize bytes).
    bool ReadEntry(uint32_t entry, uint8_t* buffer);
    bool ReadEntry(uint32_t entry, std::string& bytes);
    // The name field of the entry up to its NUL.
    bool GetEntryName(uint32_t entry, std::string& name);
    // First entry at or after start whose name carries the page number; on failure
    // entry holds the last entry examined (start - 1 when none was). Only complete
    // list records are examined.
    bool FindEntryByPage(uint32_t start, int32_t page, int32_t& entry);

    // The highlighted document of one entry; returns the number of anchors written.
    // target: 0 whole text, 1 main text, 2 annotations.
    int32_t RenderPage(uint32_t entry, std::string& html, std::u16string_view keywords, int target);

    // The page number a stored name carries: the digits between the last
    // backslash and the last dot after it, read as atoi reads them.
    static bool PageNumberOfName(std::string_view name, int32_t& page);

private:
    // Closes, keeps the problem and returns false.
    bool Fail(OpenProblem problem);
    uint32_t RecordSize() const { return uint32_t(m_nNameLength) + 8; }
    uint64_t RecordOffset(uint32_t entry) const { return kListHeaderSize + uint64_t(entry) * RecordSize(); }
    // The end and size fields of a complete list record.
    bool ReadRecordTail(uint32_t entry, uint32_t& end, uint32_t& size);
    // Where the entry's bytes start in the content file; false when they lie outside it.
    bool ReadExtent(uint32_t entry, uint64_t& begin, uint32_t& size);

    int32_t m_nTotal = 0;
    char m_headerText[260] = {};
    bool m_bOpen = false;
    int32_t m_nNameLength = 100;
    std::FILE* m_listFile = nullptr;
    std::FILE* m_contentFile = nullptr;
    uint64_t m_listSize = 0;
    uint64_t m_contentSize = 0;
    std::filesystem::path m_listPath;
    std::filesystem::path m_contentPath;
    uint8_t m_mask = kDefaultStoreMask;
    OpenProblem m_openProblem;
};
