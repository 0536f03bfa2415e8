// The posting byte format read by hand-written vectors, and the character slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/index.h"
#include "search/postingcursor.h"
#include "searchfixture.h"

namespace {

// Blocks of 4096 bytes (filled with 0xEE) and a link table over them.
struct Blocks {
    // The filler is not zero, so a stray read differs from the 0 that a failed ReadByte returns.
    std::string data;
    // links[i] is the block that follows block i. The table may be shorter than the file, and a
    // block without an entry ends its chain.
    std::vector<uint32_t> links;
    PostingData source;

    Blocks(size_t nBlocks, std::vector<uint32_t> linkTable)
        : data(nBlocks * 4096, char(0xEE)), links(linkTable) {}
    // Writes at the physical place and does not follow links. Bytes running past a block's end
    // would land in the next block of the file, or lengthen the data, so callers split records at
    // the block end themselves.
    void Put(uint32_t block, uint32_t offset, std::string_view bytes) {
        data.replace(size_t(block) * 4096 + offset, bytes.size(), bytes);
    }
    // chainBlocks 0: the cursor may enter as many blocks as the file has.
    PostingCursor Start(uint32_t firstBlock, uint32_t lastEntry, SkipPoints* skips = nullptr,
                        uint32_t chainBlocks = 0) {
        // The source points into data and links, so this object must outlive the cursor, and both
        // must have their final size before Start is called.
        source.data = reinterpret_cast<const uint8_t*>(data.data());
        source.size = data.size();
        source.links = links.data();
        source.nLinks = uint32_t(links.size());
        PostingCursor cursor;
        cursor.Start(source, firstBlock, lastEntry, skips, chainBlocks);
        return cursor;
    }
};

// The top bits of the first byte give the length: 0 for one byte, 10 for two, 11 for three. The
// remaining bits form the value, high byte first, so BF FF is 0x3FFF = 16383 and C0 40 00 is
// 0x4000 = 16384. The table holds the smallest and largest value of each length.
TEST(PostingCursor, DecodesNumbersOfOneToThreeBytes) {
    struct Case {
        std::string bytes;
        uint32_t value;
    } cases[] = {
        {Bytes({0x00}), 0},
        {Bytes({0x7F}), 127},
        {Bytes({0x80, 0x80}), 128},
        {Bytes({0xBF, 0xFF}), 16383},
        {Bytes({0xC0, 0x40, 0x00}), 16384},
        {Bytes({0xFF, 0xFF, 0xFF}), 4194303},
    };
    for (const Case& c : cases) {
        Blocks blocks(1, {});
        // The byte after the number shows that the cursor stopped right behind it.
        blocks.Put(0, 0, c.bytes + Bytes({0x2A}));
        PostingCursor cursor = blocks.Start(0, 0);
        EXPECT_EQ(cursor.ReadNumber(), c.value) << c.bytes.size() << " bytes";
        EXPECT_EQ(cursor.offset, c.bytes.size());
        EXPECT_EQ(cursor.ReadByte(), 0x2A);
        EXPECT_FALSE(cursor.Failed());
    }
}

TEST(PostingCursor, ReadsTheExampleList) {
    // Entry 3 at positions 5 and 9, entry 130 at position 200.
    Blocks blocks(1, {});
    // Delta 3, length 2 with the low byte first, then 05 and 04 for positions 5 and 5 + 4. Delta
    // 7F is 127 and makes entry 3 + 127 = 130; its positions start afresh, so 80 C8 is 200 itself.
    blocks.Put(0, 0, Bytes({0x03, 0x02, 0x00, 0x05, 0x04, 0x7F, 0x02, 0x00, 0x80, 0xC8}));
    PostingCursor cursor = blocks.Start(0, 130);
    cursor.ReadEntryHeader();
    EXPECT_EQ(cursor.entryNo, 3u);
    EXPECT_EQ(cursor.bytesLeft, 2u);
    EXPECT_EQ(cursor.ReadPosition(), 5u);
    // ReadPosition returns the stored difference, 4, not the position 9; adding up is left to the
    // caller.
    EXPECT_EQ(cursor.ReadPosition(), 4u);
    EXPECT_EQ(cursor.bytesLeft, 0u);
    cursor.ReadEntryHeader();
    EXPECT_EQ(cursor.entryNo, 130u);
    // Reaching lastEntry is how a reader knows the list is over; no end mark follows the record.
    EXPECT_EQ(cursor.entryNo, cursor.lastEntry);
    EXPECT_EQ(cursor.bytesLeft, 2u);
    EXPECT_EQ(cursor.ReadPosition(), 200u);
    EXPECT_EQ(cursor.bytesLeft, 0u);
    EXPECT_FALSE(cursor.Failed());
}

TEST(PostingCursor, SkipEntryJumpsOverPositionsAndFollowsLinks) {
    struct Case {
        uint32_t offset, bytesLeft;
        uint32_t block, newOffset;
    } cases[] = {
        {4000, 96, 0, 4096},  // exactly the block end stays in the block
        {4000, 97, 2, 1},     // one byte into the next block of the chain
        {4000, 4193, 1, 1},   // 8193: two links
        {10, 20, 0, 30},
    };
    for (const Case& c : cases) {
        Blocks blocks(3, {2, 0, 1});  // chain 0 -> 2 -> 1
        PostingCursor cursor = blocks.Start(0, 0);
        // Offset and length are set by hand, so no header has to be stored. An offset of 4096 is a
        // valid resting place: the link is followed only when a further byte is needed, so a
        // record ending there needs no next block.
        cursor.offset = c.offset;
        cursor.bytesLeft = c.bytesLeft;
        cursor.SkipEntry();
        EXPECT_EQ(cursor.block, c.block) << c.offset + c.bytesLeft;
        EXPECT_EQ(cursor.offset, c.newOffset) << c.offset + c.bytesLeft;
        EXPECT_FALSE(cursor.Failed());
    }
}

// CountPositions counts without decoding; it must end exactly where reading the
// positions one by one ends, whatever the record's length and place.
TEST(PostingCursor, CountPositionsAgreesWithReadingEachPosition) {
    // The values are 5, 0x102 = 258 and 0x10007 = 65543.
    const std::string one = Bytes({0x05}), two = Bytes({0x81, 0x02}), three = Bytes({0xC1, 0x00, 0x07});
    struct Case {
        const char* what;
        std::string record;
        uint32_t offset;  // where the record starts in block 0; chain 0 -> 2
    } cases[] = {
        {"short, inside the block", one + two + three, 100},
        {"short, ending at the block end", one + two + three, 4096 - 6},
        {"short, straddling the block end", one + three + two, 4096 - 2},
        {"long, one-byte numbers", std::string(40, '\x01'), 200},
        {"long, mixed, inside the block", one + two + three + one + one + two + three + three + one + two, 300},
        {"long, mixed, straddling", three + one + two + one + one + one + one + one + one + three + two, 4090},
        {"long, one-byte numbers ending at the block end", std::string(24, '\x02'), 4096 - 24},
    };
    for (const Case& c : cases) {
        // Splits the record where block 0 ends and puts the rest at the start of block 2, the next
        // of the chain. Six bytes at offset 4094 leave two in block 0 and four in block 2, which
        // cuts the three-byte number after its first byte.
        auto place = [&](Blocks& blocks) {
            const size_t inFirst = std::min<size_t>(c.record.size(), 4096 - c.offset);
            blocks.Put(0, c.offset, c.record.substr(0, inFirst));
            if (inFirst < c.record.size()) blocks.Put(2, 0, c.record.substr(inFirst));
        };
        Blocks counted(3, {2, 0, 0}), read(3, {2, 0, 0});
        place(counted);
        place(read);
        PostingCursor a = counted.Start(0, 0), b = read.Start(0, 0);
        a.offset = b.offset = c.offset;
        a.bytesLeft = b.bytesLeft = uint32_t(c.record.size());
        uint32_t positions = 0;
        // Reading one by one is the yardstick: it gives the count and the place where
        // CountPositions must end.
        while (b.bytesLeft > 0) {
            b.ReadPosition();
            ++positions;
        }
        EXPECT_EQ(a.CountPositions(), positions) << c.what;
        EXPECT_EQ(a.block, b.block) << c.what;
        EXPECT_EQ(a.offset, b.offset) << c.what;
        EXPECT_EQ(a.bytesLeft, 0u) << c.what;
        EXPECT_FALSE(a.Failed()) << c.what;
    }
}

// A random list over a chain 0 -> 3 -> 1 -> 2 of a four-block file: deltas and
// positions of one to three bytes, records of 1 to 40 position bytes, cut at
// any place by the block ends; with denseEntries most entries follow closely.
// Returns the last entry.
uint32_t PutRandomList(Blocks& blocks, std::mt19937& engine, bool denseEntries = false) {
    // Uniform over 0 to n - 1, so n must be at least 1.
    auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine); };
    // The inverse of ReadNumber: 300 = 0x12C becomes 81 2C. Values must stay below 0x400000, as
    // the first byte has only six bits left for a three-byte number; the largest one made here is
    // below 0x44000.
    auto number = [&](std::string& out, uint32_t value) {
        if (value < 0x80) {
            out += char(value);
        } else if (value < 0x4000) {
            out += char(0x80 | value >> 8);
            out += char(value & 0xFF);
        } else {
            out += char(0xC0 | value >> 16);
            out += char(value >> 8 & 0xFF);
            out += char(value & 0xFF);
        }
    };
    // Seven in ten values take one byte, two take two bytes and one takes three.
    auto value = [&] {
        uint32_t kind = below(10);
        return kind < 7 ? below(0x80) : kind < 9 ? 0x80 + below(0x4000 - 0x80) : 0x4000 + below(0x40000);
    };
    std::string list;
    uint32_t entry = 0;
    // Stops once the list reaches well into the fourth block. A record takes at most 3 + 2 + 12 *
    // 3 = 41 bytes, so the list ends below 13330 bytes and fits the 16384 of the four blocks.
    while (list.size() < 3 * 4096 + 1000) {
        // At least 1, because entries must rise. The large gap comes up once in 4 records, or once
        // in 50 with denseEntries; otherwise the step is 1 to 3.
        uint32_t delta = 1 + (below(denseEntries ? 50 : 4) == 0 ? value() : below(3));
        entry += delta;
        std::string positions;
        uint32_t count = 1 + (below(3) == 0 ? below(12) : below(3));
        for (uint32_t i = 0; i < count; ++i) number(positions, value());
        number(list, delta);
        list += char(positions.size() & 0xFF);
        list += char(positions.size() >> 8);
        list += positions;
    }
    // Must match the links {3, 2, 0, 1} that the callers give: 0 leads to 3, 3 to 1, 1 to 2. The
    // last link leads back to 0, so a list that does not end in time runs into the cursor's limit.
    const uint32_t chain[] = {0, 3, 1, 2};
    for (size_t i = 0; i < 4; ++i) blocks.Put(chain[i], 0, std::string_view(list).substr(i * 4096, 4096));
    return entry;
}

