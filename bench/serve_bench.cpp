// Serving an embedded file: lookup, Brotli decompression and, for the
// entry page, the composed security policy.
#include "config/serve.h"

#include <benchmark/benchmark.h>

namespace {

void serve_entry_page(benchmark::State& state)
{
    auto policy = brin::config::build_security_policy();
    for (auto _ : state)
        benchmark::DoNotOptimize(brin::config::serve("brindlemar://localhost/", brin::config::embedded_assets(), policy, [] { return 7u; }));
}
BENCHMARK(serve_entry_page);

} // namespace

BENCHMARK_MAIN();
