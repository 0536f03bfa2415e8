/*
 * Maps a file through mmap or, on Windows, through a file mapping object. Open first closes what
 * was open, and a failure leaves the object closed. Data stays valid until Close, the next Open or
 * destruction. An empty file is open with null Data and Size 0, so only IsOpen tells it from a
 * closed one.
 */
#include "search/mappedfile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

MappedFile::~MappedFile() {
    Close();
}

#ifndef _WIN32

bool MappedFile::Open(const std::filesystem::path& path) {
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Opening a directory for reading can succeed, so the file type is checked too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    void* view = nullptr;
    // mmap refuses a length of zero.
    if (size > 0) {
        view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            ::close(fd);
            return false;
        }
    }
    // The mapping keeps the file alive on its own.
    ::close(fd);
    m_pData = static_cast<const uint8_t*>(view);
    m_nSize = size;
    m_bOpen = true;
    return true;
}

void MappedFile::Close() {
    // munmap needs the size, so this comes before the reset; the null test lets Close be repeated.
    if (m_pData != nullptr) ::munmap(const_cast<uint8_t*>(m_pData), m_nSize);
    m_pData = nullptr;
    m_nSize = 0;
    m_bOpen = false;
}

#endif

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool MappedFile::Open(const std::filesystem::path& path) {
    Close();
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure is not null here, so it must not reach m_hFile, which Close tests against nullptr.
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return false;
    }
    // Stored before mapping, so that Close releases the handles if a later step fails.
    m_hFile = file;
    m_bOpen = true;
    if (size.QuadPart == 0) return true;  // an empty file cannot be mapped
    m_hMapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* view = m_hMapping ? ::MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view == nullptr) {
        Close();
        return false;
    }
    m_pData = static_cast<const uint8_t*>(view);
    m_nSize = static_cast<uint64_t>(size.QuadPart);
    return true;
}

void MappedFile::Close() {
    if (m_pData != nullptr) ::UnmapViewOfFile(m_pData);
    if (m_hMapping != nullptr) ::CloseHandle(m_hMapping);
    if (m_hFile != nullptr) ::CloseHandle(m_hFile);
    m_pData = nullptr;
    m_hMapping = nullptr;
    m_hFile = nullptr;
    m_nSize = 0;
    m_bOpen = false;
}

#endif
