// StartupTrace: a switchable trace of the program's start-up. With the
// environment variable TARVIO_STARTUP_TRACE set, every step marked prints
// one line to standard error: milliseconds since the trace began (the
// first mark, at the top of main), the thread that took the step
// ("interface" for the thread that made the first mark, else "thread"
// and its system id and name) and the step. The first line also says how
// long the process ran before main (whole clock ticks of the system, so
// 10 ms steps). Without the variable a mark costs one atomic load.
//
// Threads: mark from any thread; lines are written whole. Never on the
// render path.
#pragma once

namespace tarvio {

class StartupTrace {
  public:
    /// Prints "tarvio trace: <ms> ms [<thread>] <step>" when the trace is on.
    static void mark(const char* step) noexcept;
    /// Whether TARVIO_STARTUP_TRACE was set when the first mark was made.
    static bool enabled() noexcept;
};

}  // namespace tarvio
