/*
 * Turns a branch or class code into its Chinese name by binary search in one of two constant
 * tables. Both public lookups go through one template, and two compile-time checks hold the tables
 * in the code order that the search relies on. The names are views of string literals, so a result
 * stays valid for the whole run. An unknown code gives an empty view, which the callers in
 * kanriposource.cpp replace by the code itself.
 */
#include "tools/builder/kanripocatalog.h"

#include <algorithm>
#include <iterator>

namespace {

struct CodeName {
    std::string_view code, name;
};

// From the repository's catalog overview, in its order (which is code order).
constexpr CodeName kBranches[] = {
    {"KR1", "經部"}, {"KR2", "史部"}, {"KR3", "子部"}, {"KR4", "集部"}, {"KR5", "道部"}, {"KR6", "佛部"},
};

// A new class goes in at its place in byte order of the codes: KR1j stands before KR2a, since the
// digit is compared before the letter.
constexpr CodeName kClasses[] = {
    {"KR1a", "易類"},         {"KR1b", "書類"},         {"KR1c", "詩類"},          {"KR1d", "禮類"},
    {"KR1e", "春秋類"},       {"KR1f", "孝經類"},       {"KR1g", "五經總義類"},    {"KR1h", "四書類"},
    {"KR1i", "樂類"},         {"KR1j", "小學類"},       {"KR2a", "正史類"},        {"KR2b", "編年類"},
    {"KR2c", "紀事本末類"},   {"KR2d", "別史類"},       {"KR2e", "雜史類"},        {"KR2f", "詔令奏議類"},
    {"KR2g", "傳記類"},       {"KR2h", "史鈔類"},       {"KR2i", "載記類"},        {"KR2j", "時令類"},
    {"KR2k", "地理類"},       {"KR2l", "職官類"},       {"KR2m", "政書類"},        {"KR2n", "目錄類"},
    {"KR2o", "史評類"},       {"KR3a", "儒家類"},       {"KR3b", "兵家類"},        {"KR3c", "法家類"},
    {"KR3d", "農家類"},       {"KR3e", "醫家類"},       {"KR3f", "天文算法類"},    {"KR3g", "術數類"},
    {"KR3h", "藝術類"},       {"KR3i", "譜錄類"},       {"KR3j", "雜家類"},        {"KR3k", "類書類"},
    {"KR3l", "小說家類"},     {"KR4a", "楚辭類"},       {"KR4b", "別集類-漢六朝"}, {"KR4c", "別集類-唐"},
    {"KR4d", "別集類-宋"},    {"KR4e", "別集類-明"},    {"KR4f", "別集類-清"},     {"KR4g", "別集類-近"},
    {"KR4h", "總集類"},       {"KR4i", "詩文評類"},     {"KR4j", "詞曲類"},        {"KR5a", "洞真部"},
    {"KR5b", "洞玄部"},       {"KR5c", "洞神部"},       {"KR5d", "太玄部"},        {"KR5e", "太平部"},
    {"KR5f", "太清部"},       {"KR5g", "正一部"},       {"KR5h", "續道藏"},        {"KR5i", "清代道教文獻"},
    {"KR5j", "敦煌道教文獻"}, {"KR6a", "阿含部類"},     {"KR6b", "本緣部類"},      {"KR6c", "般若部類"},
    {"KR6d", "法華部類"},     {"KR6e", "華嚴部類"},     {"KR6f", "寶積部類"},      {"KR6g", "涅槃部類"},
    {"KR6h", "大集部類"},     {"KR6i", "經集部類"},     {"KR6j", "密教部類"},      {"KR6k", "律部類"},
    {"KR6l", "毘曇部類"},     {"KR6m", "中觀部類"},     {"KR6n", "瑜伽部類"},      {"KR6o", "論集部類"},
    {"KR6p", "淨土宗部類"},   {"KR6q", "禪宗部類"},     {"KR6r", "史傳部類"},      {"KR6s", "事彙部類"},
    {"KR6t", "續諸宗(日本)"}, {"KR6u", "敦煌寫本部類"}, {"KR6v", "新編部類"},
};

// It is constexpr so that the checks below can run while compiling.
constexpr bool ByCode(const CodeName& a, const CodeName& b) {
    return a.code < b.code;
}
// An entry out of order stops the compilation; otherwise the binary search could miss names that
// are in the table.
static_assert(std::is_sorted(std::begin(kBranches), std::end(kBranches), ByCode));
static_assert(std::is_sorted(std::begin(kClasses), std::end(kClasses), ByCode));

template <size_t N>
std::string_view Find(const CodeName (&table)[N], std::string_view code) {
    // The search lands on the first entry not below the code, which need not be the code itself:
    // "KR3m" lands on "KR4a" and "KR6w" on the end. Hence both tests before the name is returned.
    auto it = std::lower_bound(std::begin(table), std::end(table), code,
                               [](const CodeName& entry, std::string_view c) { return entry.code < c; });
    return it != std::end(table) && it->code == code ? it->name : std::string_view();
}

}  // namespace

std::string_view KanripoBranchName(std::string_view branchCode) {
    return Find(kBranches, branchCode);
}

std::string_view KanripoClassName(std::string_view classCode) {
    return Find(kClasses, classCode);
}
