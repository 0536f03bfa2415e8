// Verifies a whole collection the way a maintainer would before shipping it:
// the page store, the catalog, the variant table and the three indexes, byte
// by byte, each problem named by its file and offset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct CheckProblem {
    std::string file;     // file name inside the collection folder
    uint64_t offset = 0;  // byte offset in that file
    std::string message;
};

// "FILE:OFFSET: message"
std::string FormatProblem(const CheckProblem& problem);

// Collects the problems of one run; each file lists at most kMaxProblemsPerFile
// of them, then one line with the number left out.
class CheckReport {
public:
    static constexpr size_t kMaxProblemsPerFile = 200;

    void Add(std::string_view file, uint64_t offset, std::string message);
    // Adds the "N more problems" lines of the files that overflowed.
    void Finish();
    const std::vector<CheckProblem>& Problems() const { return m_problems; }
    bool Clean() const { return m_problems.empty(); }

private:
    struct FileCount {
        std::string file;
        uint64_t count = 0;
        uint64_t lastOffset = 0;
    };
    std::vector<CheckProblem> m_problems;
    std::vector<FileCount> m_counts;
};

// What the page store tells the other checks.
struct StoreFacts {
    uint32_t entryCount = 0;
    std::vector<bool> hasPageNumber;  // by entry
    std::vector<int32_t> pageNumber;  // by entry, 0 without one
};

// The list file and the content file of the page store.
void CheckPageStore(std::string_view list, std::string_view content, uint8_t mask, StoreFacts& facts,
                    CheckReport& report);

// The catalog "quvo.dir": whole records, levels, runs inside the store and
// inside their parent's run, the first page number of each run.
void CheckCatalog(std::string_view catalog, const StoreFacts& store, CheckReport& report);

// The variant table "yitizi.txt"; returns the number of groups the index can use.
uint32_t CheckVariantTable(std::string_view table, CheckReport& report);

// One index: headerName / dataName are the file names used in the report.
// Every posting chain must stay inside the files, visit each block once, hold
// records of rising entries of the store with rising positions, and end at
// table D's entry.
void CheckIndex(std::string_view headerName, std::string_view header, std::string_view dataName,
                std::string_view data, uint32_t entryCount, uint32_t groupCount, CheckReport& report);

struct CheckSummary {
    uint32_t entries = 0;
    uint32_t records = 0;
    uint32_t groups = 0;
};

// Checks every file of the collection in folder.
CheckSummary CheckCollection(const std::filesystem::path& folder, uint8_t mask, CheckReport& report);