// CountRecords must end where counting and reading headers one record at a
// time ends, with the same records, on sound and damaged lists, whatever room
// it is given at a time.
TEST(PostingCursor, CountRecordsAgreesWithCountingEachRecord) {
    std::mt19937 engine(4242);
    for (int round = 0; round < 300; ++round) {
        Blocks blocks(4, {3, 2, 0, 1});
        uint32_t lastEntry = PutRandomList(blocks, engine);
        // Two rounds in three get one to four changed bytes, which may hit deltas, lengths,
        // positions or the unused tail.
        if (round % 3 != 0) {  // damage: random bytes changed
            for (int flips = 1 + round % 4; flips > 0; --flips) {
                size_t at = engine() % blocks.data.size();
                blocks.data[at] = char(engine());
            }
        }
        if (round % 5 == 0) lastEntry = lastEntry / 2;  // the list runs past its last entry

        PostingCursor one = blocks.Start(0, lastEntry);
        one.ReadEntryHeader();
        std::vector<uint32_t> expectedEntries, expectedCounts;
        while (!one.Failed()) {
            uint32_t hits = one.CountPositions();
            // A record that fails while being counted is not expected in the output.
            if (one.Failed()) break;
            expectedEntries.push_back(one.entryNo);
            expectedCounts.push_back(hits);
            if (one.entryNo == one.lastEntry) break;
            one.ReadEntryHeader();
        }

        PostingCursor many = blocks.Start(0, lastEntry);
        many.ReadEntryHeader();
        // The 64 spare places let surplus records show up as a mismatch instead of being written
        // outside the vectors.
        std::vector<uint32_t> entries(expectedEntries.size() + 64), counts(entries.size());
        size_t n = 0;
        size_t room = 0;
        while (!many.Failed()) {
            // The room is a total, not an increment: with n = 10 it is 11 to 50. CountRecords
            // returns true only when it has filled the arrays up to room, and then goes on from
            // there in the next call; false means the list has ended or failed.
            room = std::min(entries.size(), n + 1 + engine() % 40);
            if (!many.CountRecords(entries.data(), counts.data(), n, room)) break;
            ASSERT_EQ(n, room);
        }
        entries.resize(n);
        counts.resize(n);
        EXPECT_EQ(entries, expectedEntries) << "round " << round;
        EXPECT_EQ(counts, expectedCounts) << "round " << round;
        // Ending at the last entry is not a failure, so the two cursors must agree on the reason
        // for stopping as well as on the place.
        EXPECT_EQ(many.Failed(), one.Failed()) << "round " << round;
        EXPECT_EQ(many.block, one.block) << "round " << round;
        EXPECT_EQ(many.offset, one.offset) << "round " << round;
        EXPECT_EQ(many.bytesLeft, one.bytesLeft) << "round " << round;
    }
}

