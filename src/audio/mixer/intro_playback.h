// IntroPlayback: one intro clip being played: the decoded clip and the
// next frame to play, kept together in one object so that a block never
// reads one clip with another clip's position. Starting a clip publishes a
// new object; the old one is handed to the DeferredReleaser. A clip that has
// played to its end stays published but gives nothing (position >= frames).
//
// Threads: made on control threads (user interface, switching thread);
// `clip` never changes afterwards; `position` is moved on by the render
// thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "audio/decoding/decoded_audio.h"

namespace tarvio {

struct IntroPlayback {
    explicit IntroPlayback(std::shared_ptr<const DecodedAudio> audio) : clip(std::move(audio)) {}

    const std::shared_ptr<const DecodedAudio> clip;
    std::atomic<std::size_t> position{0};
};

}  // namespace tarvio
