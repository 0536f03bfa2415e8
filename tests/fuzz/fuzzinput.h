// Shared helpers of the fuzz targets: reading a structured input from the
// front (so that seeds are easy to write by a script) and a private folder
// for the files a target has to put on disk.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Reads little-endian fields from the front of the input; past the end every
// field reads as zero and every byte run as empty.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    uint32_t U32() { return U16() | uint32_t(U16()) << 16; }
    std::string_view Bytes(size_t n) {
        n = std::min(n, m_size - m_pos);
        std::string_view bytes(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return bytes;
    }
    std::string_view Rest() { return Bytes(m_size - m_pos); }
    // UTF-16LE units, lone surrogates and all.
    std::u16string Utf16(size_t units) {
        std::u16string text;
        for (std::string_view b = Bytes(units * 2); b.size() >= 2; b.remove_prefix(2)) {
            text.push_back(char16_t(uint8_t(b[0]) | uint8_t(b[1]) << 8));
        }
        return text;
    }
    std::u16string RestUtf16() { return Utf16((m_size - m_pos) / 2); }
    bool AtEnd() const { return m_pos >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A folder of this process in memory-backed storage, removed at exit.
inline const std::filesystem::path& FuzzFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path root = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::filesystem::path path = root / ("quvo-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzFolder(), ignored);
        });
        return path;
    }();
    return folder;
}

inline void WriteFuzzFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Stops the run with a message libFuzzer reports as a crash.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Keeps the core's messages off the fuzzer's output.
#include "text/reporter.h"
class SilentReporter : public Reporter {
public:
    void ShowMessage(std::string_view) override { ++messages; }
    int messages = 0;
};
inline SilentReporter& InstallSilentReporter() {
    static SilentReporter reporter;
    SetReporter(&reporter);
    return reporter;
}
