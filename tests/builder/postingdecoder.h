// An independent reader of the index files for the builder tests: decodes the
// postings of one slot into entry -> positions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Loads both files of one index whole into memory and decodes them on request. The header holds
// little-endian tables: the first block and the last entry of each slot, then the successor of
// each block. Postings starts at a slot's first block, runs through the chained 4096-byte blocks
// of the data and stops at the slot's last entry. A missing header loads as an empty string, which
// Valid rejects.
class PostingDecoder {
public:
    // base: folder / "Index" (or "Index_desc", "Index_content").
    explicit PostingDecoder(const std::filesystem::path& base) {
        m_header = ReadAll(base.string() + "-idx.h");
        m_data = ReadAll(base.string() + "-idx.m");
    }

    // The size test comes first because the subtraction is unsigned and would wrap on a short
    // header.
    bool Valid() const { return m_header.size() >= 1400000 && (m_header.size() - 1400000) % 4 == 0; }
    uint32_t FirstBlock(int slot) const { return U32(m_header, size_t(slot) * 4); }
    uint32_t LastEntry(int slot) const { return U32(m_header, 1000000 + size_t(slot) * 4); }
    uint32_t Link(uint32_t block) const { return U32(m_header, 1400000 + size_t(block) * 4); }
    size_t BlockCount() const { return (m_header.size() - 1400000) / 4; }
    const std::string& Data() const { return m_data; }
    const std::string& Header() const { return m_header; }

    // Entry -> positions of one slot; empty when the slot has none.
    std::map<uint32_t, std::vector<uint32_t>> Postings(int slot) const {
        std::map<uint32_t, std::vector<uint32_t>> out;
        uint32_t block = FirstBlock(slot);
        if (block == 0xFFFFFFFF) return out;
        uint32_t offset = 0, entry = 0, last = LastEntry(slot);
        auto byte = [&]() -> uint32_t {
            // The link is followed only when another byte is wanted, so a number may straddle two
            // blocks and a list ending on a block's last byte needs no successor.
            if (offset == 4096) block = Link(block), offset = 0;
            return uint8_t(m_data.at(size_t(block) * 4096 + offset++));
        };
        // The top bits of the first byte give the size: hex 81 05 is 0x0105 = 261, and C1 02 03 is
        // 0x010203 = 66051.
        auto number = [&](uint32_t& consumed) -> uint32_t {
            uint32_t b = byte();
            consumed = 1;
            if (b < 0x80) return b;
            if (b < 0xC0) return consumed = 2, (b & 0x3F) << 8 | byte();
            uint32_t hi = (b & 0x3F) << 16;
            uint32_t mid = byte() << 8;
            consumed = 3;
            return hi | mid | byte();
        };
        // Lets a slot whose last entry is 0 be read, since entry starts at 0 too.
        bool first = true;
        while (first || entry != last) {
            uint32_t used;
            entry = first ? number(used) : entry + number(used);
            first = false;
            // The length counts bytes, not positions, so each number takes off the bytes it used.
            // Positions are gaps: 3, 4, 2 decode to 3, 7, 9.
            uint32_t length = byte();
            length |= byte() << 8;
            std::vector<uint32_t>& positions = out[entry];
            uint32_t position = 0;
            while (length > 0) {
                position += number(used);
                positions.push_back(position);
                length -= used;
            }
        }
        return out;
    }

private:
    static std::string ReadAll(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static uint32_t U32(const std::string& s, size_t at) {
        return uint32_t(uint8_t(s.at(at))) | uint32_t(uint8_t(s.at(at + 1))) << 8 |
               uint32_t(uint8_t(s.at(at + 2))) << 16 | uint32_t(uint8_t(s.at(at + 3))) << 24;
    }

    std::string m_header;
    std::string m_data;
};
