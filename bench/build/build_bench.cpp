// Building the full sample collection: the source is the chinese-poetry
// arrangement of scripts/sample/convert.js (made once into a temporary folder,
// or taken from QUVO_SAMPLE_SOURCE).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/builder/collectionwriter.h"
#include "tools/builder/source.h"
#include "tools/builder/sourcereader.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWork = fs::temp_directory_path() / ("quvo-build-bench-" + std::to_string(getpid()));

fs::path SampleSource() {
    if (const char* given = std::getenv("QUVO_SAMPLE_SOURCE")) return given;
    static const fs::path made = [] {
        fs::path source = kWork / "source";
        std::string command = "node '" + std::string(QUVO_SOURCE_DIR) + "/scripts/sample/convert.js' '" +
                              source.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) return fs::path();
        return source;
    }();
    return made;
}

void ReadSample(benchmark::State& state, CollectionContent& content, SourceStats& stats) {
    std::string error;
    if (SampleSource().empty() || !ReadSource(SampleSource(), content, stats, error)) {
        state.SkipWithError(("no sample source: " + error).c_str());
    }
}

// Source folder to finished collection, as quvo-cli build does it: read
// volume by volume, within the memory given in MB (0: the default).
void BM_BuildSample(benchmark::State& state) {
    uint64_t bytes = 0;
    WriteOptions options;
    if (state.range(0)) options.memoryBytes = uint64_t(state.range(0)) << 20;
    for (auto _ : state) {
        std::string error;
        BuildSummary summary;
        std::unique_ptr<CSource> source =
            SampleSource().empty() ? nullptr : OpenSource(SampleSource(), error);
        if (!source || !WriteCollection(*source, kWork / "collection", options, error, &summary)) {
            state.SkipWithError(("no sample source: " + error).c_str());
            break;
        }
        bytes += summary.textBytes;
        state.counters["pages"] = double(summary.pages);
        state.counters["runs"] = double(summary.runs);
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_BuildSample)->Arg(0)->Arg(64)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// The writers alone, from the content already in memory.
void BM_WriteSample(benchmark::State& state) {
    CollectionContent content;
    SourceStats stats;
    ReadSample(state, content, stats);
    for (auto _ : state) {
        std::string error;
        if (!WriteCollection(content, kWork / "collection", {}, error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(int64_t(stats.textBytes * state.iterations()));
}
BENCHMARK(BM_WriteSample)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// The source reader alone.
void BM_ReadSample(benchmark::State& state) {
    uint64_t bytes = 0;
    for (auto _ : state) {
        CollectionContent content;
        SourceStats stats;
        ReadSample(state, content, stats);
        bytes += stats.textBytes;
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReadSample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Removes the temporary folder when the benchmarks end.
struct Cleanup {
    ~Cleanup() { fs::remove_all(kWork); }
} cleanup;

}  // namespace
