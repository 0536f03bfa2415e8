// Parsing of the variant-character table "yitizi.txt": one group a line,
// members as hexadecimal code points separated by commas.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A piece read the way strtoul(piece, nullptr, 16) reads it with a 32-bit
// unsigned long: leading white space, optional sign, optional "0x", hex digits
// up to the first other character; no digits give 0, overflow gives 0xFFFFFFFF.
uint32_t ReadHexPiece(std::string_view piece);

// Lines are runs of non-line-feed bytes (empty lines give no group); a line's
// pieces are its runs of non-comma bytes (a line of commas gives an empty group).
std::vector<std::vector<uint32_t>> ParseVariantTable(std::string_view bytes);
