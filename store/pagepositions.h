// Which characters of a stored page hold index positions, and which: the rule
// the builder writes the indexes by and the page view marks positional hits by
// (NEAR pairs, similar passages), so that both agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kTermBufferUnits = 300;  // pattern buffer incl. the appended "*" and terminator
inline constexpr int kStarGap = 300;          // most positions between two "*" segments

// The slot of a code point in the index tables, -1 for none.
inline int32_t CharToSlot(uint32_t cp) {
    if (cp >= 0x3400 && cp <= 0x9FFF) return int32_t(cp - 0x3400);
    if (cp >= 0xF900 && cp <= 0xFAFF) return int32_t(cp - 0x8C00);
    if (cp >= 0x20000 && cp <= 0x2A6DF) return int32_t(cp - 0x18100);
    if (cp >= 0x2F800 && cp <= 0x2FA1F) return int32_t(cp - 0x1D220);
    if (cp >= 0x3042 && cp <= 0x30F6) return int32_t(cp + 0xF7BE);
    if (cp >= 0xE000 && cp <= 0xFFFF) return int32_t(cp + 0x48B5);
    return -1;
}

enum class SegmentType : uint8_t { kMain = 0, kAnnotation = 1 };

// Index positions of one stored page: for every character of the highlighted
// part that holds a position, its position and the segment type it stands in.
// Every character of three UTF-8 bytes holds one, and an indexed one of four;
// tags and other characters take none of their own. Positions count from 0.
// Between two characters of one segment the bytes between them take one
// position per three bytes, as "?" does in the page view; where they cannot
// (their length is no multiple of three, or they hold "<p>" or "<h4>") and at
// each segment boundary the gap is kBarrierGap, more than "*" or "?" reach.
// So every hit a search counts is one that the page view can mark.
inline constexpr uint32_t kBarrierGap = kStarGap + kTermBufferUnits;

struct PositionedChar {
    uint32_t codePoint;
    uint32_t position;
    SegmentType type;
    // Where it stands: its segment (SplitSegmentViews of the part) and its bytes there.
    uint32_t segment = 0;
    uint32_t offset = 0;
    uint32_t bytes = 0;
};

// Whether a character of that many UTF-8 bytes holds a position.
inline bool HoldsPosition(uint32_t cp, size_t bytes) {
    return bytes == 3 || (bytes == 4 && CharToSlot(cp) >= 0);
}

std::vector<PositionedChar> PositionChars(const std::string& storedPage, int32_t pageNumber);
// The same into chars, whose memory is used again.
void PositionChars(const std::string& storedPage, int32_t pageNumber, std::vector<PositionedChar>& chars);
// The same for the text of the highlighted part itself.
void PositionPartChars(std::string_view partText, std::vector<PositionedChar>& chars);

// The node a page number marks: an even page its first cell, an odd one its
// second, a negative odd one its title (PageNode).
int PartForPage(int32_t pageNumber);
