// Why a file of the collection could not be opened. The core keeps the reason;
// each caller words it for its users (the reader keeps its one fixed message).
#pragma once

#include <cstdint>
#include <filesystem>

struct OpenProblem {
    enum Kind {
        kNone,
        kMissing,     // no such file
        kUnreadable,  // there, but not a file that can be read (a folder, no rights, a read error)
        kTooShort,    // shorter than its fixed header
        kBadHeader,   // a header field the reader cannot use
        kNoMemory,
    };
    Kind kind = kNone;
    std::filesystem::path file;
    uint64_t size = 0;       // kTooShort: the file's size
    uint64_t least = 0;      // kTooShort: the size of the fixed header
    const char* field = "";  // kBadHeader: which field, in words ("name field width")
    int64_t value = 0;       // kBadHeader: the field's value

    explicit operator bool() const { return kind != kNone; }
};

// A file that could not be opened: missing, or there but unreadable.
OpenProblem ProblemOpening(const std::filesystem::path& file);
OpenProblem FileTooShort(const std::filesystem::path& file, uint64_t size, uint64_t least);
