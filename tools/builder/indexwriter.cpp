/*
 * Builds one inverted index on disk, a header file of chains and a data file of postings, from
 * pages handed over one by one. AddEntry appends each page's postings, as compact records, to
 * in-memory logs shared by groups of slots; Spill sorts what the logs hold into a run appended to
 * a temporary file, and Write produces the two index files from the logs alone or by merging the
 * runs. Entries must be added in ascending order, because records store differences from the
 * slot's previous entry. Per-slot totals and last entries live on across spills, and the header is
 * computed from them, so the data must follow exactly the same slot order and padding.
 */
#include "tools/builder/indexwriter.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "text/codeconverter.h"

namespace {

// Marks three things: a slot that has had no entry yet, an empty slot in the header's table of
// first blocks, and the end of a chain of blocks.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr size_t kSlotPrefix = 1;  // the low byte of the slot in front of each logged record

// Writes low byte first whatever the machine's own byte order. The vector is not grown: at + 4
// must lie within it.
void PutU32(std::vector<char>& out, size_t at, uint32_t v) {
    out[at] = char(v);
    out[at + 1] = char(v >> 8);
    out[at + 2] = char(v >> 16);
    out[at + 3] = char(v >> 24);
}

// Bytes of the entry record that starts at record.
size_t RecordLength(const char* record) {
    // The first byte alone tells how long the entry delta is, as PutNumber wrote it; the two bytes
    // after it give the size of the positions, low byte first. The record 07 03 00 03 80 C5 thus
    // measures 1 + 2 + 3 = 6 bytes.
    const uint8_t* from = reinterpret_cast<const uint8_t*>(record);
    size_t delta = from[0] < 0x80 ? 1 : from[0] < 0xC0 ? 2 : 3;
    return delta + 2 + (from[delta] | size_t(from[delta + 1]) << 8);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file written through a buffer of its own, large enough to keep writes few.
class CBufferedFile {
public:
    // The buffer has to be set before the first read or write on the stream, hence here. Put and
    // Close need an Open that succeeded.
    bool Open(const std::filesystem::path& path, const char* mode) {
        m_file.reset(std::fopen(path.c_str(), mode));
        if (m_file) std::setvbuf(m_file.get(), m_buffer.get(), _IOFBF, kBufferBytes);
        return bool(m_file);
    }
    // Zero bytes count as written, which lets a caller pass a padding of 0 without a test.
    bool Put(const char* data, size_t size) {
        return size == 0 || std::fwrite(data, 1, size, m_file.get()) == size;
    }
    // Closing flushes the buffer, so a full disk may show up only in this result. The pointer is
    // released first, which keeps the destructor from closing the file a second time.
    bool Close() { return std::fclose(m_file.release()) == 0; }

private:
    static constexpr size_t kBufferBytes = size_t(1) << 20;
    std::unique_ptr<char[]> m_buffer{new char[kBufferBytes]};
    File m_file;  // declared last: closed (and flushed) before the buffer goes
};

// One block is enough for any padding, since Padding stays below kBlockSize.
const std::string& Zeros() {
    static const std::string zeros(kBlockSize, '\0');
    return zeros;
}

// The outer remainder turns a full kBlockSize into 0 when the bytes already end on a block. One
// byte past a block gives kBlockSize - 1.
size_t Padding(uint64_t bytes) {
    return size_t((kBlockSize - bytes % kBlockSize) % kBlockSize);
}

// The character of a slot below the variant classes, 0 for none.
uint32_t SlotCharacter(uint32_t slot) {
    // Undoes CharToSlot by trying each range, whose characters are taken to have consecutive
    // slots. A slot 0x1A4B above that of U+3400 gives U+4E4B.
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

// Receives the postings of one slot after another, in slot order.
class CIndexWriter::CSlotSink {
public:
    virtual ~CSlotSink() = default;
    // The data belongs to a buffer that is filled again for later slots, so it must be used up
    // before returning. Returning false stops the sort.
    virtual bool Put(uint32_t slot, const char* data, uint64_t size) = 0;
};

// Stores a number in one to three bytes, the top bits of the first byte telling how many: 300
// (0x12C) becomes 81 2C and 70000 (0x11170) becomes C1 11 70. Three bytes carry 22 bits, so the
// value must not exceed 0x3FFFFF; callers check that beforehand.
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

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Memory for chunks: a huge page where the system has them, else plain memory.
char* NewSlab(size_t bytes, bool huge) {
#if defined(__linux__)
    if (huge) {
        void* slab = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (slab == MAP_FAILED) throw std::bad_alloc();
        ::madvise(slab, bytes, MADV_HUGEPAGE);  // a hint: without huge pages it works as well
        return static_cast<char*>(slab);
    }
#endif
    (void)huge;
    return new char[bytes];
}

}  // namespace

// Must mirror NewSlab: mapped memory goes back with the size it was mapped with, the rest with
// delete[]. That is why size and kind travel with each slab's pointer.
void CIndexWriter::SlabFree::operator()(char* slab) const {
#if defined(__linux__)
    if (huge) {
        ::munmap(slab, bytes);
        return;
    }
#endif
    delete[] slab;
}

// Chunks of 16 KiB come from 2 MiB slabs, 128 to a slab; chunks of 4 KiB come from plain slabs of
// 64, or 256 KiB. The slab settings are computed from m_chunkBytes, so that member has to be
// declared before them.
CIndexWriter::CIndexWriter(size_t chunkBytes)
    : m_chunkBytes(std::max<size_t>(chunkBytes, 1024)),
      // Small chunks belong to a small memory cap: their slabs stay small too.
      m_hugeSlabs(m_chunkBytes >= (8 << 10) && m_chunkBytes <= kHugePage),
      m_slabBytes(m_hugeSlabs ? kHugePage : m_chunkBytes * 64),
      m_logs(kGroups),
      m_slots(kSlotCount) {}

// Removes the run file when Write did not get to it, as after a failed or abandoned build. The
// error code keeps a failed removal from throwing out of a destructor.
CIndexWriter::~CIndexWriter() {
    if (!m_runFile.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_runFile, ec);
    }
}

// Takes a chunk emptied by an earlier spill first, then cuts one from the newest slab. Such a
// chunk only points into its slab, which must therefore outlive it.
CIndexWriter::Chunk CIndexWriter::NewChunk() {
    if (!m_spare.empty()) {
        Chunk chunk = std::move(m_spare.back());
        m_spare.pop_back();
        return chunk;
    }
    if (m_slabs.empty() || m_slabBytes - m_slabUsed < m_chunkBytes) {
        m_slabs.emplace_back(NewSlab(m_slabBytes, m_hugeSlabs), SlabFree{m_slabBytes, m_hugeSlabs});
        m_slabUsed = 0;
    }
    Chunk chunk;
    chunk.bytes = m_slabs.back().get() + m_slabUsed;
    chunk.capacity = m_chunkBytes;
    m_slabUsed += m_chunkBytes;
    return chunk;
}

// Returns where the next record goes without claiming the space: the caller raises used once the
// record is complete, so a record given up half way leaves no trace in the log. A record never
// crosses chunks; the unused tail of the last one is left behind.
char* CIndexWriter::Room(std::vector<Chunk>& log, size_t bytes) {
    if (log.empty() || log.back().capacity - log.back().used < bytes) {
        if (bytes > m_chunkBytes) {
            Chunk oversized;
            oversized.owned.reset(new char[bytes]);
            oversized.bytes = oversized.owned.get();
            oversized.capacity = bytes;
            log.push_back(std::move(oversized));
        } else {
            log.push_back(NewChunk());
        }
        // Counts whole chunks, not the bytes used in them, so m_heldBytes reflects memory taken
        // rather than postings stored.
        m_heldBytes += log.back().capacity;
    }
    return log.back().bytes + log.back().used;
}

// Each key holds the slot in its upper 32 bits and the position in its lower 32. Keys must be
// sorted: equal slots have to stand together, with positions ascending, or the differences would
// wrap around. On failure, records of the page's earlier slots remain in the logs.
bool CIndexWriter::AddEntry(uint32_t entry, const std::vector<uint64_t>& keys, std::string& error) {
#if defined(__GNUC__)
    // The states and log ends of the page's slots lie all over memory: asked
    // for ahead, their fetches overlap instead of each waiting for the last.
    for (size_t k = 0; k < keys.size();) {
        const uint32_t slot = uint32_t(keys[k] >> 32);
        __builtin_prefetch(&m_slots[slot], 1);
        const std::vector<Chunk>& log = m_logs[slot / kGroupSlots];
        if (!log.empty()) __builtin_prefetch(&log.back(), 1);  // not its bytes: that would wait for it
        while (k < keys.size() && uint32_t(keys[k] >> 32) == slot) ++k;
    }
#endif
    size_t i = 0;
    while (i < keys.size()) {
        uint32_t slot = uint32_t(keys[i] >> 32);
        size_t end = i;
        while (end < keys.size() && uint32_t(keys[end] >> 32) == slot) ++end;
        SlotState& state = m_slots[slot];
        uint32_t last = state.lastEntry;
        // The first record of a slot stores the entry itself, later ones the distance from the
        // last entry, even when that one has already been spilled.
        uint32_t delta = last == kNone ? entry : entry - last;
        if (delta > kMaxNumber) {
            error = "lies too far from the previous page of " + SlotText(slot);
            return false;
        }
        // Room for the largest record; only what is written counts.
        std::vector<Chunk>& log = m_logs[slot / kGroupSlots];
        // The 5 covers three bytes of delta and two of length; each position takes at most three.
        // Ten positions ask for 1 + 5 + 30 = 36 bytes.
        char* out = Room(log, kSlotPrefix + 5 + 3 * (end - i));
        *out++ = char(slot % kGroupSlots);
        // Entry 7 as the slot's first, with positions 3 and 200, is written as 07, length 03 00,
        // then 03 and 80 C5 for the difference 197.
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
        // The length is known only after the positions are written, so the two bytes skipped
        // earlier are filled in now.
        out[lengthAt] = char(length & 0xFF);
        out[lengthAt + 1] = char(length >> 8);
        log.back().used += kSlotPrefix + used;
        // Leaves out the slot prefix, which stays in the log: these counts are the bytes that
        // reach the sinks and the data file.
        state.heldBytes += used;
        state.bytes += used;
        state.lastEntry = entry;
    }
    return true;
}

// Empties the logs after a spill and keeps their ordinary chunks for reuse.
void CIndexWriter::Release() {
    for (std::vector<Chunk>& log : m_logs) {
        for (Chunk& chunk : log) {
            if (chunk.owned) continue;  // oversized: given back
            chunk.used = 0;
            m_spare.push_back(std::move(chunk));
        }
        log.clear();
    }
    m_heldBytes = 0;
    // Only the held count restarts. The total bytes and lastEntry must survive, since the header
    // needs them and the next run's deltas continue from this one.
    for (SlotState& state : m_slots) state.heldBytes = 0;
}

// A counting sort: heldBytes gives each slot's place in the buffer, then one walk of the log
// copies every record of the range there. Records of a slot keep the order in which they were
// added, which their deltas depend on.
bool CIndexWriter::SortHeld(uint64_t sortBytes, CSlotSink& sink, std::string& error) {
    // Each group is sorted in ranges of slots whose postings fit the buffer
    // (a larger slot alone): mostly one range, one walk of the group's log.
    struct Range {
        uint32_t from, to;
    };
    std::vector<Range> ranges;
    uint64_t largest = 0;
    for (uint32_t group = 0; group < kGroups; ++group) {
        const uint32_t end = std::min<uint32_t>((group + 1) * kGroupSlots, kSlotCount);
        uint64_t sum = 0;
        uint32_t first = group * kGroupSlots;
        for (uint32_t slot = first; slot < end; ++slot) {
            uint64_t bytes = m_slots[slot].heldBytes;
            // With a limit of 100 and slots holding 60, 30 and 50 bytes, the first two form one
            // range and the third starts another. Testing sum > 0 lets a slot above the limit in
            // without closing an empty range before it.
            if (sum > 0 && sum + bytes > sortBytes) {
                ranges.push_back({first, slot});
                largest = std::max(largest, sum);
                first = slot;
                sum = 0;
            }
            sum += bytes;
        }
        if (sum > 0) ranges.push_back({first, end}), largest = std::max(largest, sum);
    }
    if (ranges.empty()) return true;

    // Sized for the largest range, which exceeds sortBytes when a single slot does.
    std::unique_ptr<char[]> packed(new char[largest]);
    std::vector<uint64_t> fill(kGroupSlots);
    for (auto [from, to] : ranges) {
        // The prefix byte counts from the start of the group, while a range may begin in the
        // middle of it.
        const uint32_t base = from / kGroupSlots * kGroupSlots;
        uint64_t at = 0;
        // Start offsets as a running sum: slots holding 10, 0 and 5 bytes start at 0, 10 and 10.
        for (uint32_t slot = from; slot < to; ++slot) fill[slot - base] = at, at += m_slots[slot].heldBytes;
        for (const Chunk& chunk : m_logs[from / kGroupSlots]) {
            for (size_t p = 0; p < chunk.used;) {
                uint32_t slot = base + uint8_t(chunk.bytes[p]);
                const char* record = chunk.bytes + p + kSlotPrefix;
                size_t length = RecordLength(record);
                // A group cut into several ranges has its log walked once for each; records of the
                // other ranges are stepped over.
                if (slot >= from && slot < to) {
                    std::memcpy(packed.get() + fill[slot - base], record, length);
                    fill[slot - base] += length;
                }
                p += kSlotPrefix + length;
            }
        }
        at = 0;
        for (uint32_t slot = from; slot < to; ++slot) {
            uint64_t bytes = m_slots[slot].heldBytes;
            // Empty slots are not passed on. MergeRuns relies on this: it skips slots without
            // postings, so a piece recorded for one would block the rest of its run.
            if (bytes && !sink.Put(slot, packed.get() + at, bytes)) {
                error = "cannot write the postings";
                return false;
            }
            at += bytes;
        }
    }
    return true;
}

// Appends the held postings to the run file as one more run and empties the logs. Later calls must
// name the same file, as the offsets of earlier runs refer to it.
bool CIndexWriter::Spill(const std::filesystem::path& runFile, uint64_t sortBytes, std::string& error) {
    if (m_heldBytes == 0) return true;
    class CRunSink : public CSlotSink {
    public:
        CRunSink(CBufferedFile& file, Run& run) : m_file(file), m_run(run) {}
        bool Put(uint32_t slot, const char* data, uint64_t size) override {
            m_run.pieces.push_back({slot, size});
            m_bytes += size;
            return m_file.Put(data, size_t(size));
        }
        uint64_t m_bytes = 0;

    private:
        CBufferedFile& m_file;
        Run& m_run;
    };
    CBufferedFile file;
    // The first run truncates whatever an older file left; later ones append, so that
    // m_runFileSize is the offset at which the new run begins.
    if (!file.Open(runFile, m_runs.empty() ? "wb" : "ab")) {
        error = "cannot create " + runFile.string();
        return false;
    }
    // Noted before anything is written, so that the destructor also removes a file left half
    // written.
    m_runFile = runFile;
    Run run;
    run.offset = m_runFileSize;
    CRunSink sink(file, run);
    if (!SortHeld(sortBytes, sink, error) || !file.Close()) {
        error = "cannot write " + runFile.string() + " (is the disk full?)";
        return false;
    }
    // The run is recorded only after a successful close, and the logs are released only then.
    m_runFileSize += sink.m_bytes;
    m_runs.push_back(std::move(run));
    Release();
    return true;
}

bool CIndexWriter::Write(const std::filesystem::path& base, std::string& error, uint64_t bufferBytes) {
    const std::filesystem::path headerPath = base.string() + "-idx.h";
    const std::filesystem::path dataPath = base.string() + "-idx.m";
    // Once a run exists, the remainder is spilled too, so the merge reads from runs alone. Without
    // runs nothing touches the disk before the final files.
    if (!m_runs.empty() && !Spill(m_runFile, bufferBytes, error)) return false;
    // What the log no longer needs makes room for the merge buffers; the
    // allocator is asked to give it back, or the merge would add to it.
    m_spare.clear();
    if (!m_runs.empty()) {
        m_slabs.clear();  // everything was spilled: no log points into them
        m_slabUsed = 0;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    bool ok = WriteHeader(headerPath, error) && (m_runs.empty() ? WriteData(dataPath, bufferBytes, error)
                                                                : MergeRuns(dataPath, bufferBytes, error));
    // Swapping with an empty vector frees the log's own storage, which clear would keep. The slot
    // totals and the list of runs are not reset, so a writer serves for one index.
    for (std::vector<Chunk>& log : m_logs) std::vector<Chunk>().swap(log);
    m_spare.clear();
    m_slabs.clear();
    m_slabUsed = 0;
    m_heldBytes = 0;
    if (!m_runFile.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_runFile, ec);
        m_runFile.clear();
    }
    return ok;
}

// Lays out the first block of each slot's chain from offset 0, its last entry from 1000000 and the
// links, one per block, after the 1400000 bytes of tables. The layout comes from the byte totals
// alone, so it can be written before the data.
bool CIndexWriter::WriteHeader(const std::filesystem::path& headerPath, std::string& error) const {
    // Each slot's chain takes whole consecutive blocks, slots in order.
    std::vector<char> tables(1400000, 0);
    std::vector<char> links;
    uint64_t block = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        uint64_t bytes = m_slots[slot].bytes;
        PutU32(tables, size_t(slot) * 4, bytes ? uint32_t(block) : kNone);
        PutU32(tables, 1000000 + size_t(slot) * 4, m_slots[slot].lastEntry);
        if (!bytes) continue;
        uint64_t blocks = (bytes + kBlockSize - 1) / kBlockSize;
        // Keeps block numbers below kNone, which would otherwise read as the end of a chain.
        if (block + blocks >= kNone) {
            error = "the index is too large (more than 2^32 blocks)";
            return false;
        }
        links.resize(size_t(block + blocks) * 4);
        // A slot of two and a half blocks starting at block 7 takes three: link 7 holds 8, link 8
        // holds 9, link 9 holds kNone, and the next slot with postings starts at block 10.
        for (uint64_t k = 1; k < blocks; ++k) PutU32(links, size_t(block + k - 1) * 4, uint32_t(block + k));
        PutU32(links, size_t(block + blocks - 1) * 4, kNone);  // the end of a chain is never followed
        block += blocks;
    }
    File header(std::fopen(headerPath.c_str(), "wb"));
    if (!header || std::fwrite(tables.data(), 1, tables.size(), header.get()) != tables.size() ||
        // An index of one block has no links, and fwrite must not see the null data() of an empty vector.
        (!links.empty() && std::fwrite(links.data(), 1, links.size(), header.get()) != links.size()) ||
        std::fclose(header.release()) != 0) {
        error = "cannot write " + headerPath.string();
        return false;
    }
    return true;
}

