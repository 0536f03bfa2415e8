/*
 * Converts text between UTF-16 and UTF-8, checks UTF-8, and decodes it one code point at a time.
 * Utf8ToUtf16 and IsValidUtf8 share the local DecodeUtf8, which judges one sequence and says how
 * many bytes to step over; Utf16ToUtf8 joins surrogate pairs and hands the code points to
 * AppendUtf8. DecodeUtf8Slow stands apart: it takes what the header's inline DecodeUtf8 passes on
 * and steps over bad input one byte at a time. No function keeps state between calls.
 */
#include "text/codeconverter.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// U+3042 becomes E3 81 82: 3 from above the low twelve bits, then 1 and 2 from the two six-bit
// groups. Surrogate values are not refused here; they take the three-byte branch, which is how
// lenient Utf16ToUtf8 writes a lone one.
void AppendUtf8(std::string& target, uint32_t cp) {
    if (cp < 0x80) {
        target.push_back(char(cp));
    } else if (cp < 0x800) {
        target.push_back(char(0xC0 | cp >> 6));
        target.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        target.push_back(char(0xE0 | cp >> 12));
        target.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        target.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        target.push_back(char(0xF0 | cp >> 18));
        target.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        target.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        target.push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool InRange(uint8_t b, uint8_t lo, uint8_t hi) {
    return b >= lo && b <= hi;
}

// Decodes one well-formed UTF-8 sequence at bytes[i]. On success returns true
// with its code point and length; otherwise length is the maximal ill-formed
// prefix (at least 1 byte), which one U+FFFD replaces.
bool DecodeUtf8(std::string_view bytes, size_t i, uint32_t& cp, size_t& length) {
    const auto byte = [&](size_t k) { return uint8_t(bytes[i + k]); };
    const uint8_t lead = byte(0);
    length = 1;
    if (lead < 0x80) {
        cp = lead;
        return true;
    }
    size_t need;
    // Narrowing the second byte is enough: E0 80 80 already fails there, so cp needs no range
    // check after the loop.
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (InRange(lead, 0xC2, 0xDF)) {
        need = 1;
        cp = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (InRange(lead, 0xF0, 0xF4)) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return false;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= bytes.size()) return false;
        const uint8_t b = byte(k);
        if (k == 1 ? !InRange(b, lo, hi) : !InRange(b, 0x80, 0xBF)) return false;
        cp = cp << 6 | (b & 0x3F);
        // Counts accepted bytes only: for E3 81 41 it stays at 2, so one U+FFFD replaces E3 81 and
        // 41 is read next as "A".
        length = k + 1;
    }
    return true;
}

}  // namespace

int Utf16ToUtf8(std::u16string_view source, std::string& target, bool lenient) {
    target.reserve(target.size() + 4 * source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        uint32_t cp = source[i];
        if (IsHighSurrogate(source[i])) {
            // Returned in lenient mode too. What was converted before the stop stays in target.
            if (i + 1 == source.size()) return kSourceExhausted;
            if (IsLowSurrogate(source[i + 1])) {
                cp = 0x10000u + ((cp - 0xD800u) << 10) + (uint32_t(source[i + 1]) - 0xDC00u);
                ++i;
            } else if (!lenient) {
                return kSourceIllegal;
            }
        } else if (IsLowSurrogate(source[i]) && !lenient) {
            return kSourceIllegal;
        }
        AppendUtf8(target, cp);
    }
    return kConversionOk;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp;
        size_t length;
        if (DecodeUtf8(utf8, i, cp, length)) {
            AppendUtf16(out, cp);
        } else {
            out.push_back(kReplacement);
        }
        i += length;
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes, size_t* offset) {
    size_t i = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    while (i < bytes.size()) {
        // Runs of ASCII and of the common three-byte characters (U+1000 to
        // U+CFFF, U+E000 to U+FFFF) need no decoding.
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        // E0 and ED are left to DecodeUtf8, because their second byte has a narrower range than 80
        // to BF.
        if (i + 2 < bytes.size() && data[i] >= 0xE1 && data[i] <= 0xEF && data[i] != 0xED &&
            (data[i + 1] & 0xC0) == 0x80 && (data[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        uint32_t cp;
        size_t length;
        if (!DecodeUtf8(bytes, i, cp, length)) {
            if (offset) *offset = i;
            return false;
        }
        i += length;
    }
    return true;
}

void AppendUtf16(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else if (cp <= 0x10FFFF) {
        // U+20000 leaves 0x10000 here: the upper ten bits, 0x40, give D840 and the lower ten, 0,
        // give DC00.
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(kReplacement);
    }
}

uint32_t DecodeUtf8Slow(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = b0 >= 0xF5 ? -1 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : -1;
    // i + extra is the last byte the sequence needs, so a truncated one is refused before the loop
    // could read past the end.
    if (extra < 0 || i + extra >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: with extra = 2 the mask is 0x0F.
    uint32_t cp = b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Here the range is checked after decoding: E0 80 80 gives 0, below kMin[2] = 0x800. As i
    // moves by one, the three bytes read as three U+FFFD.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}
