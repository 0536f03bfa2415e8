#include "search/postingcursor.h"

#include <algorithm>
#include <cstring>

#include "search/index.h"

void PostingCursor::Start(const PostingData& source, uint32_t firstBlock, uint32_t lastEntry_) {
    m_pSource = &source;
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
    m_nHopsLeft = source.chainLimits != nullptr
                      ? source.chainLimits[firstBlock] - 1
                      : static_cast<uint32_t>(std::min<uint64_t>(blocksInFile - 1, UINT32_MAX));
}

std::vector<uint32_t> ChainLimits(const uint32_t* links, uint32_t nLinks, uint64_t nBlocks) {
    // Every block links to at most one other, so a walk from any block ends
    // outside the file or runs into a cycle. Block numbers are 32-bit.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(nBlocks, UINT32_MAX));
    std::vector<uint32_t> limit(n, 0);   // 0: not known yet
    std::vector<uint32_t> walkOf(n, 0);  // the walk (start + 1) that put the block on its path
    std::vector<uint32_t> pathIndex(n, 0);
    std::vector<uint32_t> path;
    for (uint32_t start = 0; start < n; ++start) {
        if (limit[start] != 0) continue;
        path.clear();
        uint32_t known = 0;
        for (uint32_t b = start;;) {
            if (limit[b] != 0) {
                known = limit[b];
                break;
            }
            if (walkOf[b] == start + 1) {  // a cycle: its blocks reach exactly the cycle
                uint32_t length = uint32_t(path.size()) - pathIndex[b];
                for (size_t i = pathIndex[b]; i < path.size(); ++i) limit[path[i]] = length;
                path.resize(pathIndex[b]);
                known = length;
                break;
            }
            walkOf[b] = start + 1;
            pathIndex[b] = uint32_t(path.size());
            path.push_back(b);
            if (b >= nLinks || links[b] >= n) break;  // the chain cannot go on from b
            b = links[b];
        }
        for (size_t i = path.size(); i-- > 0;) limit[path[i]] = ++known;
    }
    return limit;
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
