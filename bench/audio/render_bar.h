// The render cost's bars: a benchmark row whose figure has a bar gets the
// label "bar <b> %: met" or "bar <b> %: missed", so that `make bench` says
// in the same run whether the render path is within what it may cost.
#pragma once

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

namespace tarvio::bench {

inline void label_against_bar(benchmark::State& state, double percent_of_block, double bar) {
    char text[64];
    std::snprintf(text, sizeof text, "bar %.2f %%: %s", bar,
                  percent_of_block <= bar ? "met" : "missed");
    state.SetLabel(text);
}

}  // namespace tarvio::bench
