// The column writer on tables of growing size: time per row should stay flat
// (the fitted complexity is reported as O(N)).
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "sample_pages.h"
#include "text/tabwriter.h"

namespace {

// Counts what is written and keeps none of it: the benchmark measures the
// formatting, not a growing string.
class DiscardBuf : public std::streambuf {
public:
    std::size_t written = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        written += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type ch) override {
        ++written;
        return traits_type::not_eof(ch);
    }
};

void BM_TabWriterNetworkTable(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string text = bench::networkTableText(rows);
    DiscardBuf sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        text::TabWriter writer(out, 0, 0, 2, ' ');
        writer.write(text);
        writer.flush();
    }
    benchmark::DoNotOptimize(sink.written);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetComplexityN(static_cast<int64_t>(rows));
}
BENCHMARK(BM_TabWriterNetworkTable)
    ->RangeMultiplier(2)
    ->Range(2'500, 80'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
