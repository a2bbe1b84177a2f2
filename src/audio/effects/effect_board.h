// EffectBoard: what an effect chain runs: its stages in processing order,
// shared ownership of the plug-ins among them, and the channel-major
// scratch the stages work on. A chain builds a new board for every change
// of its switches or slots and publishes it with one atomic pointer swap;
// a board is never changed after it is built, apart from its scratch.
//
// Threads: built on the user-interface thread (it allocates); run() on the
// render thread, by one block at a time; released on the deferred
// releaser's thread once no block can still be running it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "audio/effects/audio_processor.h"
#include "audio/effects/effect_plugin.h"

namespace tarvio {

class EffectBoard {
  public:
    /// Largest number of frames run through the stages at once; longer
    /// blocks are processed in pieces of this size.
    static constexpr std::size_t kMaxChunk = 4096;

    /// `plugins` are the plug-in stages among `stages`, kept alive as long
    /// as the board. Allocates the scratch channels when there are stages;
    /// throws std::bad_alloc when it cannot.
    EffectBoard(std::vector<AudioProcessor*> stages,
                std::vector<std::shared_ptr<EffectPlugin>> plugins);
    EffectBoard(const EffectBoard&) = delete;
    EffectBoard& operator=(const EffectBoard&) = delete;

    std::size_t size() const noexcept { return stages_.size(); }
    bool empty() const noexcept { return stages_.empty(); }

    /// Runs every stage over one interleaved stereo block (frames x 2) in
    /// place. Samples that are not finite numbers enter as silence, and
    /// leave as silence whether a plug-in or the board made them. A stage
    /// that throws ends the run; the exception reaches the caller, and the
    /// piece in progress is left as it came in. Render thread; allocates
    /// nothing.
    void run(float* block, std::size_t frames);

  private:
    const std::vector<AudioProcessor*> stages_;
    const std::vector<std::shared_ptr<EffectPlugin>> plugins_;
    std::vector<unsigned char> stage_is_plugin_;  // per stage: its output needs checking
    std::vector<float> left_;                     // render thread: scratch, kMaxChunk frames
    std::vector<float> right_;
};

}  // namespace tarvio
