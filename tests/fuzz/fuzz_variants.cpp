// The variant table "yitizi.txt" from random bytes, with folding and the
// expansion of a random keyword text checked against a plain expansion.
//
// Input: keyword units u8, keyword UTF-16LE, table bytes (the rest).
#include <algorithm>
#include <vector>

#include "text/codeconverter.h"
#include "search/index.h"
#include "search/varianttable.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

bool IsSeparator(char16_t u) {
    return u == u' ' || u == u'\u3000';
}

int FirstGroup(const std::vector<std::vector<uint32_t>>& groups, uint32_t cp) {
    for (size_t g = 0; g < groups.size(); ++g) {
        if (std::find(groups[g].begin(), groups[g].end(), cp) != groups[g].end()) return int(g);
    }
    return -1;
}

// Every combination of the units' alternatives, joined and split again the way
// the renderer does, distinct keywords in order of first appearance. Empty
// when the text is outside what this plain form handles.
bool PlainExpansion(const std::vector<std::vector<uint32_t>>& groups, std::u16string_view text,
                    std::vector<std::u16string>& keywords) {
    std::vector<std::vector<char16_t>> choices;
    size_t product = 1;
    for (char16_t u : text) {
        if (IsHighSurrogate(u) || IsLowSurrogate(u)) return false;
        std::vector<char16_t>& alternatives = choices.emplace_back();
        int g = FirstGroup(groups, u);
        if (g < 0) {
            alternatives.push_back(u);
            continue;
        }
        for (uint32_t member : groups[g]) {
            // Members that split words or need two units are handled differently.
            if (member == 0 || member > 0xFFFF || IsSeparator(char16_t(member)) ||
                IsHighSurrogate(char16_t(member)) || IsLowSurrogate(char16_t(member))) {
                return false;
            }
            alternatives.push_back(char16_t(member));
        }
        if (alternatives.empty()) return false;
        product *= alternatives.size();
        if (product > 512) return false;
    }
    std::vector<size_t> pick(choices.size(), 0);
    for (;;) {
        std::u16string form;
        for (size_t i = 0; i < choices.size(); ++i) form += choices[i][pick[i]];
        size_t i = 0;
        while (i < form.size()) {
            if (IsSeparator(form[i])) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < form.size() && !IsSeparator(form[end])) ++end;
            std::u16string word = form.substr(i, end - i);
            if (std::find(keywords.begin(), keywords.end(), word) == keywords.end()) keywords.push_back(word);
            i = end;
        }
        size_t k = choices.size();
        while (k > 0 && ++pick[k - 1] == choices[k - 1].size()) pick[--k] = 0;
        if (k == 0) return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentReporter();
    FuzzInput in(data, size);
    const std::u16string text = in.Utf16(in.U8() % 48);
    const std::string_view table = in.Rest();

    std::vector<std::vector<uint32_t>> groups = ParseVariantTable(table);
    WriteFuzzFile(FuzzFolder() / "yitizi.txt", table);
    CIndex index;
    FUZZ_CHECK(index.LoadVariantTable(FuzzFolder()));
    if (groups.size() > size_t(kMaxVariantGroups)) groups.resize(kMaxVariantGroups);
    FUZZ_CHECK(index.VariantGroups() == groups);

    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        const uint32_t cp = CodePointAt(text, i, units);
        i += units;
        int32_t slot = -5;
        const int group = FirstGroup(groups, cp);
        FUZZ_CHECK(index.FoldVariant(cp, slot) == (group >= 0));
        FUZZ_CHECK(slot == (group >= 0 ? kFirstVariantSlot + group : -5));
    }

    const std::vector<std::u16string> forms = index.ExpandVariants(text);
    for (const std::u16string& form : forms) FUZZ_CHECK(!form.empty());
    std::vector<std::u16string> expected;
    if (PlainExpansion(groups, text, expected)) FUZZ_CHECK(forms == expected);
    return 0;
}
