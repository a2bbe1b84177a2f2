// time_in_turns: the processor time of two pieces of work measured side by
// side. Each iteration of the benchmark runs `first` `turn` times and then
// `second` `turn` times, so that both meet the same machine (caches, clock,
// neighbours) and their ratio holds on a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include "thread_cpu_clock.h"

namespace tarvio::bench {

/// Thread seconds spent in each of the two over the whole benchmark.
struct TurnSeconds {
    double first = 0.0;
    double second = 0.0;
};

template <typename First, typename Second>
TurnSeconds time_in_turns(benchmark::State& state, int turn, First&& first, Second&& second) {
    TurnSeconds seconds;
    for (auto _ : state) {
        const double start = thread_seconds();
        for (int i = 0; i < turn; ++i)
            first();
        const double between = thread_seconds();
        for (int i = 0; i < turn; ++i)
            second();
        seconds.second += thread_seconds() - between;
        seconds.first += between - start;
    }
    return seconds;
}

}  // namespace tarvio::bench
