// Reading one slot's posting list from the mapped data file.
#pragma once

#include <cstdint>
#include <vector>

// Which blocks the chain being read has entered: a link back into one of them
// would read its postings a second time. One stamp per block of the data file,
// so a new chain costs nothing and entering a block one store.
class BlockVisits {
public:
    explicit BlockVisits(uint64_t nBlocks = 0) : m_stamps(nBlocks, 0) {}
    uint32_t NewChain();
    // False when the chain has entered the block before.
    bool Enter(uint32_t block, uint32_t chain) {
        if (block >= m_stamps.size()) return true;
        if (m_stamps[block] == chain) return false;
        m_stamps[block] = chain;
        return true;
    }

private:
    std::vector<uint32_t> m_stamps;
    uint32_t m_nChain = 0;
};

// The posting data of an open index: the mapped data file and the block link table.
struct PostingData {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    const uint32_t* links = nullptr;
    uint32_t nLinks = 0;
    BlockVisits* visits = nullptr;  // none: only the length of a chain is bounded
};

// A posting list is a byte stream over a chain of 4096-byte blocks. Every
// record is: entry delta (number), position-list length (uint16, low byte
// first), positions (numbers: first position, then distances).
//
// The files are not trusted: a block outside the data file, a link past the
// link table, a link back into the same chain, a chain longer than the file
// has blocks, entries that do not
// rise up to the slot's last entry or a number running past its record mark
// the cursor failed, and a failed cursor counts as the end of its list.
class PostingCursor {
public:
    // Stands before the first record of a list that starts at firstBlock.
    void Start(const PostingData& source, uint32_t firstBlock, uint32_t lastEntry);

    uint8_t ReadByte() {
        if (offset >= m_nReadable) return ReadByteAcrossBlock();
        return m_pBlock[offset++];
    }
    // One to three bytes, most significant first (0xxxxxxx, 10xxxxxx +1, 11xxxxxx +2).
    uint32_t ReadNumber();
    void ReadEntryHeader();
    // The next position delta of the current record.
    uint32_t ReadPosition() {
        if (offset < m_nReadable) {
            const uint8_t* p = m_pBlock + offset;
            uint32_t size = p[0] < 0x80 ? 1 : p[0] < 0xC0 ? 2 : 3;
            if (offset + size <= m_nReadable && size <= bytesLeft) {  // inside block and record
                offset += size;
                bytesLeft -= size;
                if (size == 1) return p[0];
                if (size == 2) return uint32_t(p[0] & 0x3F) << 8 | p[1];
                return uint32_t(p[0] & 0x3F) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        }
        return ReadPositionAcrossBlock();
    }
    // Jumps over the unread positions of the current record.
    void SkipEntry();

    bool Failed() const { return m_bFailed; }

    uint32_t block = 0;
    uint32_t offset = 0;  // 0 to 4096 inside the block
    uint32_t entryNo = 0;
    uint32_t bytesLeft = 0;  // unread position bytes of the current record
    uint32_t lastEntry = 0;

private:
    uint8_t ReadByteAcrossBlock();
    uint32_t ReadPositionAcrossBlock();
    bool EnterBlock(uint32_t b);
    bool FollowLink();
    void Fail();

    const PostingData* m_pSource = nullptr;
    const uint8_t* m_pBlock = nullptr;
    uint32_t m_nReadable = 0;  // bytes of the current block that lie inside the data file
    uint32_t m_nHopsLeft = 0;  // a chain visits every block at most once
    uint32_t m_nChain = 0;     // stamp of this chain in the block visits
    bool m_bStarted = false;   // a record header was read
    bool m_bFailed = false;
};
