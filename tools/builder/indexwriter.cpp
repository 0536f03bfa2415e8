#include "tools/builder/indexwriter.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "search/codeconverter.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

void PutU32(std::vector<char>& out, size_t at, uint32_t v) {
    out[at] = char(v);
    out[at + 1] = char(v >> 8);
    out[at + 2] = char(v >> 16);
    out[at + 3] = char(v >> 24);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The character of a slot below the variant classes, 0 for none.
uint32_t SlotCharacter(uint32_t slot) {
    static constexpr uint32_t kRanges[][2] = {{0x3400, 0x9FFF},   {0xF900, 0xFAFF}, {0x20000, 0x2A6DF},
                                              {0x2F800, 0x2FA1F}, {0x3042, 0x30F6}, {0xE000, 0xFFFF}};
    for (const auto& range : kRanges) {
        const uint32_t first = uint32_t(CharToSlot(range[0]));
        if (slot >= first && slot - first <= range[1] - range[0]) return range[0] + (slot - first);
    }
    return 0;
}

// What a slot's list holds, for messages: 之 (U+4E4B), or a variant class.
std::string SlotText(uint32_t slot) {
    if (slot >= uint32_t(kFirstVariantSlot))
        return "the variant group of line " + std::to_string(slot - kFirstVariantSlot + 1) + " of yitizi.txt";
    const uint32_t cp = SlotCharacter(slot);
    std::u16string units;
    AppendUtf16(units, cp);
    std::string text;
    Utf16ToUtf8(units, text, true);
    char code[16];
    std::snprintf(code, sizeof code, " (U+%04X)", cp);
    return text + code;
}

}  // namespace

size_t PutNumber(uint32_t value, char* out) {
    if (value < 0x80) {
        out[0] = char(value);
        return 1;
    }
    if (value < 0x4000) {
        out[0] = char(0x80 | (value >> 8));
        out[1] = char(value & 0xFF);
        return 2;
    }
    out[0] = char(0xC0 | (value >> 16));
    out[1] = char((value >> 8) & 0xFF);
    out[2] = char(value & 0xFF);
    return 3;
}

CIndexWriter::CIndexWriter() : m_slotBytes(kSlotCount, 0), m_lastEntry(kSlotCount, kNone) {}

bool CIndexWriter::AddEntry(uint32_t entry, const std::vector<uint64_t>& keys, std::string& error) {
    size_t i = 0;
    while (i < keys.size()) {
        uint32_t slot = uint32_t(keys[i] >> 32);
        size_t end = i;
        while (end < keys.size() && uint32_t(keys[end] >> 32) == slot) ++end;
        uint32_t last = m_lastEntry[slot];
        uint32_t delta = last == kNone ? entry : entry - last;
        if (delta > kMaxNumber) {
            error = "lies too far from the previous page of " + SlotText(slot);
            return false;
        }
        // Room for the largest record; only what is written counts.
        uint64_t largest = 5 + 3 * uint64_t(end - i);
        if (m_logCapacity < m_logSize + largest) GrowLog(2 * (m_logSize + largest));
        char* out = m_log.get() + m_logSize;
        size_t used = PutNumber(delta, out);
        size_t lengthAt = used;
        used += 2;
        uint32_t previous = 0;
        for (; i < end; ++i) {
            uint32_t position = uint32_t(keys[i]);
            if (position > kMaxNumber) {
                error = "is too long for the index (more than " + std::to_string(kMaxNumber) + " positions)";
                return false;
            }
            used += PutNumber(position - previous, out + used);
            previous = position;
        }
        size_t length = used - lengthAt - 2;
        if (length > kMaxListBytes) {
            error = "holds " + SlotText(slot) + " too often for the index: its positions take " +
                    std::to_string(length) + " bytes, at most " + std::to_string(kMaxListBytes);
            return false;
        }
        out[lengthAt] = char(length & 0xFF);
        out[lengthAt + 1] = char(length >> 8);
        m_logSize += used;
        m_recordSlots.push_back(slot);
        m_slotBytes[slot] += used;
        m_lastEntry[slot] = entry;
    }
    return true;
}

