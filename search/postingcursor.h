// Reading one slot's posting list from the mapped data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kBlockSize = 4096;

// How many distinct blocks the chain that starts at block first can enter by
// following links (first included; 0 when first lies outside the file): one
// more link would enter a block of the same chain again. Takes time in
// proportion to the chain and no memory.
uint32_t ChainLength(const uint32_t* links, uint32_t nLinks, uint64_t nBlocks, uint32_t first);

// The posting data of an open index: the mapped data file and the block link table.
struct PostingData {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    const uint32_t* links = nullptr;
    uint32_t nLinks = 0;
};

// Where walks over one slot's list stood after the header of every
// kSkipSpacing-th record, so that later walks can jump ahead instead of
// reading every record. Filled as walks reach new records; a walk that jumps
// to a point stands exactly where reading record by record would have left it.
struct SkipPoints {
    static constexpr uint32_t kSpacing = 16;  // records; a power of two
    struct State {
        uint32_t block;
        uint32_t hopsLeft;
        uint16_t offset;  // just after the header
        uint16_t length;  // position bytes of the record
    };
    std::vector<uint32_t> entry;  // point i: record (i + 1) * kSpacing of the list
    std::vector<State> state;
    int8_t sound = -1;  // whether every record of the list reads without fault; -1: not known yet
};

// A posting list is a byte stream over a chain of 4096-byte blocks. Every
// record is: entry delta (number), position-list length (uint16, low byte
// first), positions (numbers: first position, then distances).
//
// The files are not trusted: a block outside the data file, a link past the
// link table, a link back into the same chain, entries that do not
// rise up to the slot's last entry or a number running past its record mark
// the cursor failed, and a failed cursor counts as the end of its list.
class PostingCursor {
public:
    // Stands before the first record of a list that starts at firstBlock.
    // With skips (owned by the caller, one per list), SkipTo jumps over
    // records the walks before it have read and notes where they stood.
    // chainBlocks: the ChainLength of firstBlock; 0: the chain may enter as
    // many blocks as the file has.
    void Start(const PostingData& source, uint32_t firstBlock, uint32_t lastEntry,
               SkipPoints* skips = nullptr, uint32_t chainBlocks = 0);

    uint8_t ReadByte() {
        if (offset >= m_nReadable) return ReadByteAcrossBlock();
        return m_pBlock[offset++];
    }
    // One to three bytes, most significant first (0xxxxxxx, 10xxxxxx +1, 11xxxxxx +2).
    uint32_t ReadNumber() {
        if (offset + 3 <= m_nReadable) {  // the longest number fits in the block
            const uint8_t* p = m_pBlock + offset;
            uint32_t size = NumberSize(p[0]);
            offset += size;
            return Decode(p, size);
        }
        return ReadNumberAcrossBlock();
    }
    void ReadEntryHeader() {
        if (offset < m_nReadable) {
            const uint8_t* p = m_pBlock + offset;
            uint32_t size = NumberSize(p[0]);
            if (offset + size + 2 <= m_nReadable) {  // number and length inside the block
                ReadHeaderAt(offset);
                return;
            }
        }
        ReadEntryHeaderAcrossBlock();
    }
    // The next position delta of the current record.
    uint32_t ReadPosition() {
        if (offset < m_nReadable) {
            const uint8_t* p = m_pBlock + offset;
            uint32_t size = NumberSize(p[0]);
            if (offset + size <= m_nReadable && size <= bytesLeft) {  // inside block and record
                offset += size;
                bytesLeft -= size;
                return Decode(p, size);
            }
        }
        return ReadPositionAcrossBlock();
    }
    // Reads the unread positions of the current record without decoding them;
    // returns how many there were.
    uint32_t CountPositions() {
        if (offset < m_nReadable && bytesLeft <= kShortRecord && bytesLeft <= m_nReadable - offset) {
            const uint8_t* p = m_pBlock + offset;  // a short record inside the block
            const uint8_t* end = p + bytesLeft;
            uint32_t count = 0;
            for (; p < end; ++count) p += NumberSize(*p);
            if (p > end) {  // the last number runs past its record
                Fail();
                return count;
            }
            offset += bytesLeft;
            bytesLeft = 0;
            return count;
        }
        return CountPositionsByBlock();
    }
    // Counts the positions of the current record and of each record after it,
    // reading the next header after each count, and writes every record's
    // entry and count to entries[n], counts[n]. Stops after the record of
    // lastEntry, when the cursor fails (a record that breaks off is not
    // written) or when n reaches room; true only in the last case.
    bool CountRecords(uint32_t* entries, uint32_t* counts, size_t& n, size_t room);
    // Reads ahead without reading positions: writes the entry of the current
    // record, where its position bytes start and how many there are, and does
    // the same for each record after it, as long as the positions lie inside
    // the current block and n is below room. more turns false when the list
    // ends after a written record or breaks off; while it is true the cursor
    // stands on the first record not written.
    void ReadRecordsInBlock(uint32_t* entries, const uint8_t** bytes, uint32_t* lengths, size_t& n,
                            size_t room, bool& more);
    // Moves on record by record until entryNo reaches target; false when the
    // list ends first (the cursor stays on its last record) or the cursor fails.
    bool SkipTo(uint64_t target) {
        if (m_nNextPointEntry < target && !m_bFailed) JumpTowards(target);
        while (entryNo < target) {
            if (!NextRecord()) return false;
        }
        return true;
    }
    // Moves to the next record, over the unread positions of this one; false
    // when the list ends here (the cursor stays) or the cursor fails.
    bool NextRecord() {
        if (entryNo == lastEntry) return false;
        const uint32_t next = offset + bytesLeft;
        if (next + kHeaderRoom <= m_nReadable) {  // inside the block the header is read directly
            ReadHeaderAt(next);
        } else {
            SkipEntry();
            ReadEntryHeader();
        }
        return !m_bFailed;
    }
    // Jumps over the unread positions of the current record.
    void SkipEntry() {
        uint32_t target = offset + bytesLeft;
        if (target > uint32_t(kBlockSize)) {
            SkipEntryAcrossBlock();
            return;
        }
        offset = target;  // an exact block end stays here: the next read follows the link
        bytesLeft = 0;
    }

