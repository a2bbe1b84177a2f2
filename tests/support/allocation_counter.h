// Counts heap allocations and releases made on threads that asked for it,
// through replacements of the global operator new and delete. A test binary
// that links allocation_counter.cpp gets them; a thread switches counting
// on for the stretch of code that must not touch the heap.
//
// Threads: each thread switches its own counting; the counts are atomics.
#pragma once

namespace tarvio::test {

/// Starts or stops counting on the calling thread.
void count_heap_use_on_this_thread(bool on);
/// Allocations and releases counted so far, on every counting thread.
long counted_heap_use();

}  // namespace tarvio::test