// Without runs: what is held, sorted, each slot padded to its last block.
bool CIndexWriter::WriteData(const std::filesystem::path& dataPath, uint64_t bufferBytes,
                             std::string& error) {
    class CDataSink : public CSlotSink {
    public:
        explicit CDataSink(CBufferedFile& file) : m_file(file) {}
        // The slot number is not needed: slots arrive in ascending order and each is filled up to
        // a whole block, which puts it at the block WriteHeader computed.
        bool Put(uint32_t, const char* data, uint64_t size) override {
            return m_file.Put(data, size_t(size)) && m_file.Put(Zeros().data(), Padding(size));
        }

    private:
        CBufferedFile& m_file;
    };
    CBufferedFile file;
    CDataSink sink(file);
    if (!file.Open(dataPath, "wb") || !SortHeld(bufferBytes, sink, error) || !file.Close()) {
        error = "cannot write " + dataPath.string();
        return false;
    }
    return true;
}

// With runs: each slot's pieces from every run in run order, then its padding.
// Every run is read through a buffer of its own.
bool CIndexWriter::MergeRuns(const std::filesystem::path& dataPath, uint64_t bufferBytes,
                             std::string& error) {
    // Closes the descriptor on each way out, including the early returns inside the merge loop.
    struct FdCloser {
        int fd;
        ~FdCloser() {
            if (fd >= 0) ::close(fd);
        }
    } runs{::open(m_runFile.c_str(), O_RDONLY)};
    if (runs.fd < 0) {
        error = "cannot read " + m_runFile.string();
        return false;
    }
    // Walks one run from front to back: piece is the next piece to copy, and at to have are the
    // bytes buffered but not yet copied.
    struct Reader {
        uint64_t next, end;  // file offsets of the bytes not yet buffered
        size_t piece = 0;
        size_t at = 0, have = 0;
        std::unique_ptr<char[]> buffer;
    };
    // Shares the memory among the runs: 64 MiB for 32 runs gives 2 MiB each. The lower bound of 4
    // KiB wins when there are very many runs, and the total may then exceed bufferBytes.
    const size_t bufferSize =
        size_t(std::clamp<uint64_t>(bufferBytes / m_runs.size(), 4096, uint64_t(4) << 20));
    std::vector<Reader> readers(m_runs.size());
    for (size_t r = 0; r < m_runs.size(); ++r) {
        readers[r].next = m_runs[r].offset;
        readers[r].end = r + 1 < m_runs.size() ? m_runs[r + 1].offset : m_runFileSize;
        readers[r].buffer.reset(new char[bufferSize]);
    }
    CBufferedFile file;
    bool ok = file.Open(dataPath, "wb");
    for (uint32_t slot = 0; ok && slot < uint32_t(kSlotCount); ++slot) {
        if (!m_slots[slot].bytes) continue;
        uint64_t copied = 0;
        for (size_t r = 0; ok && r < readers.size(); ++r) {
            Reader& reader = readers[r];
            const std::vector<RunPiece>& pieces = m_runs[r].pieces;
            // Pieces lie in slot order within a run, so looking at the next one is enough to tell
            // whether the run has this slot. Taking runs in order restores the order of entries.
            if (reader.piece == pieces.size() || pieces[reader.piece].slot != slot) continue;
            for (uint64_t left = pieces[reader.piece++].bytes; ok && left > 0;) {
                if (reader.at == reader.have) {
                    size_t want = size_t(std::min<uint64_t>(bufferSize, reader.end - reader.next));
                    // Reads at a given offset, so the readers share one descriptor without
                    // disturbing each other. Fewer bytes than wanted are fine, as the loop comes
                    // back for more; none at all means the run ends before its pieces do.
                    ssize_t got = want ? ::pread(runs.fd, reader.buffer.get(), want, off_t(reader.next)) : 0;
                    if (got <= 0) {
                        error = "cannot read " + m_runFile.string();
                        return false;
                    }
                    reader.next += uint64_t(got);
                    reader.at = 0;
                    reader.have = size_t(got);
                }
                size_t take = size_t(std::min<uint64_t>(left, reader.have - reader.at));
                ok = file.Put(reader.buffer.get() + reader.at, take);
                reader.at += take;
                left -= take;
                copied += take;
            }
        }
        // The header already promises this many bytes for the slot. Any other count would shift
        // the blocks of the slots that follow.
        if (ok && copied != m_slots[slot].bytes) {
            error = m_runFile.string() + " does not hold the postings written to it";
            return false;
        }
        ok = ok && file.Put(Zeros().data(), Padding(copied));
    }
    if (!ok || !file.Close()) {
        error = "cannot write " + dataPath.string() + " (is the disk full?)";
        return false;
    }
    return true;
}
