// A whole file mapped read-only into memory.
#pragma once

#include <cstdint>
#include <filesystem>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the whole file; false (and closed) when it cannot be opened or mapped.
    // An empty file opens with no bytes.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    const uint8_t* Data() const { return m_pData; }
    uint64_t Size() const { return m_nSize; }

private:
    const uint8_t* m_pData = nullptr;
    uint64_t m_nSize = 0;
    bool m_bOpen = false;
#ifdef _WIN32
    void* m_hFile = nullptr;
    void* m_hMapping = nullptr;
#endif
};