// SkipTo with skip points stands where SkipTo without them stands, for any
// sequence of rising targets, once earlier walks have noted the points.
TEST(PostingCursor, SkipPointsLeaveTheCursorWhereReadingEveryRecordWould) {
    std::mt19937 engine(77);
    for (int round = 0; round < 200; ++round) {
        Blocks blocks(4, {3, 2, 0, 1});
        uint32_t lastEntry = PutRandomList(blocks, engine, true);
        if (round % 2 == 1) blocks.data[engine() % blocks.data.size()] = char(engine());
        // Shared by the three walks over one list, so that later walks can jump by what earlier
        // ones noted.
        SkipPoints points;
        for (int walk = 0; walk < 3; ++walk) {
            PostingCursor plain = blocks.Start(0, lastEntry);
            PostingCursor jumping = blocks.Start(0, lastEntry, &points);
            plain.ReadEntryHeader();
            jumping.ReadEntryHeader();
            uint64_t target = 0;
            for (;;) {
                // Always past the current entry, so targets rise. The first walk goes in steps of
                // up to 4 and passes closely over the list; the later ones step up to 400, far
                // enough for jumps.
                target = std::max<uint64_t>(target, plain.entryNo) + 1 + engine() % (walk == 0 ? 4 : 400);
                // Both cursors read one position, so SkipTo also has to start from the middle of a
                // record.
                if (engine() % 4 == 0 && plain.bytesLeft > 0) {  // a partly read record
                    plain.ReadPosition();
                    jumping.ReadPosition();
                }
                // Both calls are made before comparing, so the two cursors stay in step.
                const bool a = plain.SkipTo(target), b = jumping.SkipTo(target);
                ASSERT_EQ(a, b) << "round " << round << " walk " << walk << " target " << target;
                ASSERT_EQ(jumping.entryNo, plain.entryNo);
                ASSERT_EQ(jumping.block, plain.block);
                ASSERT_EQ(jumping.offset, plain.offset);
                ASSERT_EQ(jumping.bytesLeft, plain.bytesLeft);
                ASSERT_EQ(jumping.recordNo, plain.recordNo);
                ASSERT_EQ(jumping.Failed(), plain.Failed());
                if (!a) break;
            }
        }
        if (round % 2 == 0) {  // sound lists are walked to their end and noted whole
            EXPECT_GT(points.entry.size(), 20u) << "round " << round;
        }
    }
}

