/*
 * Replaces each global operator new and delete form with versions built on malloc, aligned_alloc
 * and free. Each allocation, and each release of a non-null pointer, adds one to a shared atomic
 * count, but only while the calling thread has switched counting on. Throwing forms throw
 * std::bad_alloc on failure; the nothrow forms catch it and return null. The switch is
 * thread_local, so heap use on other threads is not counted, while the total adds up over every
 * counting thread.
 */
#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so one thread's switch never counts another thread's allocations; relaxed increments
// suffice because only the total is ever read.
thread_local bool counting = false;
std::atomic<long> counted{0};

void note() {
    if (counting)
        counted.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    note();
    // malloc(0) may return null; asking for one byte keeps a zero-size new from being taken for a
    // failure and throwing.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    note();
    const auto alignment = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment: size 10 with alignment 16
    // rounds to 16, and size 0 rounds to 0, which is then replaced by the alignment itself.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept {
    // Deleting a null pointer is not counted, so `delete nullptr` leaves the count alone;
    // free(nullptr) does nothing.
    if (p != nullptr)
        note();
    std::free(p);
}

}  // namespace

namespace tarvio::test {

void count_heap_use_on_this_thread(bool on) {
    counting = on;
}

long counted_heap_use() {
    return counted.load();
}

}  // namespace tarvio::test

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// The sized and aligned delete forms drop the size and alignment because free needs neither.
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
