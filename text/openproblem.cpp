/*
 * Builds OpenProblem records for files that cannot be opened or are too short, and words such
 * records in Japanese. The makers fill only the fields their kind uses, and WhatIsWrong picks the
 * sentence by kind and reads just those fields. DescribeOpenProblem returns that sentence alone,
 * while SearchProblemMessage sets it between the collection's name and the advice on what to do
 * next.
 */
#include "text/openproblem.h"

#include <system_error>

namespace {

std::string Utf8(const std::filesystem::path& path) {
    // u8string gives UTF-8 whatever the platform's own narrow encoding is; its char8_t units are
    // then copied into a plain std::string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// 1234567 -> "1,234,567"
std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so that an insertion does not shift the places still to come: 1234567
    // gets commas at 4, then at 1. Up to three digits stay as they are.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return digits;
}

std::string WhatIsWrong(const OpenProblem& p) {
    const std::string file = Utf8(p.file.filename());
    switch (p.kind) {
        case OpenProblem::kNone:
            // Ends in the general sentence after the switch.
            break;
        case OpenProblem::kMissing:
            return "ファイル " + file + " がありません。";
        case OpenProblem::kUnreadable:
            return "ファイル " + file + " を読めません。";
        case OpenProblem::kTooShort:
            return "ファイル " + file + " が途中で切れています（" + Grouped(p.size) + " バイトしかなく、見出しだけで " +
                   Grouped(p.least) + " バイトあるはずです）。";
        case OpenProblem::kBadHeader:
            return "ファイル " + file + " の見出しが壊れています（" + p.field + "：" + std::to_string(p.value) + "）。";
        case OpenProblem::kNoMemory:
            return "ファイル " + file + " を開くためのメモリが足りません。";
        case OpenProblem::kCutShort: {
            const std::string header = Utf8(p.header.filename());
            // When the file describes itself, "its header" stands in for a second mention of the
            // name. Only the file names are compared, not their folders.
            const std::string source = header == file ? "その見出し" : header + " ";
            return "ファイル " + file + " が途中で切れています（" + Grouped(p.size) + " バイトしかなく、" + source +
                   "によれば " + Grouped(p.least) + " バイト以上あるはずです）。";
        }
        case OpenProblem::kBrokenList:
            return "索引 " + Utf8(p.header.filename()) + "・" + file + " の「" + p.word +
                   "」の項目が途中で壊れています。";
    }
    return "ファイルが壊れています。";
}

}  // namespace

std::string DescribeOpenProblem(const OpenProblem& problem) {
    return WhatIsWrong(problem);
}

OpenProblem ProblemOpening(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload reports failure without throwing. A folder in the file's place
    // exists, so it counts as unreadable, not missing.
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

OpenProblem FileCutShort(const std::filesystem::path& file, uint64_t size, uint64_t least,
                         const std::filesystem::path& header) {
    OpenProblem problem;
    problem.kind = OpenProblem::kCutShort;
    problem.file = file;
    problem.size = size;
    problem.least = least;
    problem.header = header;
    return problem;
}

std::string SearchProblemMessage(const OpenProblem& problem) {
    const std::filesystem::path folder = problem.file.parent_path();
    std::string name = Utf8(folder.filename());
    // A folder such as "/" has no last component, so the whole path is shown instead.
    if (name.empty()) name = Utf8(folder);
    return "コレクション「" + name + "」の" + WhatIsWrong(problem) +
           "\nこのままでは検索の結果が正しくないため、件数は出しません。"
           "コレクションを作り直すか、quvo-cli check --data " +
           Utf8(folder) + " で何が壊れているかを確かめて下さい。";
}
