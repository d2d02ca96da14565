// What the footholds watch costs a scan's walk per file listed: the directory
// comparison, the attribute test and the drawing test, over listings of
// drawing folders (every file a drawing or its neighbour) with a few hidden
// files among them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/footholds/beside_drawings.h"

namespace {

struct Listed {
    std::string directory;
    std::string name;
    std::uint32_t attributes;
};

// `folders` folders of `files` files: drawings, their backups and plot files,
// and one hidden lock file a folder, as an office's drawing tree has them.
std::vector<Listed> drawingTree(int folders, int files) {
    std::vector<Listed> listed;
    for (int f = 0; f < folders; ++f) {
        const std::string directory =
            "d:\\projects\\project " + std::to_string(f / 40) + "\\sheets " + std::to_string(f % 40) + "\\";
        for (int i = 0; i < files; ++i) {
            static const char* const kExtensions[] = {".dwg", ".bak", ".plt", ".pdf"};
            listed.push_back({directory, "sheet number " + std::to_string(i) + kExtensions[i % 4], 0x20});
        }
        listed.push_back({directory, "sheet number 0.dwl", 0x22});
    }
    return listed;
}

void BM_BesideDrawingsWatch(benchmark::State& state) {
    const std::vector<Listed> listed = drawingTree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t examined = 0;
    for (auto _ : state) {
        BesideDrawingsWatch watch(
            [&](const std::string&, const std::vector<BesideDrawingsCandidate>& found) { examined += found.size(); });
        for (const Listed& file : listed)
            watch.fileCounted(file.directory, file.name, file.attributes);
        watch.finish();
        benchmark::DoNotOptimize(examined);
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(listed.size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_BesideDrawingsWatch)->Args({2000, 10})->Args({2000, 100})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
