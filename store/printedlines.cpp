/*
 * Counts the characters of page text, packs the places of printed lines into compact records and
 * moves those records to and from one indexed file. The writer appends records in the order of its
 * calls and notes where each begins; Finish puts those offsets behind the last record. The reader
 * works from the end of the file, finds the table there and decodes the one record asked for.
 * Encoder and decoder have to change together, since a record carries no field names.
 */
#include "store/printedlines.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

constexpr char kMagic[16] = "quvo lines 1\n";
constexpr char kTrailer[4] = {'Q', 'V', 'L', 'N'};
// Bytes the builder's plain text marks a character it cannot show with (kGaijiOpen, kGaijiClose).
constexpr char kGaijiOpen = '\x01';
constexpr char kGaijiClose = '\x02';

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsLeadByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

bool IsEntityChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02, and a value below 128 takes one byte.
void PutNumber(std::string& out, uint32_t value) {
    while (value >= 0x80) {
        out += char(0x80 | (value & 0x7F));
        value >>= 7;
    }
    out += char(value);
}

bool GetNumber(std::string_view in, size_t& at, uint32_t& value) {
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= in.size()) return false;
        const auto byte = static_cast<unsigned char>(in[at++]);
        value |= uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// Stores the distance from the previous place: 4, 7, 20 is written as the count 3 and then 4, 3,
// 13. The places must rise, or the unsigned difference wraps.
void PutList(std::string& out, const std::vector<uint32_t>& places) {
    PutNumber(out, uint32_t(places.size()));
    uint32_t last = 0;
    for (uint32_t place : places) {
        PutNumber(out, place - last);
        last = place;
    }
}

// Places rising strictly from 1 on, none past limit.
bool GetList(std::string_view in, size_t& at, uint32_t limit, std::vector<uint32_t>& places) {
    uint32_t count = 0;
    // Each gap takes at least one byte, so a count larger than the bytes left is refused before
    // resize asks for that much memory.
    if (!GetNumber(in, at, count) || count > in.size() - at) return false;
    places.resize(count);
    uint64_t last = 0;
    for (uint32_t& place : places) {
        uint32_t gap = 0;
        // A gap of 0 would be a repeated place, or place 0 at the start. The sum is made in 64
        // bits, so a huge gap exceeds limit instead of wrapping round to a small place.
        if (!GetNumber(in, at, gap) || gap == 0 || last + gap > limit) return false;
        last += gap;
        place = uint32_t(last);
    }
    return true;
}

void PutU32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out += char(v >> (8 * k));
}

uint32_t GetU32(const char* p) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(static_cast<unsigned char>(p[k])) << (8 * k);
    return v;
}

bool ReadAt(std::ifstream& in, uint64_t at, char* buffer, size_t size) {
    in.seekg(std::streamoff(at));
    in.read(buffer, std::streamsize(size));
    return bool(in);
}

}  // namespace

uint32_t CountCellChars(std::string_view html) {
    uint32_t count = 0;
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const size_t close = html.find('>', i);
            if (close == std::string_view::npos) break;  // a tag cut short shows nothing
            i = close + 1;
        } else if (c == '&') {
            size_t end = i + 1;
            while (end < html.size() && IsEntityChar(html[end])) ++end;
            // A name closed by a semicolon is stepped over whole and counts once. Otherwise the
            // ampersand alone counts and the walk resumes right behind it, so AT&T gives 4.
            i = end < html.size() && html[end] == ';' && end > i + 1 ? end + 1 : i + 1;
            ++count;
        } else {
            if (!IsHtmlSpace(c) && IsLeadByte(c)) ++count;
            ++i;
        }
    }
    return count;
}

