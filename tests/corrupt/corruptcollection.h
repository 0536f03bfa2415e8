// A sound collection to damage, and the reader's full workout on a copy of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "text/reporter.h"
#include "tests/common/recordingreporter.h"

// The golden collection unpacked once per test process (run.sh --unpack).
const std::filesystem::path& ConformanceCollection();
// The search words of the golden cases, as UTF-8 keyword texts.
const std::vector<std::string>& ConformanceQueries();

// Records every message the core reports while it lives.
// A working folder whose files start as those of a sound collection. Each
// file can be replaced by damaged bytes and restored.
class CWorkingCollection {
public:
    explicit CWorkingCollection(const std::filesystem::path& source);
    ~CWorkingCollection();
    CWorkingCollection(const CWorkingCollection&) = delete;
    CWorkingCollection& operator=(const CWorkingCollection&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }
    static const std::vector<std::string>& FileNames();
    const std::string& Original(const std::string& file) const { return m_original.at(file); }

    void Write(const std::string& file, const std::string& bytes);
    void Remove(const std::string& file);
    void Restore(const std::string& file);
    void RestoreAll();

private:
    std::filesystem::path m_folder;
    std::map<std::string, std::string> m_original;
};

uint32_t GetU32(const std::string& bytes, uint64_t offset);
void PutU32(std::string& bytes, uint64_t offset, uint32_t value);

// What the reader made of a collection: every operation the app and the
// command line run, with results kept for comparison.
struct Workout {
    int opened[3] = {};  // CIndex::Open per kind
    bool catalogLoaded = false;
    uint32_t records = 0;
    std::vector<std::string> messages;           // reported while working
    std::map<std::string, std::string> results;  // "kind/query/mode" -> "entry:count ..."
    std::vector<std::string> entries;            // unscrambled bytes per entry ("?" when unreadable)
    std::map<std::string, int> renders;          // "kind/query/entry" -> anchors
};

// Opens every index kind, runs the queries and renders the first hits, reads
// every entry and the catalog. Checks on the way what must hold for any
// input (results rise, entries exist, rejected queries change nothing).
Workout RunWorkout(const std::filesystem::path& folder, const std::vector<std::string>& queries);
