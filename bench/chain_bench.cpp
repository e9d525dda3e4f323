// The line chain alone: one pass of the corpus, held in memory, goes through
// cifsplit::Splitter into outputs that only count, so no system call is timed.
// Beside it the reader alone, which tells the rules' share from the cutting of lines.
//
// The corpus folder is CIFSPLIT_CORPUS_DIR from the environment, else the one
// next to the project.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "chain/output_files.h"
#include "chain/splitter.h"

namespace {

namespace fs = std::filesystem;

// Accepts every name and keeps only counts, so that the chain is all that is measured.
class CountingFiles final : public cifsplit::OutputFiles {
public:
    void create(std::string_view) override { ++files; }
    void write(std::string_view head, std::string_view tail) override
    {
        ++lines;
        bytes += head.size() + tail.size() + 1;
    }
    void close() override {}

    std::size_t files = 0;
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

// The corpus files in sorted order, each ending in LF, as the input builder joins them.
const std::string& corpus()
{
    static const std::string bytes = [] {
        const char* env = std::getenv("CIFSPLIT_CORPUS_DIR");
        const fs::path dir = env ? fs::path(env) : fs::path(CIFSPLIT_CORPUS);
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".cif")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!all.empty() && all.back() != '\n')
                all.push_back('\n');
        }
        if (all.empty()) {
            std::fprintf(stderr, "chain_bench: no .cif files in %s\n", dir.c_str());
            std::exit(1);
        }
        return all;
    }();
    return bytes;
}

std::size_t corpus_lines()
{
    return static_cast<std::size_t>(std::count(corpus().begin(), corpus().end(), '\n'));
}

void set_line_counters(benchmark::State& state, std::size_t lines)
{
    const auto per_run = static_cast<double>(lines);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
    state.counters["input_lines"] = per_run;
    // Time per input line, shown in seconds with an SI prefix (n = ns).
    state.counters["per_line"] = benchmark::Counter(
        per_run, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Chain(benchmark::State& state)
{
    const std::string& input = corpus();
    const cifsplit::ChainSettings settings;
    CountingFiles out;
    for (auto _ : state) {
        cifsplit::LineReader reader(std::string_view(input), "corpus");
        out = CountingFiles{};
        // The header buffer is large; kept off the stack.
        auto splitter = std::make_unique<cifsplit::Splitter>(reader, out, settings);
        splitter->run();
        benchmark::DoNotOptimize(out.lines);
    }
    set_line_counters(state, corpus_lines());
    state.counters["files"] = static_cast<double>(out.files);
    state.counters["lines_out"] = static_cast<double>(out.lines);
}
BENCHMARK(BM_Chain)->Unit(benchmark::kMicrosecond);

void BM_ReaderOnly(benchmark::State& state)
{
    const std::string& input = corpus();
    std::size_t records = 0;
    for (auto _ : state) {
        cifsplit::LineReader reader(std::string_view(input), "corpus");
        cifsplit::Line line;
        records = 0;
        while (reader.read(line))
            ++records;
        benchmark::DoNotOptimize(records);
    }
    set_line_counters(state, corpus_lines());
}
BENCHMARK(BM_ReaderOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
