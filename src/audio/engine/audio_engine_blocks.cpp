// AudioEngine: block operations (gain per channel, soft-clipped mixing,
// silence) in their owned and their in-place, allocation-free forms.
#include <algorithm>
#include <cmath>

#include "audio/engine/audio_engine.h"
#include "audio/realtime/block_math.h"

namespace tarvio {

// Works on a copy, so the caller's block is never changed. Only two-channel blocks get the gains;
// a mono or multichannel block comes back as an unchanged copy.
AudioBlock AudioEngine::apply_volume_and_balance(const AudioBlock& block, float left_gain,
                                                 float right_gain) {
    AudioBlock out = block;
    if (out.channels != 2)
        return out;
    apply_gains(out.samples.data(), out.frames(), left_gain, right_gain);
    return out;
}

// The sum takes its channel count and length from the first block. Each block adds only its first
// n samples, so a longer block is cut to that length and a shorter one adds to the start only. The
// total is then soft-clipped.
AudioBlock AudioEngine::mix_audio(const std::vector<AudioBlock>& blocks) const {
    if (blocks.empty())
        return create_silence(static_cast<std::size_t>(buffer_size));
    AudioBlock sum;
    sum.channels = blocks.front().channels;
    sum.samples.assign(blocks.front().samples.size(), 0.0f);
    for (const auto& block : blocks) {
        std::size_t n = std::min(sum.samples.size(), block.samples.size());
        for (std::size_t i = 0; i < n; ++i)
            sum.samples[i] += block.samples[i];
    }
    soft_clip(sum.samples.data(), sum.samples.size());
    return sum;
}

AudioBlock AudioEngine::create_silence(std::size_t frames, int channels) {
    AudioBlock block;
    block.channels = channels;
    // A negative channel count is clamped to zero, which gives an empty sample vector. For
    // example, 256 frames at 2 channels gives 512 zeros, and 256 frames at -1 channels gives none.
    block.samples.assign(frames * static_cast<std::size_t>(std::max(channels, 0)), 0.0f);
    return block;
}

void AudioEngine::apply_gains(float* block, std::size_t frames, float left_gain,
                              float right_gain) noexcept {
    block_math::scale_stereo(block, frames, left_gain, right_gain);
}

void AudioEngine::soft_clip(float* samples, std::size_t count) noexcept {
    block_math::soft_clip(samples, count);
}

}  // namespace tarvio