    bool Failed() const { return m_bFailed; }
    // Makes the cursor read the position bytes of one record, which lie in a
    // block of the data file, as those of the record it stands on: a number
    // that runs past them fails the cursor. Only positions may be read then.
    void StartRecordAt(const uint8_t* positions, uint32_t length) {
        m_pBlock = positions;
        m_nReadable = length;
        offset = 0;
        bytesLeft = length;
    }
    // The unread position bytes of the current record when they all lie in
    // the current block; null when they run on into the next one.
    const uint8_t* UnreadInBlock() const {
        return offset + bytesLeft <= m_nReadable ? m_pBlock + offset : nullptr;
    }

    static uint32_t NumberSize(uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xC0 ? 2 : 3; }
    static uint32_t Decode(const uint8_t* p, uint32_t size) {
        if (size == 1) return p[0];
        if (size == 2) return uint32_t(p[0] & 0x3F) << 8 | p[1];
        return uint32_t(p[0] & 0x3F) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    uint32_t block = 0;
    uint32_t offset = 0;  // 0 to 4096 inside the block
    uint32_t entryNo = 0;
    uint32_t bytesLeft = 0;  // unread position bytes of the current record
    uint32_t lastEntry = 0;
    uint32_t recordNo = 0;  // records whose header was read

private:
    static constexpr uint32_t kShortRecord = 16;  // longer records are counted eight bytes at a time
    static constexpr uint32_t kHeaderRoom = 5;    // the longest record header
    // Reads the record header that starts at byte at of the block and lies inside it.
    void ReadHeaderAt(uint32_t at) {
        const uint8_t* p = m_pBlock + at;
        const uint32_t size = NumberSize(p[0]);
        offset = at + size + 2;
        AcceptHeader(Decode(p, size), p[size] | uint32_t(p[size + 1]) << 8);
    }
    void AcceptHeader(uint32_t delta, uint32_t length) {
        if (!IsSoundHeader(delta, length, entryNo, lastEntry, m_bStarted)) {
            Fail();
            return;
        }
        m_bStarted = true;
        entryNo += delta;
        bytesLeft = length;
        if (IsSkipPoint(++recordNo) && m_pSkips != nullptr) NoteSkipPoint();
    }
    // Records rise strictly up to the slot's last entry and hold at least one
    // position; only the first may stand on entry 0.
    static bool IsSoundHeader(uint32_t delta, uint32_t length, uint32_t entry, uint32_t last, bool started) {
        return !(started && delta == 0) && delta <= last - entry && length != 0;
    }
    // Whether a walk notes a skip point after reading the header of record number records.
    static bool IsSkipPoint(uint32_t records) { return (records & (SkipPoints::kSpacing - 1)) == 0; }
    void NoteSkipPoint();
    void JumpTowards(uint64_t target);
    void FindNextPoint();
    uint8_t ReadByteAcrossBlock();
    uint32_t ReadNumberAcrossBlock();
    void ReadEntryHeaderAcrossBlock();
    uint32_t ReadPositionAcrossBlock();
    uint32_t CountPositionsByBlock();
    void SkipEntryAcrossBlock();
    bool EnterBlock(uint32_t b);
    bool FollowLink();
    void Fail();

    const PostingData* m_pSource = nullptr;
    SkipPoints* m_pSkips = nullptr;
    // The entry of the first skip point after the current record; none known: max.
    uint64_t m_nNextPointEntry = UINT64_MAX;
    const uint8_t* m_pBlock = nullptr;
    uint32_t m_nReadable = 0;  // bytes of the current block that lie inside the data file
    uint32_t m_nHopsLeft = 0;  // links that may still be followed before a block comes again
    bool m_bStarted = false;   // a record header was read
    bool m_bFailed = false;
};
