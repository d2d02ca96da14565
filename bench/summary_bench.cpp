// The summary's own cost over reports already in memory: what reading a report
// share costs besides the share's listing and files. Two shapes: one report
// listing very many files (a PC that caught everything, or a hostile report
// within the size limit), and an office of PCs with a month of history each.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "cli/reports/report_groups.h"
#include "cli/reports/report_summary.h"

namespace {

using nlohmann::json;

// A report of `computer`, started `daysAgo` days before 2026-12-12, listing
// `files` target files: each a path of its own, one content in two.
std::string reportText(const std::string& computer, int daysAgo, int files) {
    json list = json::array();
    for (int i = 0; i < files; ++i)
        list.push_back({{"path", "d:\\project " + std::to_string(i) + "\\acad.lsp"},
                        {"outcome", i % 3 == 0 ? "failed" : "removed"},
                        {"reason", i % 3 == 0 ? "in-use" : ""},
                        {"sha256", std::string(63, 'a') + (i % 2 == 0 ? "b" : "c")}});
    const int day = 12 - daysAgo % 12;
    return json{{"program", "cadclean-cli"},
                {"computer", computer},
                {"started", "2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T09:00:00+08:00"},
                {"ended", "2026-12-12T09:10:00+08:00"},
                {"mode", "clean"},
                {"files", list},
                {"files_counted", 100000},
                {"counts", {{"found", files}, {"removed", files}, {"failed", 0}}},
                {"safe_mode_advised", false},
                {"stopped", false},
                {"exit_code", 1}}
        .dump();
}

void BM_OneReportOfManyFiles(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const ReportRow row = readReport("q:\\r\\PC-01.json", reportText("PC-01", 0, files));
    for (auto _ : state) {
        const Summary summary = summarize({row}, SummaryOptions());
        benchmark::DoNotOptimize(summaryText(summary).size() + summaryCsv(summary).size() +
                                 summaryHtml(summary, "now").size());
        benchmark::DoNotOptimize(hashGroupsText(groupReports(summary.rows)).size());
    }
    state.counters["files"] = files;
}
BENCHMARK(BM_OneReportOfManyFiles)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_OfficeWithHistory(benchmark::State& state) {
    const int pcs = static_cast<int>(state.range(0));
    const int days = static_cast<int>(state.range(1));
    std::vector<ReportRow> reports;
    std::vector<std::string> expected;
    for (int pc = 0; pc < pcs; ++pc) {
        const std::string computer = "DESIGN-" + std::to_string(pc);
        expected.push_back(computer);
        for (int day = 0; day < days; ++day)
            reports.push_back(
                readReport("q:\\r\\" + computer + "-" + std::to_string(day) + ".json", reportText(computer, day, 3)));
    }
    SummaryOptions options;
    options.expected = expected;
    for (auto _ : state) {
        const Summary summary = summarize(reports, options);
        benchmark::DoNotOptimize(summaryCsv(summary).size());
        std::vector<ReportRow> all = summary.rows;
        all.insert(all.end(), summary.earlier.begin(), summary.earlier.end());
        benchmark::DoNotOptimize(hashGroupsCsv(groupReports(all)).size());
    }
    state.counters["reports"] = static_cast<double>(reports.size());
}
BENCHMARK(BM_OfficeWithHistory)->Args({200, 30})->Args({2000, 30})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
