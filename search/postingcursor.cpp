#include "search/postingcursor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "search/index.h"

namespace {

// Counting the numbers of a record eight bytes at a time. For the high bits of
// eight bytes (bit k: byte k is 0x80 or more) and a walk that starts at byte 0
// or 1, taking such a byte as the lead of a two-byte number: bit k of the
// entry is set when a number starts at byte k; bit 8 or 9 where the walk
// leaves the eight bytes. Three-byte numbers are left to the byte-wise count.
struct LeadTable {
    uint16_t leads[2][256];
    uint8_t ones[256];
};

constexpr LeadTable MakeLeadTable() {
    LeadTable table{};
    for (uint32_t start = 0; start < 2; ++start) {
        for (uint32_t high = 0; high < 256; ++high) {
            uint32_t leads = 0;
            for (uint32_t k = start; k < 10; k += (k < 8 && (high >> k & 1)) ? 2 : 1) {
                leads |= 1u << k;
                if (k >= 8) break;
            }
            table.leads[start][high] = uint16_t(leads);
        }
    }
    for (uint32_t v = 0; v < 256; ++v) table.ones[v] = uint8_t(std::popcount(v));
    return table;
}

constexpr LeadTable kLeads = MakeLeadTable();

// Bit k: bit 7 of byte k of the little-endian word.
inline uint32_t HighBits(uint64_t w) {
    return uint32_t(((w & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56);
}

// The numbers in the len bytes at p, where at least len + 7 bytes may be read;
// -1 when the record holds a three-byte number or its last number runs past
// its end, which the byte-wise count decides.
inline int CountNumbers(const uint8_t* p, uint32_t len) {
    if constexpr (std::endian::native != std::endian::little) return -1;
    uint32_t start = 0;
    int count = 0;
    for (uint32_t i = 0;; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        const uint32_t leads = kLeads.leads[start][HighBits(w)];
        const uint32_t threeByte = HighBits(w & (w << 1));  // bytes 0xC0 or more
        const uint32_t rest = len - i;
        if (rest <= 8) {
            const uint32_t inside = (1u << rest) - 1;
            if ((leads & threeByte & inside) != 0 || (leads >> rest & 1) == 0) return -1;
            return count + kLeads.ones[leads & inside];
        }
        if ((leads & threeByte & 0xFF) != 0) return -1;
        count += kLeads.ones[leads & 0xFF];
        start = leads >> 8 & 1 ? 0 : 1;
    }
}

}  // namespace

void PostingCursor::Start(const PostingData& source, uint32_t firstBlock, uint32_t lastEntry_,
                          SkipPoints* skips, uint32_t chainBlocks) {
    m_pSource = &source;
    m_pSkips = skips;
    recordNo = 0;
    FindNextPoint();
    offset = 0;
    entryNo = 0;
    bytesLeft = 0;
    lastEntry = lastEntry_;
    m_bStarted = false;
    m_bFailed = false;
    block = firstBlock;
    if (!EnterBlock(firstBlock)) {
        Fail();
        return;
    }
    uint64_t blocksInFile = (source.size + kBlockSize - 1) / kBlockSize;
    m_nHopsLeft = chainBlocks != 0 ? chainBlocks - 1
                                   : static_cast<uint32_t>(std::min<uint64_t>(blocksInFile - 1, UINT32_MAX));
}

uint32_t ChainLength(const uint32_t* links, uint32_t nLinks, uint64_t nBlocks, uint32_t first) {
    // Every block links to at most one other, so the walk from first ends
    // outside the file or runs into a cycle. Block numbers are 32-bit.
    const uint64_t n = std::min<uint64_t>(nBlocks, UINT32_MAX);
    if (first >= n) return 0;
    auto next = [&](uint32_t& b) {
        if (b >= nLinks || links[b] >= n) return false;
        b = links[b];
        return true;
    };
    // Brent's cycle finding: the hare walks the chain, the tortoise waits for
    // it at blocks a power of two apart.
    uint32_t tortoise = first, hare = first;
    uint64_t entered = 1, power = 1, cycle = 0;
    for (;;) {
        if (!next(hare)) return uint32_t(entered);  // no cycle: every block was a new one
        ++cycle;
        if (hare == tortoise) break;
        ++entered;
        if (cycle == power) {
            tortoise = hare;
            power *= 2;
            cycle = 0;
        }
    }
    // The blocks before the cycle: a lead of one cycle's length meets the start where it begins.
    uint32_t behind = first, ahead = first;
    for (uint64_t i = 0; i < cycle; ++i) next(ahead);
    uint64_t before = 0;
    for (; behind != ahead; ++before) {
        next(behind);
        next(ahead);
    }
    return uint32_t(before + cycle);
}

bool PostingCursor::EnterBlock(uint32_t b) {
    uint64_t start = uint64_t(b) * kBlockSize;
    if (start >= m_pSource->size) return false;
    block = b;
    m_pBlock = m_pSource->data + start;
    m_nReadable = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, m_pSource->size - start));
    return true;
}

