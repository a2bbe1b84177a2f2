// PrefaultedSamples: a zero-filled array of float samples whose memory is
// all in place when the constructor returns, so that the render thread,
// which writes into it later, never takes the page fault of memory touched
// for the first time. On Linux the array is mapped on transparent huge pages
// and zeroed from user space, which takes a few hundred faults instead of
// one per page (a large recording ring then takes a few milliseconds
// instead of tens) and leaves memory that is fast to write; elsewhere
// it is an ordinary zero-initialised allocation.
//
// Threads: construct and destroy on a control thread; the samples are then
// read and written as their owner arranges.
#pragma once

#include <cstddef>

namespace tarvio {

class PrefaultedSamples {
  public:
    /// `count` samples, all 0.0f. Throws std::bad_alloc when there is no
    /// memory for them.
    explicit PrefaultedSamples(std::size_t count);
    ~PrefaultedSamples();
    PrefaultedSamples(const PrefaultedSamples&) = delete;
    PrefaultedSamples& operator=(const PrefaultedSamples&) = delete;

    float* data() noexcept { return data_; }
    const float* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return count_; }

  private:
    float* data_ = nullptr;
    std::size_t count_ = 0;
    bool mapped_ = false;  // data_ came from mmap, not from new[]
};

}  // namespace tarvio
