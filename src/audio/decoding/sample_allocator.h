// SampleAllocator: the allocator of decoded audio. Two differences from
// std::allocator, both for loading long files quickly:
// - resize() leaves new samples uninitialised (the decoder writes every one
//   of them), saving a pass over hundreds of megabytes;
// - large buffers ask the system for huge pages, so filling them takes a few
//   hundred page faults instead of hundreds of thousands.
//
// Threads: stateless, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvio {

template <typename T>
class SampleAllocator : public std::allocator<T> {
  public:
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = SampleAllocator<U>;
    };

    SampleAllocator() noexcept = default;
    template <typename U>
    SampleAllocator(const SampleAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        T* p = std::allocator<T>::allocate(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= 4 * kHuge) {
            auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
            auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
            if (end > begin)
                madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        }
#endif
        return p;
    }

    /// Default-initialisation: no zeros written for plain numbers.
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const SampleAllocator<U>&) const noexcept {
        return true;
    }
};

/// Interleaved samples of decoded audio.
using SampleBuffer = std::vector<float, SampleAllocator<float>>;

}  // namespace tarvio