void CIndexWriter::GrowLog(uint64_t capacity) {
    if (capacity <= m_logCapacity) return;
    std::unique_ptr<char[]> log(new char[capacity]);
    if (m_logSize) std::memcpy(log.get(), m_log.get(), m_logSize);
    m_log = std::move(log);
    m_logCapacity = capacity;
}

bool CIndexWriter::Write(const std::filesystem::path& base, std::string& error) const {
    const std::filesystem::path headerPath = base.string() + "-idx.h";
    const std::filesystem::path dataPath = base.string() + "-idx.m";
    // Each slot's chain takes whole consecutive blocks, slots in order.
    std::vector<char> tables(1400000, 0);
    std::vector<uint32_t> links;
    std::vector<uint64_t> fill;
    uint64_t block = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        uint64_t bytes = m_slotBytes[slot];
        PutU32(tables, size_t(slot) * 4, bytes ? uint32_t(block) : kNone);
        PutU32(tables, 1000000 + size_t(slot) * 4, m_lastEntry[slot]);
        if (!bytes) continue;
        uint64_t blocks = (bytes + kBlockSize - 1) / kBlockSize;
        if (block + blocks >= kNone) {
            error = "the index is too large (more than 2^32 blocks)";
            return false;
        }
        for (uint64_t k = 1; k < blocks; ++k) links.push_back(uint32_t(block + k));
        links.push_back(kNone);  // the end of a chain is never followed
        block += blocks;
    }
    // The postings put together per slot without the padding, then written
    // slot by slot, each padded to its last block.
    std::vector<uint64_t> start(kSlotCount + 1, 0);
    for (int slot = 0; slot < kSlotCount; ++slot) start[slot + 1] = start[slot] + m_slotBytes[slot];
    std::vector<char> packed(start[kSlotCount]);
    fill.assign(start.begin(), start.end() - 1);
    const uint8_t* from = reinterpret_cast<const uint8_t*>(m_log.get());
    for (uint32_t slot : m_recordSlots) {
        size_t delta = from[0] < 0x80 ? 1 : from[0] < 0xC0 ? 2 : 3;
        size_t length = delta + 2 + (from[delta] | size_t(from[delta + 1]) << 8);
        std::memcpy(packed.data() + fill[slot], from, length);
        fill[slot] += length;
        from += length;
    }
    static const std::string kZeros(kBlockSize, '\0');
    File dataFile(std::fopen(dataPath.c_str(), "wb"));
    bool ok = bool(dataFile);
    for (int slot = 0; ok && slot < kSlotCount; ++slot) {
        uint64_t bytes = m_slotBytes[slot];
        if (!bytes) continue;
        size_t padding = size_t((kBlockSize - bytes % kBlockSize) % kBlockSize);
        ok = std::fwrite(packed.data() + start[slot], 1, bytes, dataFile.get()) == bytes &&
             std::fwrite(kZeros.data(), 1, padding, dataFile.get()) == padding;
    }
    if (!ok || std::fclose(dataFile.release()) != 0) {
        error = "cannot write " + dataPath.string();
        return false;
    }
    File header(std::fopen(headerPath.c_str(), "wb"));
    std::vector<char> linkBytes(links.size() * 4);
    for (size_t k = 0; k < links.size(); ++k) PutU32(linkBytes, k * 4, links[k]);
    if (!header || std::fwrite(tables.data(), 1, tables.size(), header.get()) != tables.size() ||
        // An index of one block has no links, and fwrite must not see the null data() of an empty vector.
        (!linkBytes.empty() &&
         std::fwrite(linkBytes.data(), 1, linkBytes.size(), header.get()) != linkBytes.size()) ||
        std::fclose(header.release()) != 0) {
        error = "cannot write " + headerPath.string();
        return false;
    }
    return true;
}
