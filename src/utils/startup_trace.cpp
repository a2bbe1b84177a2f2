/*
 * Implements the start-up trace with one Trace record, built lazily and shared by every mark. The
 * first call to enabled() or mark() builds it, reading the environment switch, the start time and
 * the calling thread's id. When the trace is on, it also prints how long the process ran before
 * that call. mark() then prints the elapsed milliseconds and labels the thread as "interface" or
 * by its system id and name.
 */
#include "utils/startup_trace.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace tarvio {
namespace {

using Clock = std::chrono::steady_clock;

long thread_id() {
    return static_cast<long>(::syscall(SYS_gettid));
}

// Milliseconds the process ran before this call, from the start time the
// kernel keeps (clock ticks since boot); negative when unknown.
double ms_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or ')', so the fields are parsed from
    // after the last ')'.
    const auto end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos)
        return -1;
    // Adding 2 skips the ')' and the space after it, leaving the state as the first field read.
    std::istringstream fields(text.substr(end_of_name + 2));
    std::string field;
    // Field 22 of the line; the state is field 3, the first after the name.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long start_ticks = 0;
    if (!(fields >> start_ticks))
        return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Example: 1000.5 s since boot, a start of 99900 ticks and 100 ticks per second (999.0 s) give
    // 1500 ms.
    return (now.tv_sec + now.tv_nsec / 1e9 - start_ticks / ticks_per_second) * 1000.0;
}

struct Trace {
    bool on = std::getenv("TARVIO_STARTUP_TRACE") != nullptr;
    Clock::time_point start = Clock::now();
    long interface_thread = thread_id();

    Trace() {
        if (on)
            std::fprintf(stderr, "tarvio trace: process start about %.0f ms before main\n",
                         ms_since_process_start());
    }
};

Trace& trace() {
    static Trace instance;
    return instance;
}

}  // namespace

bool StartupTrace::enabled() noexcept {
    return trace().on;
}

void StartupTrace::mark(const char* step) noexcept {
    const Trace& t = trace();
    if (!t.on)
        return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t.start).count();
    const long id = thread_id();
    if (id == t.interface_thread) {
        std::fprintf(stderr, "tarvio trace: %7.1f ms [interface] %s\n", ms, step);
        return;
    }
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::fprintf(stderr, "tarvio trace: %7.1f ms [thread %ld %s] %s\n", ms, id, name, step);
}

}  // namespace tarvio
