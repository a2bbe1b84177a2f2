#include "support/malloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator, under the names it exports for replacements.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Plain zero-initialised thread-local and atomic: reading them allocates
// nothing, so the replacements below can use them from the first call on.
thread_local bool counting = false;
std::atomic<long> counted{0};

void note() noexcept {
    if (counting)
        counted.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace tarvio::test {

void count_malloc_calls_on_this_thread(bool on) {
    counting = on;
}

long counted_malloc_calls() {
    return counted.load();
}

}  // namespace tarvio::test

extern "C" {

void* malloc(std::size_t size) noexcept {
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept {
    note();
    return __libc_realloc(p, size);
}

void free(void* p) noexcept {
    if (p != nullptr)
        note();
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    note();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
