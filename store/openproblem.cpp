/*
 * Builds the records that say why a file did not open, from a look at the file system or from
 * sizes the caller measured.
 */
#include "store/openproblem.h"

#include <system_error>

OpenProblem ProblemOpening(const std::filesystem::path& file) {
    std::error_code error;
    // This overload reports a failure in its result, not by throwing.
    const bool there = std::filesystem::exists(std::filesystem::status(file, error));
    OpenProblem problem;
    problem.kind = there ? OpenProblem::kUnreadable : OpenProblem::kMissing;
    problem.file = file;
    return problem;
}

OpenProblem FileTooShort(const std::filesystem::path& file, uint64_t size, uint64_t least) {
    OpenProblem problem;
    problem.kind = OpenProblem::kTooShort;
    problem.file = file;
    problem.size = size;
    problem.least = least;
    return problem;
}