// The two bytes that the last number lacks are there in the block, but behind the record's end.
// Only the length gives the error away, and all paths must check it.
TEST(PostingCursor, CountPositionsFailsOnANumberRunningPastItsRecord) {
    for (uint32_t length : {1u, 17u, 30u}) {  // the short path and the eight-byte path
        Blocks blocks(1, {});
        blocks.Put(0, 0, std::string(length - 1, '\x01') + Bytes({0xC1, 0x00, 0x07}));
        PostingCursor cursor = blocks.Start(0, 0);
        cursor.bytesLeft = length;  // the three-byte number's first byte is the record's last
        cursor.CountPositions();
        EXPECT_TRUE(cursor.Failed()) << length;
    }
}

TEST(PostingCursor, ReadByteAtTheBlockEndFollowsTheLink) {
    Blocks blocks(3, {2, 0, 1});
    blocks.Put(2, 0, Bytes({0x61}));
    PostingCursor cursor = blocks.Start(0, 0);
    cursor.offset = 4000;
    cursor.bytesLeft = 96;
    // Leaves the cursor at offset 4096 of block 0; the read that follows takes the link to block 2
    // and returns its first byte.
    cursor.SkipEntry();
    EXPECT_EQ(cursor.ReadByte(), 0x61);
    EXPECT_EQ(cursor.block, 2u);
    EXPECT_EQ(cursor.offset, 1u);
}

