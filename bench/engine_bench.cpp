// The engine's own cost per directory and per file, over the in-memory platform:
// everything a run does except the system's listings, lookups and painting.
#include <benchmark/benchmark.h>

#include "engine/scan_run.h"
#include "tests/host/fake_platform.h"

namespace {

// c:\ holds `branches` folders of `leavesPerBranch` folders of `filesPerLeaf` files.
void plantTree(FakePlatform& fake, int branches, int leavesPerBranch, int filesPerLeaf) {
    fake.addDrive("c:\\");
    for (int b = 0; b < branches; ++b) {
        const std::string branch = "c:\\branch" + std::to_string(b) + "\\";
        fake.addDirectory(branch);
        fake.addDotEntries(branch);
        for (int l = 0; l < leavesPerBranch; ++l) {
            const std::string leaf = branch + "leaf folder " + std::to_string(l) + "\\";
            fake.addDirectory(leaf);
            fake.addDotEntries(leaf);
            for (int f = 0; f < filesPerLeaf; ++f)
                fake.addFile(leaf + "drawing number " + std::to_string(f) + ".dwg");
        }
    }
}

void BM_FullScan(benchmark::State& state) {
    const int branches = static_cast<int>(state.range(0));
    const int leaves = 40;
    const int files = static_cast<int>(state.range(1));
    FakePlatform fake;
    fake.recording = false;
    plantTree(fake, branches, leaves, files);
    const double directories = 23 + branches + branches * leaves;
    const double fileCount = static_cast<double>(branches) * leaves * files;
    for (auto _ : state) {
        fake.pumpCount = 0;
        runScan();
        benchmark::DoNotOptimize(fake.log.size());
    }
    state.counters["directories/s"] = benchmark::Counter(directories, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["files/s"] = benchmark::Counter(fileCount, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// 2,000 leaf folders of 10 files, and of 100 files.
BENCHMARK(BM_FullScan)->Args({50, 10})->Args({50, 100})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
