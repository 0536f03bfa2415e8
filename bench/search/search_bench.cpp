// Term lookup and whole queries over one collection: the folder named by
// QUVO_SEARCH_BENCH_DATA, else the sample collection of the checkout, else a
// synthetic collection of classical-looking text written by the builder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "text/codeconverter.h"
#include "search/index.h"
#include "tools/builder/collectionwriter.h"

namespace {

// Frequent characters first; drawn with a Zipf-like weight so that the lists
// range from very long to short.
const char* const kCharacters =
    "之不也而以其人者子曰為有於無所一大天下君王是此則與民自道心日生事知言行相"
    "可上中得見國乃今時后若必乎聞德仁義禮樂信善正明文武物年月三十二五百千萬"
    "其問學習政治家臣父母兄弟夫婦友朋賢聖愚智勇孝忠敬愛惡好憂喜怒哀死神鬼天"
    "地山水火風雨雲雪花草木竹松馬牛羊犬鳥魚龍虎春夏秋冬東西南北前後左右長短";

std::filesystem::path SyntheticCollection() {
    // The folder is reused as soon as its index file exists, so a change to the generator shows
    // only after the folder has been deleted.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "quvo-bench-search-synthetic";
    if (std::filesystem::exists(folder / "Index-idx.m")) return folder;
    std::u16string alphabet = Utf8ToUtf16(kCharacters);
    CollectionContent content;
    // The fixed seed makes every build produce the same text, which keeps timings of different
    // runs comparable.
    uint32_t state = 12345;
    // A linear congruential generator whose arithmetic wraps at 32 bits. The low bits of such a
    // generator repeat after short periods, so the lowest eight are shifted out before the
    // remainder is taken. n must not be 0.
    const auto next = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    constexpr int kPages = 8000;
    for (int p = 0; p < kPages; ++p) {
        std::u16string text;
        int length = 200 + int(next(600));
        for (int i = 0; i < length; ++i) {
            // Zipf-like: the minimum of two uniform draws favours low ranks.
            uint32_t rank = std::min(next(uint32_t(alphabet.size())), next(uint32_t(alphabet.size())));
            // A third draw sharpens the slope: the first tenth of the ranks receives 1 - 0.9^3, or
            // about 27 percent of the characters.
            rank = std::min(rank, next(uint32_t(alphabet.size())));
            text += alphabet[rank];
            // One character in nine on average is followed by a mark, and two marks in three are
            // commas, which gives the terms with punctuation something to match.
            if (next(9) == 0) text += next(3) ? u"，" : u"。";
        }
        std::string utf8;
        Utf16ToUtf8(text, utf8, true);
        content.pages.push_back(MakePage(2 * p, "p", {{SegmentType::kMain, utf8}}));
    }
    content.variantGroups = {{0x70BA, 0x4E3A}, {0x5F8C, 0x540E}, {0x7121, 0x65E0}};
    std::string error;
    if (!WriteCollection(content, folder, {}, error)) {
        fprintf(stderr, "synthetic collection: %s\n", error.c_str());
        std::exit(1);
    }
    return folder;
}

// A folder named by the environment is returned unchecked; if it holds no usable index, OpenIndex
// ends the program.
std::filesystem::path DataFolder() {
    if (const char* data = std::getenv("QUVO_SEARCH_BENCH_DATA")) return data;
    std::filesystem::path sample = std::filesystem::path(QUVO_SOURCE_DIR) / "sample";
    if (std::filesystem::exists(sample / "Index-idx.m")) return sample;
    return SyntheticCollection();
}

// The index is opened on the first call and shared by the term and query benchmarks, which fetch
// it before their timed loops. It is never deleted, so no destructor runs at exit.
CIndex& OpenIndex() {
    static CIndex* index = [] {
        auto* opened = new CIndex;
        std::filesystem::path folder = DataFolder();
        fprintf(stderr, "collection: %s\n", folder.c_str());
        if (opened->Open(folder, "Index", kIndexWhole) != 1) std::exit(1);
        return opened;
    }();
    return *index;
}

const std::vector<std::u16string> kTerms = {u"之",         u"子曰",        u"君子",  u"天下之",
                                            u"仁?",        u"?而不",       u"之*以", u"之*以*君子",
                                            u"之*，義*，", u"學*而*時*習", u"龍虎"};

void BM_MatchTerm(benchmark::State& state) {
    const CIndex& index = OpenIndex();
    const std::u16string& term = kTerms[state.range(0)];
    std::string label;
    Utf16ToUtf8(term, label, true);
    state.SetLabel(label);
    std::vector<uint32_t> entries, counts;
    uint64_t hits = 0;
    for (auto _ : state) {
        index.MatchTerm(term, true, entries, counts);
        benchmark::DoNotOptimize(entries.data());
    }
    // Summed after the loop from what the last call left in counts, so that the adding is not
    // timed.
    for (uint32_t c : counts) hits += c;
    state.counters["pages"] = double(entries.size());
    state.counters["hits"] = double(hits);
}
// The range is computed during static initialisation, which follows the order of definition within
// a file, so kTerms has to stay above this line.
BENCHMARK(BM_MatchTerm)->DenseRange(0, int(kTerms.size()) - 1)->Unit(benchmark::kMicrosecond);

void BM_Query(benchmark::State& state) {
    static const std::vector<std::pair<std::u16string, bool>> kQueries = {
        {u"子曰 君子", false}, {u"仁 義 禮 智 信", true}, {u"天下 之*民 ?王", false}, {u"之 不 也", true}};
    CIndex& index = OpenIndex();
    const auto& [text, any] = kQueries[state.range(0)];
    std::string label;
    Utf16ToUtf8(text, label, true);
    state.SetLabel(label + (any ? " (or)" : " (and)"));
    for (auto _ : state) {
        // The table is const and shared by all rounds, so each search gets its own copy; the
        // copying is part of the measured time.
        std::u16string query = text;
        if (any) {
            index.SearchAny(query, true);
        } else {
            index.SearchAll(query, true);
        }
    }
    state.counters["pages"] = double(index.GetResultCount());
}
// The upper bound is written by hand and has to grow with kQueries, or a new query never runs.
BENCHMARK(BM_Query)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_Open(benchmark::State& state) {
    std::filesystem::path folder = DataFolder();
    for (auto _ : state) {
        // A fresh index per round, so its destruction at the end of the body is timed along with
        // the opening.
        CIndex index;
        if (index.Open(folder, "Index", kIndexWhole) != 1) state.SkipWithError("cannot open");
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

}  // namespace
