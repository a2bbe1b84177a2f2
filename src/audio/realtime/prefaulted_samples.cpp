#include "audio/realtime/prefaulted_samples.h"

#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvio {

PrefaultedSamples::PrefaultedSamples(std::size_t count) : count_(count) {
    if (count_ == 0)
        return;
#if defined(__linux__)
    // Transparent huge pages where the system allows them, written once
    // from here: a few hundred faults for a large ring instead of one per
    // 4 KiB page. (Pages put in place by the kernel with MAP_POPULATE or
    // MADV_POPULATE_WRITE were measured up to 20 times slower to write for
    // the first time on virtual machines: that cost would land on the
    // render thread.)
    const std::size_t bytes = count_ * sizeof(float);
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
        ::madvise(memory, bytes, MADV_HUGEPAGE);
        std::memset(memory, 0, bytes);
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
