// Parallel passages and near pairs over one collection: the folder named by
// QUVO_SIMILAR_BENCH_DATA, else the sample collection of the checkout.
// Passages of 100 characters are cut from pages spread over the collection,
// as they are and with every tenth character changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "text/codeconverter.h"
#include "search/index.h"
#include "similar/similarpassages.h"

namespace {

std::filesystem::path DataFolder() {
    if (const char* data = std::getenv("QUVO_SIMILAR_BENCH_DATA")) return data;
    return std::filesystem::path(QUVO_SOURCE_DIR) / "sample";
}

CIndex& OpenIndex() {
    static CIndex* index = [] {
        auto* opened = new CIndex;
        const std::filesystem::path folder = DataFolder();
        fprintf(stderr, "collection: %s\n", folder.c_str());
        if (opened->Open(folder, "Index", kIndexWhole) != 1) std::exit(1);
        return opened;
    }();
    return *index;
}

// 100 characters of a page near the given share of the collection (the next
// page long enough), every tenth one changed when asked.
std::u16string Passage(double share, bool changed) {
    CIndex& index = OpenIndex();
    CSimilarSearch search(index);
    for (uint32_t entry = uint32_t(share * index.GetTotal());; ++entry) {
        std::u16string text = search.PageText(entry);
        if (text.size() < 120) continue;
        text = text.substr(10, 100);
        if (changed) {
            for (size_t i = 5; i < text.size(); i += 10) text[i] = u'丁';
        }
        return text;
    }
}

void BM_Similar(benchmark::State& state) {
    const double share = double(state.range(0)) / 10;
    const bool changed = state.range(1) != 0;
    const std::u16string passage = Passage(share, changed);
    std::string label;
    Utf16ToUtf8(passage.substr(0, 8), label, true);
    state.SetLabel(label + "… " + (changed ? "changed" : "as it is"));
    CSimilarSearch search(OpenIndex());
    SimilarResult result;
    for (auto _ : state) result = search.Find(passage, {});
    state.counters["places"] = double(result.matches.size());
    state.counters["candidates"] = double(result.candidates);
    state.counters["top%"] = result.matches.empty() ? 0 : result.matches[0].percent;
}
BENCHMARK(BM_Similar)->ArgsProduct({{1, 3, 5, 7, 9}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Near(benchmark::State& state) {
    static const std::vector<std::u16string> kQueries = {u"明月~故鄉", u"之~也", u"不~不", u"春風~20秋月 -花",
                                                          u"天下 -之"};
    CIndex& index = OpenIndex();
    const std::u16string& text = kQueries[size_t(state.range(0))];
    std::string label;
    Utf16ToUtf8(text, label, true);
    state.SetLabel(label);
    for (auto _ : state) {
        std::u16string query = text;
        index.SearchAll(query, true);
    }
    state.counters["pages"] = double(index.GetResultCount());
}
BENCHMARK(BM_Near)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
