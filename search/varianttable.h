// Parsing of the variant-character table "yitizi.txt": one group a line,
// members as hexadecimal code points separated by commas.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A piece read the way strtoul(piece, nullptr, 16) reads it with a 32-bit
// unsigned long: leading white space, optional sign, optional "0x", hex digits
// up to the first other character; no digits give 0, overflow gives 0xFFFFFFFF.
uint32_t ReadHexPiece(std::string_view piece);

// Lines are runs of non-line-feed bytes (empty lines give no group); a line's
// pieces are its runs of non-comma bytes (a line of commas gives an empty group).
std::vector<std::vector<uint32_t>> ParseVariantTable(std::string_view bytes);

// The variant groups of one folder's "yitizi.txt", read when first needed.
// Only the first maxGroups groups are used (the index has a slot for no more).
// A search looks up a few characters: until a handful have been asked for, a
// character's group is found by scanning the file's text; after that, and for
// the groups themselves, the table is parsed whole and indexed.
class CVariantTable {
public:
    explicit CVariantTable(size_t maxGroups) : m_nMaxGroups(maxGroups) {}

    // Forgets what was read; the next use reads folder/"yitizi.txt".
    void Reset(const std::filesystem::path& folder);
    // Reads the file now if it is still to be read. False when that read found
    // no readable file: the table is then empty.
    bool Read();
    // The number of the first group that holds cp; -1 for none.
    int FirstGroupOf(uint32_t cp);
    const std::vector<std::vector<uint32_t>>& Groups();

private:
    static constexpr int kScansBeforeIndex = 8;
    int ScanFor(uint32_t cp) const;
    int FindInPlainHex(uint32_t cp) const;
    void BuildIndex();

    size_t m_nMaxGroups;
    std::filesystem::path m_folder;
    bool m_bPending = false;
    std::string m_text;                               // the file's bytes
    bool m_bPlainHex = false;                         // only 0-9, A-F, commas and line ends
    std::vector<std::pair<uint32_t, int>> m_scanned;  // code point, group: the characters scanned for
    bool m_bParsed = false;
    std::vector<std::vector<uint32_t>> m_groups;
    // (code point, first group holding it), sorted by code point; built with the groups
    std::vector<std::pair<uint32_t, uint32_t>> m_index;
};
