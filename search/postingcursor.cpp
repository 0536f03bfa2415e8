#include "search/postingcursor.h"

#include <algorithm>

#include "search/index.h"

void PostingCursor::Start(const PostingData& source, uint32_t firstBlock, uint32_t lastEntry_) {
    m_pSource = &source;
    offset = 0;
    entryNo = 0;
    bytesLeft = 0;
    lastEntry = lastEntry_;
    m_bStarted = false;
    m_bFailed = false;
    uint64_t blocksInFile = (source.size + kBlockSize - 1) / kBlockSize;
    m_nHopsLeft =
        blocksInFile > 0 ? static_cast<uint32_t>(std::min<uint64_t>(blocksInFile - 1, UINT32_MAX)) : 0;
    block = firstBlock;
    if (source.visits != nullptr) {
        m_nChain = source.visits->NewChain();
        source.visits->Enter(firstBlock, m_nChain);
    }
    if (!EnterBlock(firstBlock)) Fail();
}

uint32_t BlockVisits::NewChain() {
    if (++m_nChain == 0) {  // the stamps wrapped: forget every earlier chain
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_nChain = 1;
    }
    return m_nChain;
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
    uint32_t next = m_pSource->links[block];
    if (m_pSource->visits != nullptr && !m_pSource->visits->Enter(next, m_nChain)) return false;
    if (!EnterBlock(next)) return false;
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

uint32_t PostingCursor::ReadNumber() {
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

void PostingCursor::ReadEntryHeader() {
    uint32_t delta = ReadNumber();
    uint32_t length = ReadByte();
    length |= uint32_t(ReadByte()) << 8;
    if (m_bFailed) return;
    // Records rise strictly up to the slot's last entry and hold at least one position.
    if ((m_bStarted && delta == 0) || delta > lastEntry - entryNo || length == 0) {
        Fail();
        return;
    }
    m_bStarted = true;
    entryNo += delta;
    bytesLeft = length;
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

void PostingCursor::SkipEntry() {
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
