// Small text helpers of the builder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The code point at text[i], advancing i; a byte that starts no well-formed
// sequence reads as U+FFFD and advances by one.
uint32_t DecodeUtf8Slow(std::string_view text, size_t& i);
inline uint32_t DecodeUtf8(std::string_view text, size_t& i) {
    // ASCII and the three-byte characters that cannot be overlong or
    // surrogates (lead bytes E1 to EC, EE, EF) are most of the text.
    const auto* s = reinterpret_cast<const uint8_t*>(text.data()) + i;
    if (s[0] < 0x80) {
        ++i;
        return s[0];
    }
    if (s[0] >= 0xE1 && s[0] <= 0xEF && s[0] != 0xED && i + 2 < text.size() && (s[1] & 0xC0) == 0x80 &&
        (s[2] & 0xC0) == 0x80) {
        i += 3;
        return uint32_t(s[0] & 0x0F) << 12 | uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    }
    return DecodeUtf8Slow(text, i);
}

// A path as UTF-8 text, for messages and manifests.
std::string PathUtf8(const std::filesystem::path& path);

// Calls work(i) once for each i below count, on as many threads as there are
// cores; returns when all are done.
void ForEachOnCores(size_t count, const std::function<void(size_t)>& work);
