/*
 * Checks the conversions between UTF-8 and UTF-16, above all at the edges of the encodings and on
 * malformed input. Two tables drive most of the work, one for each direction, and their labels
 * become the names of the single tests. Going to UTF-8, a lenient flag decides whether a lone
 * surrogate is encoded or stops the conversion. Going to UTF-16, bad bytes turn into U+FFFD, while
 * IsValidUtf8 reports where the first bad sequence starts.
 */
#include "text/codeconverter.h"

#include <gtest/gtest.h>

namespace {

std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    // Taken as unsigned because a negative char would be sign-extended and print as FFFFFFE4
    // instead of E4.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

struct Utf16Case {
    // Used as a test name, so it may hold letters, digits and underscores, and must be unique in
    // its table.
    const char* label;
    std::u16string source;
    bool lenient;
    // Expected bytes, also on failure: what was converted before the bad unit stays in the target.
    const char* hex;
    // 0 when the whole source was converted, 3 when strict mode meets a lone surrogate, 1 when the
    // source ends on a high surrogate, in either mode.
    int result;
};

class TextUtf16ToUtf8 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(TextUtf16ToUtf8, ConvertsAsSpecified) {
    const Utf16Case& c = GetParam();
    std::string target;
    EXPECT_EQ(Utf16ToUtf8(c.source, target, c.lenient), c.result);
    EXPECT_EQ(Hex(target), c.hex);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextUtf16ToUtf8,
    ::testing::Values(Utf16Case{"ascii", u"A", false, "41", 0},
                      Utf16Case{"two_bytes", u"\u00E9", false, "C3 A9", 0},
                      Utf16Case{"three_bytes", u"\u4E00", false, "E4 B8 80", 0},
                      Utf16Case{"edge_7f_80", u"\u007F\u0080", false, "7F C2 80", 0},
                      Utf16Case{"edge_7ff_800", u"\u07FF\u0800", false, "DF BF E0 A0 80", 0},
                      Utf16Case{"edge_ffff", u"\uFFFF", false, "EF BF BF", 0},
                      Utf16Case{"pair", std::u16string{0xD840, 0xDC00}, false, "F0 A0 80 80", 0},
                      Utf16Case{"max_pair", std::u16string{0xDBFF, 0xDFFF}, true, "F4 8F BF BF", 0},
                      Utf16Case{"lenient_lone_high", std::u16string{0xD800, 0x41}, true, "ED A0 80 41", 0},
                      Utf16Case{"lenient_lone_low", std::u16string{0x41, 0xDC00, 0x42}, true,
                                "41 ED B0 80 42", 0},
                      Utf16Case{"lenient_reversed_pair", std::u16string{0xDC00, 0xD800, 0x41}, true,
                                "ED B0 80 ED A0 80 41", 0},
                      Utf16Case{"strict_lone_low", std::u16string{0x41, 0xDC00, 0x42}, false, "41", 3},
                      Utf16Case{"strict_lone_high", std::u16string{0x41, 0xD800, 0x42}, false, "41", 3},
                      Utf16Case{"strict_final_high", std::u16string{0x41, 0xD83D}, false, "41", 1},
                      Utf16Case{"lenient_final_high", std::u16string{0x41, 0xD83D}, true, "41", 1},
                      Utf16Case{"empty", u"", false, "", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TextUtf16ToUtf8Append, KeepsWhatTheTargetHeld) {
    std::string target = "x";
    EXPECT_EQ(Utf16ToUtf8(u"\u4E00", target, false), 0);
    EXPECT_EQ(target, "x\xE4\xB8\x80");
}

// The third argument returns how many units were read, so a caller can step on by it. D800 is
// followed by a letter and the last DC00 by nothing, so both come back as they are with a length
// of 1.
TEST(TextCodePointAt, CombinesOnlyRealPairs) {
    size_t units = 0;
    const std::u16string text{0xD840, 0xDC00, 0xD800, 0x41, 0xDC00};
    EXPECT_EQ(CodePointAt(text, 0, units), 0x20000u);
    EXPECT_EQ(units, 2u);
    EXPECT_EQ(CodePointAt(text, 2, units), 0xD800u);
    EXPECT_EQ(units, 1u);
    EXPECT_EQ(CodePointAt(text, 4, units), 0xDC00u);
    EXPECT_EQ(units, 1u);
}

struct Utf8Case {
    const char* label;
    std::string bytes;
    std::u16string text;
    bool valid;
    // Offset where the first bad sequence begins, not the byte at which it breaks off: E4 B8 cut
    // short gives 0. Ignored when valid is true.
    size_t badOffset;
};

class TextUtf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(TextUtf8ToUtf16, DecodesWithReplacement) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text);
    // An arbitrary mark: for valid input IsValidUtf8 must leave the offset untouched, so the mark
    // has to survive.
    size_t offset = 12345;
    EXPECT_EQ(IsValidUtf8(c.bytes, &offset), c.valid);
    EXPECT_EQ(offset, c.valid ? 12345 : c.badOffset);
}

// A sequence that starts well and is cut short gives one U+FFFD, so E4 B8 gives one. Where the
// second byte can't follow the first, each byte is replaced by itself: E0 80 AF gives three, F4 90
// 80 80 four. The literal "a\x80" is split from "b" because a hex escape takes in every hex digit
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextUtf8ToUtf16,
    ::testing::Values(Utf8Case{"ascii", "Ab", u"Ab", true, 0},
                      Utf8Case{"cjk", "\xE4\xB8\x80", u"\u4E00", true, 0},
                      Utf8Case{"supplementary", "\xF0\xA0\x80\x80", std::u16string{0xD840, 0xDC00}, true, 0},
                      Utf8Case{"stray_continuation",
                               "a\x80"
                               "b",
                               u"a\uFFFD"
                               "b",
                               false, 1},
                      Utf8Case{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD", false, 0},
                      Utf8Case{"overlong_three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false, 0},
                      Utf8Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false, 0},
                      Utf8Case{"truncated", "\xE4\xB8", u"\uFFFD", false, 0},
                      Utf8Case{"truncated_then_ascii",
                               "\xE4\xB8"
                               "A",
                               u"\uFFFD"
                               "A",
                               false, 0},
                      Utf8Case{"above_max", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false, 0},
                      Utf8Case{"bad_lead", "x\xFF", u"x\uFFFD", false, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TextAppendUtf16, WritesPairsAboveBmp) {
    std::u16string out;
    AppendUtf16(out, 0x41);
    // 0x2A6DF - 0x10000 = 0x1A6DF; the upper part 0x69 gives D869 and the lower ten bits 0x2DF
    // give DEDF. 0x110000 is one past the last code point and becomes U+FFFD.
    AppendUtf16(out, 0x2A6DF);
    AppendUtf16(out, 0x110000);
    EXPECT_EQ(out, (std::u16string{0x41, 0xD869, 0xDEDF, 0xFFFD}));
}

}  // namespace
