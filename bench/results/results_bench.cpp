// What a search result becomes after the search: concordance lines, their
// sort orders, the distribution over the contents tree, the sorted list and
// the export, for one common character over a whole collection: the folder
// named by QUVO_RESULTS_BENCH_DATA, else the sample collection of the
// checkout (for 之: about 34,000 pages and 78,000 hits).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "catalog/concordance.h"
#include "catalog/hitdistribution.h"
#include "catalog/resultexport.h"
#include "catalog/resultorder.h"
#include "search/index.h"

namespace {

const std::u16string kWord = u"之";

// The shared input of all benchmarks here. entries and counts run in parallel: counts[i] holds the
// hits of entries[i].
struct Collection {
    CIndex index;
    CContentsModel model;
    std::vector<uint32_t> entries, counts;  // the index's result set
    std::vector<SearchNodeTag> results;     // every category's records, in the list's page order
    bool ready = false;
};

// Loads the collection on the first call and keeps it until the process ends. A failed load is
// kept too, with ready still false, and is not tried again.
Collection& Data() {
    static Collection* data = [] {
        auto* c = new Collection;
        std::filesystem::path folder = std::filesystem::path(QUVO_SOURCE_DIR) / "sample";
        if (const char* named = std::getenv("QUVO_RESULTS_BENCH_DATA")) folder = named;
        fprintf(stderr, "collection: %s\n", folder.c_str());
        if (c->index.Open(folder, "Index", kIndexWhole) != 1 || !c->model.Load(folder / "quvo.dir")) return c;
        // The search gets a copy, so kWord stays unchanged for the concordances, which mark the
        // same word.
        std::u16string query = kWord;
        // The second argument turns variants on; MakeConcordance passes true as well, so that
        // marking and search agree.
        c->index.SearchAll(query, true);
        c->entries = c->index.GetResultEntries();
        c->counts = c->index.GetResultCounts();
        // Goes through the root's direct children and appends the records of each, so results are
        // grouped by category until the sort below.
        for (const auto& category : c->model.Root()->children) {
            std::vector<SearchNodeTag> records;
            BuildSearchResults(*category, c->entries, c->counts, records);
            c->results.insert(c->results.end(), records.begin(), records.end());
        }
        SortSearchResults(c->results, ResultOrder{});
        c->ready = true;
        return c;
    }();
    return *data;
}

// Comes first in each benchmark, which must return when this is false. The first call also loads
// the collection, and so keeps loading out of the timed loops.
bool Ready(benchmark::State& state) {
    if (Data().ready) return true;
    state.SkipWithError("no collection: make one with scripts/make-sample.sh or set QUVO_RESULTS_BENCH_DATA");
    return false;
}

// Gives a new concordance over all result pages. It is built from the collection's file list, so
// the collection has to outlive it.
CConcordance MakeConcordance(Collection& c) {
    return CConcordance(c.index.FileList(), MarkedKeywordText(c.index, kWord, true), kTargetWhole,
                        ResultEntries(c.results));
}

// What a concordance view shows at once.
void BM_ConcordanceFirst1000(benchmark::State& state) {
    if (!Ready(state)) return;
    Collection& c = Data();
    size_t pages = 0;
    for (auto _ : state) {
        // A new concordance and an empty list for each iteration, so that no iteration profits
        // from lines gathered before. Building the concordance is part of the time.
        CConcordance concordance = MakeConcordance(c);
        std::vector<ConcordanceLine> lines;
        concordance.Fill(lines, 1000);
        // Shows how many pages had to be read for the first 1000 lines; the counter keeps the
        // value of the last iteration.
        pages = concordance.PagesRead();
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["pages_read"] = double(pages);
}
BENCHMARK(BM_ConcordanceFirst1000)->Unit(benchmark::kMillisecond);

// Every line, then sorted by left context: what a sort of the view waits for.
void BM_ConcordanceAllSortedLeft(benchmark::State& state) {
    if (!Ready(state)) return;
    Collection& c = Data();
    size_t count = 0;
    for (auto _ : state) {
        CConcordance concordance = MakeConcordance(c);
        std::vector<ConcordanceLine> lines;
        concordance.FillAll(lines);
        // Timed together with the filling, unlike BM_SortLines, which measures the sort by itself.
        SortConcordance(lines, ConcordanceOrder::kLeft);
        count = lines.size();
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = double(count);
    state.counters["pages"] = double(c.results.size());
}
BENCHMARK(BM_ConcordanceAllSortedLeft)->Unit(benchmark::kMillisecond);

void BM_SortLines(benchmark::State& state) {
    if (!Ready(state)) return;
    Collection& c = Data();
    // Lines are gathered once, before the loop, and are not timed.
    CConcordance concordance = MakeConcordance(c);
    std::vector<ConcordanceLine> all;
    concordance.FillAll(all);
    const auto order = ConcordanceOrder(state.range(0));
    for (auto _ : state) {
        // The sort works in place, so each iteration needs a fresh unsorted copy; otherwise all
        // but the first would sort lines already in order. The pause keeps the copying out of the
        // time.
        state.PauseTiming();
        std::vector<ConcordanceLine> lines = all;
        state.ResumeTiming();
        SortConcordance(lines, order);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetLabel(order == ConcordanceOrder::kLeft    ? "left"
                   : order == ConcordanceOrder::kRight ? "right"
                                                       : "position");
}
// Each argument is the integer value of an order, cast back in the benchmark.
BENCHMARK(BM_SortLines)
    ->Arg(int(ConcordanceOrder::kLeft))
    ->Arg(int(ConcordanceOrder::kRight))
    ->Arg(int(ConcordanceOrder::kPosition))
    ->Unit(benchmark::kMillisecond);

// The chart: per category, then per book of the category with most pages.
void BM_Distribution(benchmark::State& state) {
    if (!Ready(state)) return;
    Collection& c = Data();
    for (auto _ : state) {
        // Counts from the index's raw entries and counts, whereas the second call below counts
        // from the records already built for the list.
        HitDistribution categories = DistributeHits(*c.model.Root(), c.entries, c.counts);
        size_t largest = 0;
        // Strictly greater, so the first of equal bars wins: pages of 5, 9, 9 give index 1. At
        // least one bar is needed, since bars[largest] is read afterwards.
        for (size_t i = 1; i < categories.bars.size(); ++i) {
            if (categories.bars[i].pages > categories.bars[largest].pages) largest = i;
        }
        // Leads from the bar back to its node in the contents tree, whose children the second
        // distribution then covers.
        const ContentsNodeTag* category = c.model.NodeForRecord(categories.bars[largest].record);
        HitDistribution books = DistributeHits(*category, c.results);
        benchmark::DoNotOptimize(books.bars.data());
    }
}
BENCHMARK(BM_Distribution)->Unit(benchmark::kMillisecond);

void BM_SortResults(benchmark::State& state) {
    if (!Ready(state)) return;
    Collection& c = Data();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy in the list's page order, made off the clock, because the sort changes its
        // input.
        std::vector<SearchNodeTag> results = c.results;
        state.ResumeTiming();
        SortSearchResults(results, {ResultSortKey(state.range(0)), true});
        benchmark::DoNotOptimize(results.data());
    }
}
// Both ends are included: the values 0, 1 and 2 are cast to ResultSortKey, so a change in that
// enum changes what is measured.
BENCHMARK(BM_SortResults)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Every row and every concordance line into a CSV file.
void BM_Export(benchmark::State& state) {
    if (!Ready(state)) return;
    Collection& c = Data();
    const bool withLines = state.range(0) != 0;
    // The process id in the name keeps two simultaneous runs from writing to the same file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quvo-bench-export-" + std::to_string(getpid()) + ".csv");
    size_t bytes = 0;
    for (auto _ : state) {
        // Opening with "wb" empties the file, so each iteration writes it from the start. Opening
        // and closing are timed too.
        std::FILE* out = std::fopen(file.c_str(), "wb");
        // Built in both variants, though passed on only when lines are wanted, so its cost is part
        // of the "rows" figure as well.
        CConcordance concordance = MakeConcordance(c);
        // Reset for each iteration, so the counter gives the size of one export and not the sum of
        // them.
        bytes = 0;
        const ExportStatus status = ExportResults(
            c.results, {ExportFormat::kCsv, withLines ? &concordance : nullptr}, [&](std::string_view b) {
                bytes += b.size();
                // A short write returns false to the exporter; any status other than kDone then
                // marks the benchmark as failed.
                return std::fwrite(b.data(), 1, b.size(), out) == b.size();
            });
        std::fclose(out);
        if (status != ExportStatus::kDone) state.SkipWithError("export failed");
    }
    std::filesystem::remove(file);
    state.counters["bytes"] = double(bytes);
    state.SetLabel(withLines ? "rows and lines" : "rows");
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
