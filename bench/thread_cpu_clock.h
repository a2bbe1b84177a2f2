// thread_seconds: the processor time the calling thread has used, in
// seconds. The benchmarks time their work with it, so that time the thread
// spent waiting for the processor on a shared machine does not count.
#pragma once

#include <ctime>

namespace tarvio::bench {

inline double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace tarvio::bench