TEST(PostingCursor, RecordsStraddlingTheBlockEnd) {
    // Entry delta 16384 (C0 40 00), length 2 (02 00), position 258 (81 02), cut
    // after every byte; the chain goes 0 -> 2 so that block 1 must not be read.
    const std::string record = Bytes({0xC0, 0x40, 0x00, 0x02, 0x00, 0x81, 0x02});
    // A split of 1 to 6 bytes stays in block 0. With 3 the cut falls between delta and length,
    // with 4 between the two length bytes.
    for (uint32_t split = 1; split < record.size(); ++split) {
        Blocks blocks(3, {2, 0, 0});
        blocks.Put(0, 4096 - split, record.substr(0, split));
        blocks.Put(2, 0, record.substr(split));
        PostingCursor cursor = blocks.Start(0, 16384);
        cursor.offset = 4096 - split;
        cursor.ReadEntryHeader();
        EXPECT_EQ(cursor.entryNo, 16384u) << split;
        EXPECT_EQ(cursor.bytesLeft, 2u) << split;
        EXPECT_EQ(cursor.ReadPosition(), 258u) << split;
        EXPECT_EQ(cursor.bytesLeft, 0u) << split;
        EXPECT_EQ(cursor.block, 2u) << split;
        EXPECT_FALSE(cursor.Failed()) << split;
    }
}

TEST(PostingCursor, InconsistentListsEndWithoutReadingOutside) {
    struct Case {
        const char* what;
        size_t nBlocks;
        std::vector<uint32_t> links;
        uint32_t firstBlock;
        uint32_t lastEntry;
        std::string bytes;  // at offset 0 of the first block
        size_t dataSize;    // 0: whole blocks
    } cases[] = {
        {"first block outside the data file", 1, {}, 5, 0, "", 0},
        {"entry past the last entry", 1, {}, 0, 2, Bytes({0x03, 0x01, 0x00, 0x00}), 0},
        {"no positions", 1, {}, 0, 9, Bytes({0x03, 0x00, 0x00}), 0},
        {"data file ends inside the record", 1, {}, 0, 9, Bytes({0x03, 0x05}), 2},
    };
    for (const Case& c : cases) {
        Blocks blocks(c.nBlocks, c.links);
        // The first case names block 5 of a one-block file, where Put would be out of range.
        if (!c.bytes.empty()) blocks.Put(c.firstBlock, 0, c.bytes);
        // Cut after Put and before Start, which takes the size over. Two bytes leave the delta and
        // only the low half of the length.
        if (c.dataSize) blocks.data.resize(c.dataSize);
        PostingCursor cursor = blocks.Start(c.firstBlock, c.lastEntry);
        cursor.ReadEntryHeader();
        EXPECT_TRUE(cursor.Failed()) << c.what;
        // A failed cursor keeps answering 0, so a caller may finish its step before it looks at
        // Failed.
        EXPECT_EQ(cursor.ReadByte(), 0) << c.what;
    }
}