bool PostingCursor::FollowLink() {
    if (m_bFailed || m_nHopsLeft == 0 || block >= m_pSource->nLinks) return false;
    if (!EnterBlock(m_pSource->links[block])) return false;
    --m_nHopsLeft;
    return true;
}

void PostingCursor::Fail() {
    m_bFailed = true;
    m_nReadable = 0;
    bytesLeft = 0;
}

uint8_t PostingCursor::ReadByteAcrossBlock() {
    // Only the end of a whole block continues the chain; anything else lies past the file.
    if (offset < kBlockSize || !FollowLink()) {
        Fail();
        return 0;
    }
    offset = 0;
    return m_pBlock[offset++];
}

uint32_t PostingCursor::ReadNumberAcrossBlock() {
    uint32_t value = ReadByte();
    if (value < 0x80) return value;
    if (value < 0xC0) {
        value = (value & 0x3F) << 8;
        return value | ReadByte();
    }
    value = (value & 0x3F) << 16;
    value |= uint32_t(ReadByte()) << 8;
    return value | ReadByte();
}

void PostingCursor::ReadEntryHeaderAcrossBlock() {
    uint32_t delta = ReadNumberAcrossBlock();
    uint32_t length = ReadByte();
    length |= uint32_t(ReadByte()) << 8;
    if (m_bFailed) return;
    AcceptHeader(delta, length);
}

uint32_t PostingCursor::ReadPositionAcrossBlock() {
    if (bytesLeft == 0) {
        Fail();
        return 0;
    }
    uint32_t value = ReadByte();
    uint32_t extra = value < 0x80 ? 0 : value < 0xC0 ? 1 : 2;
    if (extra >= bytesLeft) {
        Fail();
        return 0;
    }
    bytesLeft -= extra + 1;
    if (extra == 0) return value;
    if (extra == 1) {
        value = (value & 0x3F) << 8;
        return value | ReadByte();
    }
    value = (value & 0x3F) << 16;
    value |= uint32_t(ReadByte()) << 8;
    return value | ReadByte();
}

uint32_t PostingCursor::CountPositionsByBlock() {
    uint32_t count = 0;
    uint32_t owed = 0;  // bytes of the last number that lie in the next block
    while (bytesLeft > 0) {
        if (offset >= m_nReadable) {
            if (offset < kBlockSize || !FollowLink()) {
                Fail();
                return count;
            }
            offset = 0;
        }
        const uint32_t n = std::min(bytesLeft, m_nReadable - offset);
        const uint8_t* p = m_pBlock + offset;
        uint32_t i = std::min(owed, n);
        owed -= i;
        while (i < n) {
            if (n - i >= 8) {  // eight one-byte numbers at once
                uint64_t eight;
                std::memcpy(&eight, p + i, 8);
                if ((eight & 0x8080808080808080u) == 0) {
                    count += 8;
                    i += 8;
                    continue;
                }
            }
            ++count;
            i += NumberSize(p[i]);
        }
        if (i > n) owed = i - n;
        offset += n;
        bytesLeft -= n;
    }
    if (owed > 0) Fail();  // the last number runs past its record
    return count;
}

