// Counts calls to the C allocator (malloc, calloc, realloc, free and the
// aligned forms) made on threads that asked for it. A test binary that links
// malloc_counter.cpp replaces these functions with its own, which count and
// then forward to glibc's (__libc_malloc and its kin). Unlike
// allocation_counter, which sees only operator new, this sees what C
// libraries allocate too; operator new reaches malloc, so C++ allocations
// count as well.
//
// Threads: each thread switches its own counting; the count is an atomic.
#pragma once

namespace tarvio::test {

/// Starts or stops counting C allocator calls on the calling thread.
void count_malloc_calls_on_this_thread(bool on);
/// C allocator calls counted so far, on every counting thread.
long counted_malloc_calls();

}  // namespace tarvio::test