TEST(PostingCursor, SecondRecordMustRise) {
    Blocks blocks(1, {});
    // Entry 3 with one position, then a record with delta 0, which would repeat entry 3.
    blocks.Put(0, 0, Bytes({0x03, 0x01, 0x00, 0x07, 0x00, 0x01, 0x00, 0x07}));
    PostingCursor cursor = blocks.Start(0, 9);
    cursor.ReadEntryHeader();
    cursor.SkipEntry();
    cursor.ReadEntryHeader();
    EXPECT_TRUE(cursor.Failed());
}

TEST(PostingCursor, PositionRunningPastItsRecordFails) {
    Blocks blocks(1, {});
    // The length says one byte, but 81 starts a two-byte number.
    blocks.Put(0, 0, Bytes({0x00, 0x01, 0x00, 0x81, 0x02}));
    PostingCursor cursor = blocks.Start(0, 0);
    cursor.ReadEntryHeader();
    cursor.ReadPosition();
    EXPECT_TRUE(cursor.Failed());
}

TEST(PostingCursor, BadLinksEndTheChain) {
    struct Case {
        const char* what;
        size_t nBlocks;
        std::vector<uint32_t> links;
    } cases[] = {
        {"link outside the data file", 2, {7, 0}},
        {"block without a link", 2, {}},
        {"cycle", 2, {1, 0}},
        {"self link", 1, {0}},
    };
    for (const Case& c : cases) {
        Blocks blocks(c.nBlocks, c.links);
        PostingCursor cursor = blocks.Start(0, 0);
        size_t reads = 0;
        // The upper limit makes an endless chain fail the test instead of hanging it.
        while (!cursor.Failed() && reads < 100000) {
            cursor.ReadByte();
            ++reads;
        }
        EXPECT_TRUE(cursor.Failed()) << c.what;
        // Each block may be read once at most, plus the one read that finds the end: 2 * 4096 + 1
        // = 8193 for the two-block cycle.
        EXPECT_LE(reads, c.nBlocks * 4096 + 1) << c.what;
    }
}

TEST(PostingCursor, LinkBackIntoTheChainEndsIt) {
    // Chain 0 -> 1 -> 0 in a file of three blocks: the hop budget alone would
    // let block 0 be read a second time.
    Blocks blocks(3, {1, 0, 2});
    auto chainOf = [&](uint32_t first) { return ChainLength(blocks.links.data(), 3, 3, first); };
    // ChainLength gives 2 here, for blocks 0 and 1, so the cursor may deliver 8192 bytes and the
    // next read fails.
    PostingCursor cursor = blocks.Start(0, 0, nullptr, chainOf(0));
    for (int i = 0; i < 2 * 4096; ++i) cursor.ReadByte();
    EXPECT_FALSE(cursor.Failed());
    cursor.ReadByte();
    EXPECT_TRUE(cursor.Failed());

    // A second chain over the same blocks starts afresh.
    PostingCursor again = blocks.Start(1, 0, nullptr, chainOf(1));
    for (int i = 0; i < 2 * 4096; ++i) again.ReadByte();
    EXPECT_FALSE(again.Failed());
    again.ReadByte();
    EXPECT_TRUE(again.Failed());
}

