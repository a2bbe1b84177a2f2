// Everything in audio/realtime/ may run on the render thread: after
// construction nothing here allocates, takes a lock another thread holds
// while it allocates, loads or waits, or touches a file.
//
// TARVIO_RT_EXPECT(condition, fallback): a precondition of the render path.
// Debug builds stop at once with the condition, file and line on stderr, so
// a broken caller is found in tests; release builds run `fallback` instead
// (for example `return false;` or filling the block with silence), so that a
// broken precondition costs one block, never the show.
//
// Threads: any; the check itself neither allocates nor waits.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tarvio::realtime {

[[noreturn]] inline void expectation_failed(const char* condition, const char* file,
                                            int line) noexcept {
    std::fprintf(stderr, "%s:%d: render-path precondition failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace tarvio::realtime

#ifdef NDEBUG
#define TARVIO_RT_EXPECT(condition, fallback) \
    do {                                      \
        if (!(condition)) [[unlikely]] {      \
            fallback;                         \
        }                                     \
    } while (false)
#else
#define TARVIO_RT_EXPECT(condition, fallback)                                       \
    do {                                                                            \
        if (!(condition)) [[unlikely]]                                              \
            ::tarvio::realtime::expectation_failed(#condition, __FILE__, __LINE__); \
    } while (false)
#endif
