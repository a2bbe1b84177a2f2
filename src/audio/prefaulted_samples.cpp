/*
 * Holds a zeroed block of `count` floats. On Linux it is mapped with MAP_POPULATE so the pages are
 * backed before first use; otherwise it is a value-initialised new[]. `mapped_` tells the
 * destructor which release to use.
 */
#include "audio/prefaulted_samples.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvio {

PrefaultedSamples::PrefaultedSamples(std::size_t count) : count_(count) {
    if (count_ == 0)
        return;
#if defined(__linux__)
    // Anonymous pages are zero-filled by the system.
    void* memory = ::mmap(nullptr, count_ * sizeof(float), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    // If mapping fails, the code falls back to the heap.
    if (memory != MAP_FAILED) {
        data_ = static_cast<float*>(memory);
        mapped_ = true;
        return;
    }
#endif
    data_ = new float[count_]();
}

PrefaultedSamples::~PrefaultedSamples() {
#if defined(__linux__)
    if (mapped_) {
        ::munmap(data_, count_ * sizeof(float));
        return;
    }
#endif
    delete[] data_;
}

}  // namespace tarvio