// The starting block counts too, and each block counts once. In the first case block 0 reaches 0,
// 1 and 2, which makes 3, while block 3 links to 9, outside the five blocks, and counts only
// itself.
TEST(ChainLength, DistinctBlocksReachableFromEachBlock) {
    struct Case {
        std::vector<uint32_t> links;
        uint64_t nBlocks;
        std::vector<uint32_t> lengths;  // from each block
    } cases[] = {
        {{1, 2, 1, 9, 3}, 5, {3, 2, 2, 1, 2}},                    // 0 -> 1 <-> 2; 3 leads outside; 4 -> 3
        {{0}, 1, {1}},                                            // a self link
        {{1, 2, 3, 0}, 4, {4, 4, 4, 4}},                          // one cycle through every block
        {{1, 2}, 4, {3, 2, 1, 1}},                                // blocks without a link end their chain
        {{1, 2, 3, 4, 5, 6, 7, 3}, 8, {8, 7, 6, 5, 5, 5, 5, 5}},  // a long way into a cycle
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        for (uint32_t first = 0; first < c.nBlocks; ++first) {
            EXPECT_EQ(ChainLength(c.links.data(), uint32_t(c.links.size()), c.nBlocks, first),
                      c.lengths[first])
                << "from block " << first;
        }
        EXPECT_EQ(ChainLength(c.links.data(), uint32_t(c.links.size()), c.nBlocks, uint32_t(c.nBlocks)), 0u)
            << "a first block outside the file";
    }
}

TEST(ChainLength, AgreesWithAWalkThatRemembersEveryBlock) {
    std::mt19937 random(18);
    for (int round = 0; round < 200; ++round) {
        const uint32_t nBlocks = 1 + random() % 60;
        // Often shorter than the file, so that some blocks have no link.
        std::vector<uint32_t> links(random() % (nBlocks + 1));
        // With 60 blocks the links run from 0 to 75, and 60 to 75 lead outside.
        for (uint32_t& link : links) link = random() % (nBlocks + nBlocks / 4 + 1);  // some lead outside
        for (uint32_t first = 0; first < nBlocks; ++first) {
            std::vector<bool> seen(nBlocks);
            uint32_t distinct = 0;
            // The plain walk stops at a block seen before, or where the link is missing or leads
            // outside. The check comes before b moves on, so seen is never indexed outside the
            // file.
            for (uint32_t b = first; !seen[b];) {
                seen[b] = true;
                ++distinct;
                if (b >= links.size() || links[b] >= nBlocks) break;
                b = links[b];
            }
            ASSERT_EQ(ChainLength(links.data(), uint32_t(links.size()), nBlocks, first), distinct)
                << "round " << round << " from block " << first;
        }
    }
}

TEST(PostingCursor, PartialLastBlockIsReadUpToTheFileEnd) {
    Blocks blocks(2, {1});
    blocks.data.resize(4096 + 3);
    PostingCursor cursor = blocks.Start(0, 0);
    // Block 0 counts as used up, so the first read takes the link to block 1, which holds only
    // three bytes.
    cursor.offset = 4096;
    for (int i = 0; i < 3; ++i) cursor.ReadByte();
    EXPECT_FALSE(cursor.Failed());
    cursor.ReadByte();
    EXPECT_TRUE(cursor.Failed());
}

// A slot of -1 means the character has none. The ranges do not get slots in code order: U+3400
// starts at 0, while U+3042 follows U+2FA1F with 75776. U+E000 and U+FB00 share the offset 0x48B5,
// and U+F900 to U+FAFF between them has a range of its own, from 27904 to 28415. Each range is
// tested at its first and last character, with neighbours that must give -1.
TEST(CharToSlot, RangesAndTheirBoundaries) {
    struct Case {
        uint32_t cp;
        int32_t slot;
    } cases[] = {
        {0x0041, -1},     {0x3000, -1},     {0x3041, -1},
        {0x3042, 75776},  {0x30F6, 75956},  {0x30F7, -1},
        {0x33FF, -1},     {0x3400, 0},      {0x4E00, 0x1A00},
        {0x9FFF, 27647},  {0xA000, -1},     {0xDFFF, -1},
        {0xE000, 75957},  {0xF8FF, 82356},  {0xF900, 27904},
        {0xFAFF, 28415},  {0xFB00, 82869},  {0xFF0C, 0xFF0C + 0x48B5},
        {0xFFFF, 84148},  {0x10000, -1},    {0x1FFFF, -1},
        {0x20000, 32512}, {0x2A6DF, 75231}, {0x2A6E0, -1},
        {0x2F7FF, -1},    {0x2F800, 75232}, {0x2FA1F, 75775},
        {0x2FA20, -1},    {0x110000, -1},   {0xFFFFFFFF, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(CharToSlot(c.cp), c.slot) << std::hex << c.cp;
}

}  // namespace
