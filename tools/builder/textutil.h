// Small text helpers of the builder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The code point at text[i], advancing i; a byte that starts no well-formed
// sequence reads as U+FFFD and advances by one.
uint32_t DecodeUtf8(std::string_view text, size_t& i);

// A path as UTF-8 text, for messages and manifests.
std::string PathUtf8(const std::filesystem::path& path);
