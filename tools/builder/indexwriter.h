// One character-level index ("<base>-idx.h" and "<base>-idx.m") being built.
//
// Postings are held in memory as they come; when the caller finds that they
// take too much, Spill writes them as a run sorted by slot to a file, and
// Write merges the runs with what is still held. The bytes written are the
// same whether or not anything was spilled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/index.h"

class CIndexWriter {
public:
    static constexpr uint32_t kMaxNumber = 0x3FFFFF;  // largest 3-byte number
    // The bytes of one character's positions on one page: 1 to 3 a position,
    // 1 for positions less than 128 apart.
    static constexpr uint32_t kMaxListBytes = 0xFFFF;

    // chunkBytes: the unit in which memory for postings is taken.
    explicit CIndexWriter(size_t chunkBytes = size_t(64) << 10);
    ~CIndexWriter();

    // Adds the postings of one entry: keys are slot << 32 | position, grouped
    // by slot, positions rising within a slot. Entries come in rising order. False
    // when a number or a position list does not fit the format; error then says
    // what of the entry, as in "holds 之 (U+4E4B) too often for the index ...".
    bool AddEntry(uint32_t entry, const std::vector<uint64_t>& keys, std::string& error);

    // Memory taken by the postings held (whole chunks).
    uint64_t HeldBytes() const { return m_heldBytes; }
    // Runs written so far.
    size_t RunCount() const { return m_runs.size(); }

    // Appends what is held as one run to runFile, sorted through a buffer of
    // about sortBytes, and empties the memory for new postings.
    bool Spill(const std::filesystem::path& runFile, uint64_t sortBytes, std::string& error);

    // Writes base + "-idx.h" and base + "-idx.m", using about bufferBytes for
    // sorting or merging. When runs were spilled, the rest is spilled too and
    // the run file is removed afterwards.
    bool Write(const std::filesystem::path& base, std::string& error,
               uint64_t bufferBytes = uint64_t(64) << 20);

private:
    // Records are logged per group of 256 slots, in the order they come, each
    // behind the low byte of its slot: appending stays sequential in memory,
    // and sorting a group walks that group's log alone. A record's own bytes
    // tell its length.
    static constexpr uint32_t kGroupSlots = 256;
    static constexpr uint32_t kGroups = (kSlotCount + kGroupSlots - 1) / kGroupSlots;
    // A piece of a slab, or an oversized piece of its own (then owned).
    struct Chunk {
        char* bytes = nullptr;
        size_t capacity = 0;
        size_t used = 0;
        std::unique_ptr<char[]> owned;
    };
    // Chunks are cut from slabs (a 2 MB huge page, or 64 small chunks): fewer
    // page faults and TLB misses while hundreds of logs grow at once.
    struct SlabFree {
        size_t bytes;
        bool huge;
        void operator()(char* slab) const;
    };
    using Slab = std::unique_ptr<char, SlabFree>;
    // What AddEntry touches of a slot, together in one cache line.
    struct alignas(32) SlotState {
        uint64_t bytes = 0;      // posting bytes, runs included
        uint64_t heldBytes = 0;  // posting bytes held in memory
        uint32_t lastEntry = 0xFFFFFFFF;  // 0xFFFFFFFF while empty
    };
    // The part of one run that belongs to a slot.
    struct RunPiece {
        uint32_t slot;
        uint64_t bytes;
    };
    struct Run {
        uint64_t offset = 0;           // in the run file
        std::vector<RunPiece> pieces;  // rising slots
    };
    class CSlotSink;

    char* Room(std::vector<Chunk>& log, size_t bytes);
    Chunk NewChunk();
    void Release();
    // Hands each slot held, in slot order, with its records in entry order, to sink.
    bool SortHeld(uint64_t sortBytes, CSlotSink& sink, std::string& error);
    bool WriteData(const std::filesystem::path& dataPath, uint64_t bufferBytes, std::string& error);
    bool MergeRuns(const std::filesystem::path& dataPath, uint64_t bufferBytes, std::string& error);
    bool WriteHeader(const std::filesystem::path& headerPath, std::string& error) const;

    size_t m_chunkBytes;
    bool m_hugeSlabs;
    size_t m_slabBytes;
    std::vector<Slab> m_slabs;
    size_t m_slabUsed = 0;                   // bytes of the last slab given out as chunks
    std::vector<std::vector<Chunk>> m_logs;  // per group, in order; the last chunk takes new records
    std::vector<Chunk> m_spare;              // emptied by a spill, taken again before new ones are cut
    uint64_t m_heldBytes = 0;                // capacity of the chunks in m_logs
    std::vector<SlotState> m_slots;
    std::filesystem::path m_runFile;
    uint64_t m_runFileSize = 0;
    std::vector<Run> m_runs;
};

// Writes a number of one to three bytes, most significant first; returns the bytes written.
size_t PutNumber(uint32_t value, char* out);
