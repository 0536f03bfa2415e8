// Why a file of the collection could not be opened, or why a search could not
// trust it. The core keeps the reason; each caller words it for its users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct OpenProblem {
    enum Kind {
        kNone,
        kMissing,     // no such file
        kUnreadable,  // there, but not a file that can be read (a folder, no rights, a read error)
        kTooShort,    // shorter than its fixed header
        kBadHeader,   // a header field the reader cannot use
        kNoMemory,
        // Found by the checks a search makes before it answers (CIndex::SearchProblem):
        kCutShort,    // shorter than the header of `header` says it is (size, least)
        kBrokenList,  // the posting list of `word` breaks off or leaves its data file `file`
    };
    Kind kind = kNone;
    std::filesystem::path file;
    uint64_t size = 0;       // kTooShort, kCutShort: the file's size
    uint64_t least = 0;      // kTooShort: the size of the fixed header; kCutShort: the size it must reach
    const char* field = "";  // kBadHeader: which field, in words ("name field width")
    int64_t value = 0;       // kBadHeader: the field's value
    std::filesystem::path header;  // kCutShort, kBrokenList: the file whose header describes `file`
    std::string word;              // kBrokenList: the word whose list was read, UTF-8

    explicit operator bool() const { return kind != kNone; }
};

// A file that could not be opened: missing, or there but unreadable.
OpenProblem ProblemOpening(const std::filesystem::path& file);
OpenProblem FileTooShort(const std::filesystem::path& file, uint64_t size, uint64_t least);
OpenProblem FileCutShort(const std::filesystem::path& file, uint64_t size, uint64_t least,
                         const std::filesystem::path& header);

// What is wrong, in one Japanese sentence (UTF-8) naming the file by its name:
// "ファイル Index.h がありません。"
std::string DescribeOpenProblem(const OpenProblem& problem);

// What a search that met the problem tells its user, in Japanese (UTF-8): which
// file of which collection (the file's folder) is damaged, that no count is given,
// and what to do (build the collection again, quvo-cli check).
std::string SearchProblemMessage(const OpenProblem& problem);
