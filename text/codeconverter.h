// UTF-16 / UTF-8 helpers and the surrogate-pair rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum ConversionResult {
    kConversionOk = 0,
    kSourceExhausted = 1,  // the source ends with a high surrogate without partner
    kSourceIllegal = 3,    // strict mode met an unpaired surrogate
};

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at text[i]: a high surrogate followed by a low one forms one
// code point (units = 2); every other unit, a lone surrogate included, is its
// own code point (units = 1). i must be inside the text.
inline uint32_t CodePointAt(std::u16string_view text, size_t i, size_t& units) {
    char16_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        units = 2;
        return 0x10000u + ((uint32_t(u) - 0xD800u) << 10) + (uint32_t(text[i + 1]) - 0xDC00u);
    }
    units = 1;
    return u;
}

// Appends the UTF-8 form of source to target.
int Utf16ToUtf8(std::u16string_view source, std::string& target, bool lenient);

// For text from outside (command line, files): invalid UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Checks that bytes are well-formed UTF-8; on failure offset is the first bad byte.
bool IsValidUtf8(std::string_view bytes, size_t* offset = nullptr);
// Appends one code point as UTF-16 (a surrogate pair above U+FFFF).
void AppendUtf16(std::u16string& out, uint32_t cp);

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