uint32_t CountPlainChars(std::string_view text) {
    uint32_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kGaijiOpen) {
            // The search also stops at another opening mark or a line end, so an opening mark
            // without its partner swallows nothing: it is dropped itself and the characters after
            // it are counted as usual.
            const size_t close = text.find_first_of(std::string_view("\x01\x02\n", 3), i + 1);
            if (close != std::string_view::npos && text[close] == kGaijiClose) {
                ++count;  // shown as one mark
                i = close;
            }
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 && !IsHtmlSpace(c)) continue;  // never written
        if (!IsHtmlSpace(c) && IsLeadByte(c)) ++count;
    }
    return count;
}

void NormalisePrintedLines(PrintedLinesTag& lines) {
    auto tidy = [&](std::vector<uint32_t>& places) {
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        // No line can end before character 0, and a place at chars or beyond has no character
        // behind it. chars must be set before the call.
        std::erase_if(places, [&](uint32_t p) { return p == 0 || p >= lines.chars; });
    };
    tidy(lines.breaks);
    tidy(lines.noteSplits);
    std::sort(lines.headlines.begin(), lines.headlines.end());
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    for (auto [first, end] : lines.headlines) {
        end = std::min(end, lines.chars);
        // A range that starts inside the last kept one is dropped, not merged; ranges that touch
        // both stay. With chars 10, [2,5), [4,8), [5,12) becomes [2,5), [5,10).
        if (first >= end || (!kept.empty() && first < kept.back().second)) continue;
        kept.emplace_back(first, end);
    }
    lines.headlines = std::move(kept);
}

// With chars 10, breaks 4 and 7, one headline [0,4) and no note splits the bytes are 10, 2, 4, 3,
// 1, 0, 4, 0. The lists must already be in the order NormalisePrintedLines leaves.
void EncodePrintedLines(const PrintedLinesTag& lines, std::string& out) {
    PutNumber(out, lines.chars);
    PutList(out, lines.breaks);
    PutNumber(out, uint32_t(lines.headlines.size()));
    uint32_t last = 0;
    for (const auto& [first, end] : lines.headlines) {
        PutNumber(out, first - last);
        PutNumber(out, end - first);
        last = end;
    }
    PutList(out, lines.noteSplits);
}

bool DecodePrintedLines(std::string_view record, PrintedLinesTag& lines) {
    lines = {};
    size_t at = 0;
    uint32_t count = 0;
    bool ok = GetNumber(record, at, lines.chars) && GetList(record, at, lines.chars, lines.breaks) &&
              GetNumber(record, at, count) && count <= record.size() - at;
    uint64_t last = 0;
    for (uint32_t k = 0; ok && k < count; ++k) {
        uint32_t gap = 0, length = 0;
        // Unlike in GetList a gap of 0 is allowed: a headline can start at character 0 or right
        // where the previous one ends.
        ok = GetNumber(record, at, gap) && GetNumber(record, at, length) && length > 0 &&
             last + gap + length <= lines.chars;
        if (ok) {
            lines.headlines.emplace_back(uint32_t(last + gap), uint32_t(last + gap + length));
            last += gap + length;
        }
    }
    ok = ok && GetList(record, at, lines.chars, lines.noteSplits) && at == record.size();
    if (!ok) lines = {};
    return ok;
}

// ---- Writer ---------------------------------------------------------------------------------

CPrintedLinesWriter::CPrintedLinesWriter() = default;
CPrintedLinesWriter::~CPrintedLinesWriter() = default;

bool CPrintedLinesWriter::Open(const std::filesystem::path& file, std::string& error) {
    m_path = file;
    m_file.reset(std::fopen(file.c_str(), "wb"));
    m_offsets.clear();
    m_any = false;
    if (!m_file || std::fwrite(kMagic, 1, sizeof kMagic, m_file.get()) != sizeof kMagic) {
        error = "cannot create " + file.string();
        return false;
    }
    m_at = sizeof kMagic;
    return true;
}

