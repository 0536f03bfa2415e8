#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>

#include "text/codeconverter.h"
#include "search/index.h"
#include "search/varianttable.h"
#include "text/reporter.h"

namespace {

bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Calls visit(run) for every maximal run of bytes other than separator.
template <typename Visit>
void ForEachRun(std::string_view text, char separator, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == separator) {
            ++i;
            continue;
        }
        size_t end = text.find(separator, i);
        if (end == std::string_view::npos) end = text.size();
        visit(text.substr(i, end - i));
        i = end;
    }
}

bool IsSeparator(char16_t u) {
    return u == u' ' || u == u'\u3000';
}

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

}  // namespace

uint32_t ReadHexPiece(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size() && IsCSpace(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    if (i + 2 < piece.size() && piece[i] == '0' && (piece[i + 1] == 'x' || piece[i + 1] == 'X') &&
        HexDigit(piece[i + 2]) >= 0) {
        i += 2;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; i < piece.size() && HexDigit(piece[i]) >= 0; ++i) {
        value = value * 16 + uint64_t(HexDigit(piece[i]));
        if (value > UINT32_MAX) {
            overflow = true;
            value = UINT32_MAX;
        }
    }
    if (overflow) return UINT32_MAX;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

std::vector<std::vector<uint32_t>> ParseVariantTable(std::string_view bytes) {
    std::vector<std::vector<uint32_t>> groups;
    ForEachRun(bytes, '\n', [&](std::string_view line) {
        std::vector<uint32_t>& group = groups.emplace_back();
        ForEachRun(line, ',', [&](std::string_view piece) { group.push_back(ReadHexPiece(piece)); });
    });
    return groups;
}

void CVariantTable::Reset(const std::filesystem::path& folder) {
    m_folder = folder;
    m_bPending = true;
    m_text.clear();
    m_scanned.clear();
    m_bParsed = false;
    m_groups.clear();
    m_index.clear();
}

bool CVariantTable::Read() {
    if (!m_bPending) return true;
    m_bPending = false;
    std::ifstream in(m_folder / "yitizi.txt", std::ios::binary);
    if (!in) return false;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(m_folder / "yitizi.txt", error);
    if (!error) {
        m_text.resize(size_t(size));
        in.read(m_text.data(), std::streamsize(m_text.size()));
        m_text.resize(size_t(in.gcount()));
    } else {
        m_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    m_bPlainHex = std::all_of(m_text.begin(), m_text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ',' || c == '\n' || c == '\r';
    });
    size_t groups = 0;
    ForEachRun(m_text, '\n', [&](std::string_view) { ++groups; });
    if (groups > m_nMaxGroups) {
        // Only 11935 classes have a slot in the index.
        ReportMessage("異体字表のグループが多すぎます。先頭の" + std::to_string(m_nMaxGroups) +
                      "グループだけを使います。");
    }
    return true;
}

// The first group holding cp, read straight from the text as ParseVariantTable reads it.
int CVariantTable::ScanFor(uint32_t cp) const {
    if (m_bPlainHex && cp != 0) return FindInPlainHex(cp);
    int found = -1;
    size_t group = 0;
    ForEachRun(m_text, '\n', [&](std::string_view line) {
        if (found >= 0 || group >= m_nMaxGroups) return;
        ForEachRun(line, ',', [&](std::string_view piece) {
            if (found < 0 && ReadHexPiece(piece) == cp) found = int(group);
        });
        ++group;
    });
    return found;
}

// In a table of upper-case hexadecimal pieces (as the builder writes it) a
// piece reads as cp only where cp's digits stand whole, after leading zeros
// and carriage returns: found with a string search instead of reading every
// piece, which matters when a library's parts each look up their own table.
int CVariantTable::FindInPlainHex(uint32_t cp) const {
    char digits[8];
    const std::string_view hex(digits,
                               size_t(std::to_chars(digits, digits + sizeof digits, cp, 16).ptr - digits));
    std::string upper(hex);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view text = m_text;
    auto endsPiece = [](char c) { return c == ',' || c == '\n' || c == '\r'; };
    for (size_t at = text.find(upper); at != std::string_view::npos; at = text.find(upper, at + 1)) {
        const size_t end = at + upper.size();
        if (end < text.size() && !endsPiece(text[end])) continue;
        size_t start = at;
        while (start > 0 && text[start - 1] == '0') --start;
        while (start > 0 && text[start - 1] == '\r') --start;
        if (start > 0 && text[start - 1] != ',' && text[start - 1] != '\n') continue;
        // The group: the lines (runs of bytes other than line feeds) begun before this one.
        size_t lines = 0;  // up to and with the match's own
        for (size_t i = 0; i <= at; ++i) {
            if (text[i] != '\n' && (i == 0 || text[i - 1] == '\n')) ++lines;
        }
        return lines - 1 < m_nMaxGroups ? int(lines - 1) : -1;
    }
    return -1;
}

void CVariantTable::BuildIndex() {
    m_groups = ParseVariantTable(m_text);
    if (m_groups.size() > m_nMaxGroups) m_groups.resize(m_nMaxGroups);
    for (uint32_t g = 0; g < m_groups.size(); ++g) {
        for (uint32_t member : m_groups[g]) m_index.emplace_back(member, g);
    }
    // Stable: among equal code points the first group stays first and is kept.
    std::stable_sort(m_index.begin(), m_index.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_index.erase(std::unique(m_index.begin(), m_index.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  m_index.end());
    m_bParsed = true;
}

int CVariantTable::FirstGroupOf(uint32_t cp) {
    Read();
    if (!m_bParsed) {
        for (const auto& [scanned, group] : m_scanned) {
            if (scanned == cp) return group;
        }
        if (m_scanned.size() < size_t(kScansBeforeIndex))
            return m_scanned.emplace_back(cp, ScanFor(cp)).second;
        BuildIndex();
    }
    auto it = std::lower_bound(m_index.begin(), m_index.end(), cp,
                               [](const auto& item, uint32_t value) { return item.first < value; });
    if (it == m_index.end() || it->first != cp) return -1;
    return int(it->second);
}

const std::vector<std::vector<uint32_t>>& CVariantTable::Groups() {
    Read();
    if (!m_bParsed) BuildIndex();
    return m_groups;
}

bool CIndex::LoadVariantTable(const std::filesystem::path& folder) {
    m_variants.Reset(folder);
    return m_variants.Read();
}

const std::vector<std::vector<uint32_t>>& CIndex::VariantGroups() const {
    return m_variants.Groups();
}

int CIndex::FirstGroupOf(uint32_t cp) const {
    return m_variants.FirstGroupOf(cp);
}

bool CIndex::FoldVariant(uint32_t cp, int32_t& slot) const {
    int group = FirstGroupOf(cp);
    if (group < 0) return false;
    slot = kFirstVariantSlot + group;
    return true;
}

// Expanding the whole query at once and letting the renderer skip repeated
// keywords would list every combination of the forms of all words. The
// distinct keywords of that list, in its order, are: the first form of every
// word, then the further forms of the last word, then of the word before it,
// and so on; each word's forms in nested order (its first character varying
// slowest). Only the first kMaxFormsPerWord forms of a word are produced.
std::vector<std::u16string> CIndex::ExpandVariants(std::u16string_view text) const {
    std::vector<std::vector<std::u16string>> wordForms;
    size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        std::u16string_view word = text.substr(i, end - i);
        i = end;

        // The written alternatives of every character, as UTF-16 strings.
        std::vector<std::vector<std::u16string>> choices;
        for (size_t k = 0; k < word.size();) {
            size_t units = 1;
            uint32_t cp = CodePointAt(word, k, units);
            std::vector<std::u16string>& alternatives = choices.emplace_back();
            int group = FirstGroupOf(cp);
            if (group < 0) {
                alternatives.emplace_back(word.substr(k, units));
            } else {
                for (uint32_t member : m_variants.Groups()[group]) {
                    if (member > kMaxCodePoint) continue;
                    std::u16string written;
                    AppendUtf16(written, member);
                    if (std::find(alternatives.begin(), alternatives.end(), written) == alternatives.end()) {
                        alternatives.push_back(std::move(written));
                    }
                }
            }
            k += units;
        }

        std::vector<std::u16string>& forms = wordForms.emplace_back();
        std::vector<size_t> odometer(choices.size(), 0);
        while (forms.size() < size_t(kMaxFormsPerWord)) {
            std::u16string& form = forms.emplace_back();
            for (size_t c = 0; c < choices.size(); ++c) form += choices[c][odometer[c]];
            size_t c = choices.size();
            while (c > 0 && ++odometer[c - 1] == choices[c - 1].size()) odometer[--c] = 0;
            if (c == 0) break;
        }
    }

    std::vector<std::u16string> keywords;
    std::unordered_set<std::u16string> seen;
    auto add = [&](const std::u16string& form) {
        if (seen.insert(form).second) keywords.push_back(form);
    };
    for (const auto& forms : wordForms) add(forms.front());
    for (auto it = wordForms.rbegin(); it != wordForms.rend(); ++it) {
        for (size_t f = 1; f < it->size(); ++f) add((*it)[f]);
    }
    return keywords;
}
