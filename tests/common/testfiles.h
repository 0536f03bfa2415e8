// Files and folders written by the tests themselves.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// A folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> serial{0};
        // The process id and a counter keep apart the folders of parallel test runs and of several
        // objects in one run.
        m_path = std::filesystem::temp_directory_path() /
                 ("quvo-tests-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        // A folder left by an earlier process with the same id is cleared, so the object starts
        // empty.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void AppendU32(std::string& out, uint32_t v) {
    // Low byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i) & 0xFF));
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
