// One character-level index ("<base>-idx.h" and "<base>-idx.m") being built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "search/index.h"

class CIndexWriter {
public:
    static constexpr uint32_t kMaxNumber = 0x3FFFFF;  // largest 3-byte number
    // The bytes of one character's positions on one page: 1 to 3 a position,
    // 1 for positions less than 128 apart.
    static constexpr uint32_t kMaxListBytes = 0xFFFF;

    CIndexWriter();

    // Adds the postings of one entry: keys are slot << 32 | position, grouped
    // by slot, positions rising within a slot. Entries come in rising order. False
    // when a number or a position list does not fit the format; error then says
    // what of the entry, as in "holds 之 (U+4E4B) too often for the index ...".
    bool AddEntry(uint32_t entry, const std::vector<uint64_t>& keys, std::string& error);

    // Room for about this many posting bytes, so that the log is not copied as it grows.
    void Reserve(uint64_t bytes) { GrowLog(bytes); }

    // Writes base + "-idx.h" and base + "-idx.m".
    bool Write(const std::filesystem::path& base, std::string& error) const;

private:
    // Entry records are logged in the order they come, with the slot of each,
    // and put together per slot only when written: appending stays sequential
    // in memory. A record's own bytes tell its length.
    void GrowLog(uint64_t capacity);

    std::unique_ptr<char[]> m_log;  // not value-initialised: filled as it grows
    uint64_t m_logSize = 0;
    uint64_t m_logCapacity = 0;
    std::vector<uint32_t> m_recordSlots;
    std::vector<uint64_t> m_slotBytes;  // posting bytes per slot
    std::vector<uint32_t> m_lastEntry;  // per slot, 0xFFFFFFFF while empty
};

// Writes a number of one to three bytes, most significant first; returns the bytes written.
size_t PutNumber(uint32_t value, char* out);
