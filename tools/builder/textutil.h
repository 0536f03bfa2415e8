// Small text helpers of the builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code point at text[i], advancing i; a byte that starts no well-formed
// sequence reads as U+FFFD and advances by one.
uint32_t DecodeUtf8(std::string_view text, size_t& i);

// True when bytes are well-formed UTF-8; else offset is the first bad byte.
bool IsWellFormedUtf8(std::string_view bytes, size_t* offset = nullptr);

// Number of UTF-16 units of well-formed UTF-8 text.
size_t Utf16Length(std::string_view utf8);
