// Reading config.ini: time per key for a small and a very large file. A
// reader whose cost grows with the square of the key count shows it as a
// per-key time that rises with the file's size; a linear one stays flat.
#include <string>

#include <benchmark/benchmark.h>

#include "config/ini_document.h"

namespace {

std::string settings_text(int keys) {
    std::string text = "[General]\ntheme = dark\n[Filler]\n";
    for (int i = 0; i < keys; ++i)
        text += "key_" + std::to_string(i) + " = value number " + std::to_string(i) + "\n";
    return text;
}

void BM_ReadSettings(benchmark::State& state) {
    const std::string text = settings_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto document = tarvio::IniDocument::parse(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadSettings)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