bool CPrintedLinesWriter::Add(const PrintedLinesTag& lines, std::string& error) {
    // Noted even for an empty tag, which writes no bytes: the entry then shares its offset with
    // the next one, and entry numbers stay in step with the calls.
    m_offsets.push_back(uint32_t(m_at));
    m_record.clear();
    if (lines.HasLayout()) {
        EncodePrintedLines(lines, m_record);
        m_any = true;
    }
    if (!m_record.empty() && std::fwrite(m_record.data(), 1, m_record.size(), m_file.get()) != m_record.size()) {
        error = "cannot write " + m_path.string() + " (is the disk full?)";
        return false;
    }
    m_at += m_record.size();
    // Checked after the record is counted, because m_at is the next offset to be cut to 32 bits,
    // for another entry or for the table's closing one.
    if (m_at > 0xFFFFFFFFull) {
        error = m_path.string() + ": the printed lines pass 4 GiB";
        return false;
    }
    return true;
}

bool CPrintedLinesWriter::Finish(std::string& error) {
    if (!m_any) {
        m_file.reset();
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
        return true;
    }
    std::string table;
    // The closing offset gives the last entry an end too: three entries make four offsets, and the
    // count written is 3.
    m_offsets.push_back(uint32_t(m_at));
    for (uint32_t offset : m_offsets) PutU32(table, offset);
    PutU32(table, uint32_t(m_offsets.size() - 1));
    table.append(kTrailer, sizeof kTrailer);
    // fwrite may leave bytes in the stream's buffer; the flush brings a failure to light before
    // the file is closed.
    const bool ok = std::fwrite(table.data(), 1, table.size(), m_file.get()) == table.size() &&
                    std::fflush(m_file.get()) == 0;
    m_file.reset();
    if (!ok) error = "cannot write " + m_path.string() + " (is the disk full?)";
    return ok;
}

// ---- Reader ---------------------------------------------------------------------------------

bool CPrintedLinesFile::Open(const std::filesystem::path& folder) {
    Close();
    const std::filesystem::path path = folder / kPrintedLinesFile;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const uint64_t size = uint64_t(std::streamoff(in.tellg()));
    char head[sizeof kMagic];
    char tail[8];
    if (size < sizeof kMagic + 12 || !ReadAt(in, 0, head, sizeof head) || std::memcmp(head, kMagic, sizeof kMagic) ||
        !ReadAt(in, size - 8, tail, sizeof tail) || std::memcmp(tail + 4, kTrailer, sizeof kTrailer))
        return false;
    const uint32_t entries = GetU32(tail);
    const uint64_t tableBytes = (uint64_t(entries) + 1) * 4;
    // Tested before the subtraction, which would wrap for a count too large for the file. With
    // three entries the table has 16 bytes and begins 24 before the end.
    if (tableBytes + 8 + sizeof kMagic > size) return false;
    m_tableAt = size - 8 - tableBytes;
    m_entries = entries;
    // IsOpen looks at m_path, so it is set last, once the checks have passed.
    m_path = path;
    return true;
}

void CPrintedLinesFile::Close() {
    m_path.clear();
    m_entries = 0;
    m_tableAt = 0;
}

bool CPrintedLinesFile::Read(uint32_t entry, PrintedLinesTag& lines) const {
    lines = {};
    if (!IsOpen() || entry >= m_entries) return false;
    std::ifstream in(m_path, std::ios::binary);
    char offsets[8];
    if (!in || !ReadAt(in, m_tableAt + uint64_t(entry) * 4, offsets, sizeof offsets)) return false;
    const uint32_t first = GetU32(offsets), end = GetU32(offsets + 4);
    // A record must lie between the magic and the table, which also keeps the string below smaller
    // than the file.
    if (first < sizeof kMagic || end < first || end > m_tableAt) return false;
    if (first == end) return true;  // a page printed without marked lines
    std::string record(end - first, '\0');
    return ReadAt(in, first, record.data(), record.size()) && DecodePrintedLines(record, lines);
}
