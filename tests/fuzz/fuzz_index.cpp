// An index of any kind built from random tables, links and blocks, searched
// with random queries over a small alphabet. The collection checker reads the
// same files; where it finds them sound, every word's hits must equal those
// of a plain search over the fully decoded postings.
//
// Input: kind u8, flags u8 (1 variants, 2 "or", 4 last block cut short),
// slots u8 × (character u8, first block u32, last entry u32), links u8 × u32,
// blocks u8 × (head length u16, head, tail length u8, tail), variant table
// length u8 + bytes, then query bytes (each picks a character; 0xFF ends a query).
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "text/codeconverter.h"
#include "search/index.h"
#include "tests/fuzz/fuzzinput.h"
#include "tools/check/collectioncheck.h"

namespace {

constexpr uint32_t kEntries = 8;
constexpr size_t kTables = 1400000;

// Characters of the queries: indexed ones, wildcards, separators and rejected ones.
const char16_t* const kTokens[] = {u"之", u"子",         u"一",     u"二",     u"三",     u"關",     u"关",
                                   u"鳩", u"\U00020000", u"あ",     u"\uF900", u"\uE000", u"*",      u"?",
                                   u"？", u" ",          u"\u3000", u"＊",     u"a",      u"\xD800", u"ー"};
constexpr int kTokenCount = sizeof kTokens / sizeof kTokens[0];
constexpr int kIndexedTokens = 12;

// The slot a chosen table row fills: an indexed character, or a variant class.
int32_t SlotOfChoice(uint8_t choice) {
    choice %= kIndexedTokens + 3;
    if (choice >= kIndexedTokens) return kFirstVariantSlot + (choice - kIndexedTokens);
    size_t units;
    return CharToSlot(CodePointAt(kTokens[choice], 0, units));
}

void WritePageStore(const std::filesystem::path& folder) {
    std::string list(268, '\0'), content;
    list[0] = char(kEntries);
    list[4] = 20;
    for (uint32_t e = 0; e < kEntries; ++e) {
        std::string page =
            "<title>t</title><TD>之子一二三關鳩</TD><TD>之<font size=-1 color=\"#993366\">子</font></TD>";
        for (char& c : page) c = char(c ^ 0x5A);
        content += page;
        std::string name = "\\v\\" + std::to_string(e + 1) + ".htm";
        name.resize(20, '\0');
        list += name;
        for (uint32_t v : {uint32_t(content.size()), uint32_t(page.size())}) {
            for (int i = 0; i < 4; ++i) list += char(v >> (8 * i));
        }
    }
    WriteFuzzFile(folder / "Index-fl.h", list);
    WriteFuzzFile(folder / "Index-fl.cnt", content);
}

uint32_t LoadU32(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The postings of one slot: entry -> positions, read without any checks
// beyond staying inside the files (the checker vouched for the chain).
std::map<uint32_t, std::vector<int64_t>> Decode(const std::string& header, const std::string& data,
                                                int slot) {
    std::map<uint32_t, std::vector<int64_t>> postings;
    uint32_t block = LoadU32(header, size_t(slot) * 4), offset = 0;
    const uint32_t last = LoadU32(header, 1000000 + size_t(slot) * 4);
    auto byte = [&]() -> uint32_t {
        if (offset == 4096) {
            block = LoadU32(header, kTables + size_t(block) * 4);
            offset = 0;
        }
        return uint8_t(data.at(size_t(block) * 4096 + offset++));
    };
    auto number = [&](uint32_t& width) {
        uint32_t b = byte();
        width = b < 0x80 ? 1 : b < 0xC0 ? 2 : 3;
        uint32_t v = width == 1 ? b : b & 0x3F;
        for (uint32_t i = 1; i < width; ++i) v = v << 8 | byte();
        return v;
    };
    uint32_t entry = 0, width;
    for (;;) {
        entry += number(width);
        uint32_t left = byte();
        left |= byte() << 8;
        std::vector<int64_t>& positions = postings[entry];
        int64_t at = 0;
        while (left > 0) {
            at += number(width);
            left -= width;
            positions.push_back(at);
        }
        if (entry == last) return postings;
    }
}

// Hits of one term by the plain reading of the rules: per entry, every
// aligned position of the first segment from which each later segment
// follows at most 300 positions after the one before.
void PlainMatch(const CIndex& index, const std::string& header, const std::string& data,
                std::u16string_view term, bool useVariants, std::vector<uint32_t>& entries,
                std::vector<uint32_t>& counts) {
    struct Cursor {
        int32_t slot;
        int64_t relpos;
        int segment;
    };
    std::vector<Cursor> cursors;
    int segment = 0;
    int64_t pos = 0;
    for (size_t i = 0; i < term.size();) {
        size_t units;
        const uint32_t cp = CodePointAt(term, i, units);
        i += units;
        if (cp == u'*') {
            ++segment;
        } else if (cp == u'?' || cp == 0xFF1F) {
            ++pos;
        } else if (int32_t slot = CharToSlot(cp); slot >= 0) {
            if (useVariants) index.FoldVariant(cp, slot);
            if (index.FirstBlock(slot) == 0xFFFFFFFFu) return;
            cursors.push_back(Cursor{slot, pos++, segment});
        }
    }
    if (cursors.empty()) return;
    std::vector<std::map<uint32_t, std::vector<int64_t>>> lists;
    for (const Cursor& c : cursors) lists.push_back(Decode(header, data, c.slot));
    for (const auto& [entry, unused] : lists[0]) {
        // Aligned positions shared by all cursors of each segment that has any.
        std::map<int, std::set<int64_t>> sets;
        bool everywhere = true;
        for (size_t c = 0; c < cursors.size() && everywhere; ++c) {
            auto it = lists[c].find(entry);
            if (it == lists[c].end()) {
                everywhere = false;
                break;
            }
            std::set<int64_t> aligned;
            for (int64_t p : it->second) aligned.insert(p + pos - cursors[c].relpos - 1);
            auto [slotSet, added] = sets.emplace(cursors[c].segment, aligned);
            if (!added) {
                std::set<int64_t> both;
                for (int64_t a : aligned) {
                    if (slotSet->second.count(a)) both.insert(a);
                }
                slotSet->second = both;
            }
        }
        if (!everywhere) continue;
        std::vector<std::set<int64_t>> chain;
        for (auto& [k, s] : sets) chain.push_back(s);
        // reachable[k] = aligned positions of segment k from which the rest of the chain follows
        std::set<int64_t> reachable = chain.back();
        for (size_t k = chain.size() - 1; k-- > 0;) {
            std::set<int64_t> here;
            for (int64_t x : chain[k]) {
                auto next = reachable.lower_bound(x);
                if (next != reachable.end() && *next - x <= kStarGap) here.insert(x);
            }
            reachable = here;
        }
        if (!reachable.empty()) {
            entries.push_back(entry);
            counts.push_back(uint32_t(reachable.size()));
        }
    }
}

std::string g_header(kTables, '\0');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    InstallSilentReporter();
    const std::filesystem::path& folder = FuzzFolder();
    static const bool once = [&] {
        WritePageStore(folder);
        return true;
    }();
    (void)once;
    FuzzInput in(input, size);
    const int kind = in.U8() % 3;
    const uint8_t flags = in.U8();
    const bool useVariants = flags & 1, any = flags & 2;

    std::string header = g_header;
    std::fill(header.begin(), header.begin() + 400000, '\xFF');
    for (int n = in.U8() % 9; n > 0; --n) {
        const int32_t slot = SlotOfChoice(in.U8());
        const uint32_t first = in.U32(), last = in.U32();
        for (int i = 0; i < 4; ++i) {
            header[size_t(slot) * 4 + i] = char(first >> (8 * i));
            header[1000000 + size_t(slot) * 4 + i] = char(last >> (8 * i));
        }
    }
    for (int n = in.U8() % 17; n > 0; --n) {
        const uint32_t link = in.U32();
        for (int i = 0; i < 4; ++i) header += char(link >> (8 * i));
    }
    std::string data;
    const int blocks = in.U8() % 5;
    for (int b = 0; b < blocks; ++b) {
        const std::string_view head = in.Bytes(in.U16() % 4097);
        const std::string_view tail = in.Bytes(in.U8());
        // A whole block: head at its start, tail at its end, filler between.
        std::string block(head);
        if (b + 1 < blocks || !(flags & 4)) {
            block.resize(4096, '\x01');
            block.replace(4096 - tail.size(), tail.size(), tail);
        }
        data += block;
    }
    const std::string_view table = in.Bytes(in.U8());
    std::vector<std::u16string> queries(1);
    for (uint8_t b : in.Rest()) {
        if (b == 0xFF) {
            if (queries.size() == 4) break;
            queries.emplace_back();
        } else {
            queries.back() += kTokens[b % kTokenCount];
        }
    }

    static const char* const kBases[] = {"Index", "Index_desc", "Index_content"};
    const std::string base = kBases[kind];
    WriteFuzzFile(folder / (base + "-idx.h"), header);
    WriteFuzzFile(folder / (base + "-idx.m"), data);
    WriteFuzzFile(folder / "yitizi.txt", table);

    CIndex index;
    FUZZ_CHECK(index.Open(folder, "Index", kind) == 1);
    CheckReport report;
    CheckIndex(base + "-idx.h", header, base + "-idx.m", data, kEntries,
               uint32_t(index.VariantGroups().size()), report);
    // A class slot without a group is never looked up, so it does not spoil the comparison.
    const bool sound = report.Clean();

    for (std::u16string& query : queries) {
        // Every word alone, against the plain search when the files are sound.
        std::u16string_view rest(query);
        while (!rest.empty()) {
            const size_t space = std::min(rest.find(u' '), rest.size());
            const std::u16string_view word = rest.substr(0, space);
            rest.remove_prefix(std::min(space + 1, rest.size()));
            if (word.empty() || word.size() > size_t(kTermBufferUnits)) continue;
            std::vector<uint32_t> entries, counts;
            index.MatchTerm(word, useVariants, entries, counts);
            FUZZ_CHECK(entries.size() == counts.size());
            FUZZ_CHECK(std::adjacent_find(entries.begin(), entries.end(), std::greater_equal<>()) ==
                       entries.end());
            for (uint32_t c : counts) FUZZ_CHECK(c > 0);
            if (sound) {
                std::vector<uint32_t> plainEntries, plainCounts;
                PlainMatch(index, header, data, word, useVariants, plainEntries, plainCounts);
                FUZZ_CHECK(entries == plainEntries && counts == plainCounts);
            }
        }
        const std::u16string original = query;
        const bool searched = any ? index.SearchAny(query, useVariants) : index.SearchAll(query, useVariants);
        FUZZ_CHECK(searched == (CheckQuery(original).kind == QueryProblem::kNone));
        FUZZ_CHECK(query.find(u' ') == std::u16string::npos || !searched);
        const auto& entries = index.GetResultEntries();
        FUZZ_CHECK(int(entries.size()) == index.GetResultCount());
        FUZZ_CHECK(std::set<uint32_t>(entries.begin(), entries.end()).size() == entries.size());
        for (size_t i = 0; i < entries.size() && i < 3; ++i) {
            std::string html;
            FUZZ_CHECK(index.RenderPage(entries[i], html, query,
                                        kind == 0   ? 0
                                        : kind == 2 ? 1
                                                    : 2,
                                        useVariants) >= 0);
        }
    }
    return 0;
}