bool PostingCursor::CountRecords(uint32_t* entries, uint32_t* counts, size_t& n, size_t room) {
    while (n < room) {
        // A record whose positions and next header lie inside the block, with
        // room for whole eight-byte loads, is counted eight bytes at a time.
        const int fast =
            offset + bytesLeft + 8 <= m_nReadable ? CountNumbers(m_pBlock + offset, bytesLeft) : -1;
        uint32_t hits;
        if (fast >= 0) {
            hits = uint32_t(fast);
            offset += bytesLeft;
            bytesLeft = 0;
        } else {
            hits = CountPositions();
            if (m_bFailed) return false;
        }
        entries[n] = entryNo;
        counts[n] = hits;
        ++n;
        if (entryNo == lastEntry) return false;
        ReadEntryHeader();
        if (m_bFailed) return false;
    }
    return true;
}

void PostingCursor::ReadRecordsInBlock(uint32_t* entries, const uint8_t** bytes, uint32_t* lengths, size_t& n,
                                       size_t room, bool& more) {
    // The cursor's state is kept in locals, which the writes cannot touch.
    const uint8_t* const block = m_pBlock;
    const uint32_t readable = m_nReadable;
    const uint32_t last = lastEntry;
    uint32_t at = offset;
    uint32_t length = bytesLeft;
    uint32_t entry = entryNo;
    uint32_t records = recordNo;
    auto keep = [&] {
        offset = at;
        bytesLeft = length;
        entryNo = entry;
        recordNo = records;
    };
    while (n < room) {
        if (at + length > readable) break;  // the positions run on into the next block
        entries[n] = entry;
        bytes[n] = block + at;
        lengths[n] = length;
        ++n;
        if (entry == last) {
            more = false;
            break;
        }
        const uint32_t next = at + length;
        if (next + kHeaderRoom > readable) {  // the next header may cross the block end
            keep();
            if (!NextRecord()) more = false;
            return;
        }
        // ReadHeaderAt and AcceptHeader on the locals; a record was read before.
        const uint8_t* p = block + next;
        const uint32_t size = NumberSize(p[0]);
        const uint32_t delta = Decode(p, size);
        const uint32_t nextLength = p[size] | uint32_t(p[size + 1]) << 8;
        if (!IsSoundHeader(delta, nextLength, entry, last, true)) {
            keep();
            Fail();
            more = false;
            return;
        }
        entry += delta;
        at = next + size + 2;
        length = nextLength;
        if (IsSkipPoint(++records) && m_pSkips != nullptr) {
            keep();
            NoteSkipPoint();
        }
    }
    keep();
}

void PostingCursor::NoteSkipPoint() {
    // Only the walk that reaches a new point first writes it; the points stay in record order.
    if (recordNo / SkipPoints::kSpacing == m_pSkips->entry.size() + 1 && bytesLeft <= UINT16_MAX) {
        m_pSkips->entry.push_back(entryNo);
        m_pSkips->state.push_back({block, m_nHopsLeft, uint16_t(offset), uint16_t(bytesLeft)});
    }
    FindNextPoint();
}

void PostingCursor::FindNextPoint() {
    const size_t next = recordNo / SkipPoints::kSpacing;
    m_nNextPointEntry =
        m_pSkips != nullptr && next < m_pSkips->entry.size() ? m_pSkips->entry[next] : UINT64_MAX;
}

void PostingCursor::JumpTowards(uint64_t target) {
    // The last point before target, if it lies after the current record: every
    // record up to it was read whole by an earlier walk without failing and
    // rises below target, so a walk from here would pass through it.
    const std::vector<uint32_t>& entries = m_pSkips->entry;
    size_t next = recordNo / SkipPoints::kSpacing;  // the first point after the current record
    if (next >= entries.size() || entries[next] >= target) return;
    size_t point =
        size_t(std::lower_bound(entries.begin() + next, entries.end(), target) - entries.begin()) - 1;
    const SkipPoints::State& at = m_pSkips->state[point];
    if (!EnterBlock(at.block)) return;  // it was entered before: cannot happen
    offset = at.offset;
    bytesLeft = at.length;
    m_nHopsLeft = at.hopsLeft;
    entryNo = entries[point];
    recordNo = uint32_t(point + 1) * SkipPoints::kSpacing;
    m_bStarted = true;
    FindNextPoint();
}

void PostingCursor::SkipEntryAcrossBlock() {
    uint32_t target = offset + bytesLeft;
    bytesLeft = 0;
    while (target > kBlockSize) {
        if (!FollowLink()) {
            Fail();
            return;
        }
        target -= kBlockSize;
    }
    offset = target;
}
