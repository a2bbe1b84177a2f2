// Mixer: the render path. Everything here runs on the render thread: no
// allocation, no lock that another thread holds for long, no I/O (log lines
// go through RealtimeLog, at most one a second per kind), no hook.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "audio/effects/effect_chain.h"
#include "audio/engine/status_text.h"
#include "audio/mixer/mixer.h"
#include "audio/realtime/block_math.h"
#include "audio/realtime/monotonic_seconds.h"
#include "audio/realtime/realtime_check.h"
#include "audio/realtime/realtime_log.h"
#include "utils/audio_loggers.h"

namespace tarvio {

void Mixer::_audio_callback(float* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time_info,
                            PaStreamCallbackFlags status) noexcept {
    (void)time_info;
    DeferredReleaser::ReaderScope scope(*releaser_);
    if (status != 0) {
        unsigned represented = status_limiter_.on_status(monotonic_seconds());
        if (represented > 1)
            RealtimeLog::instance().warn(mixer_log().get(),
                                         "Audio callback status: {} (occurred {}x)",
                                         StatusText(status).c_str(), represented);
        else if (represented == 1)
            RealtimeLog::instance().warn(mixer_log().get(), "Audio callback status: {}",
                                         StatusText(status).c_str());
    }
    // Blocks come at buffer_size frames; a larger request is served in
    // pieces of that size so that the scratch buffers always suffice.
    std::size_t done = 0;
    const auto total = static_cast<std::size_t>(frames);
    while (done < total) {
        const std::size_t n = std::min(block_capacity_, total - done);
        float* block = master_block_.data();
        try {
            _generate_audio(block, n);
            _process_master_bus(block, n);
            std::memcpy(output + done * 2, block, n * 2 * sizeof(float));
        } catch (const std::exception& e) {
            if (callback_error_limiter_.on_status(monotonic_seconds()) > 0)
                RealtimeLog::instance().error(mixer_log().get(), "Error in audio callback: {}",
                                              e.what());
            block_math::silence(output + done * 2, n);
        } catch (...) {
            if (callback_error_limiter_.on_status(monotonic_seconds()) > 0)
                RealtimeLog::instance().error(mixer_log().get(),
                                              "Error in audio callback: unknown error");
            block_math::silence(output + done * 2, n);
        }
        done += n;
    }
}

void Mixer::_process_master_bus(float* block, std::size_t frames) noexcept {
    block_math::scale(block, frames * 2,
                      static_cast<float>(master_volume.load(std::memory_order_relaxed)));
    master_effects_->process(block, frames);
    // Whatever went wrong above, the device and the taps get numbers.
    block_math::zero_non_finite(block, frames * 2);
    master_meter_.measure(block, frames * 2);
    _handle_master_capture_output(block, frames);
}

void Mixer::_generate_audio(float* out, std::size_t frames) {
    TARVIO_RT_EXPECT(frames <= block_capacity_, {
        block_math::silence(out, frames);
        return;
    });
    switch (mode()) {
        case Mode::mixer:
            _generate_mixer_mode(out, frames);
            return;
        case Mode::solo:
            _generate_solo_mode(out, frames);
            intro_.mix_over(out, frames);
            return;
        case Mode::automatic:
            _generate_automatic_mode(out, frames);
            return;
        case Mode::multiroom:
            _generate_multiroom_mode(out, frames);
            return;
        case Mode::unknown:
            break;
    }
    block_math::silence(out, frames);
}

void Mixer::_generate_mixer_mode(float* out, std::size_t frames) {
    block_math::silence(out, frames);
    renderer_.mix_playing_into(out, deck_block_.data(), frames);
    AudioEngine::soft_clip(out, frames * 2);
}

void Mixer::_generate_solo_mode(float* out, std::size_t frames) {
    block_math::silence(out, frames);
    int handled = -1;
    const int index = active_deck_index.load(std::memory_order_acquire);
    if (index >= 0 && index < num_decks &&
        decks_[static_cast<std::size_t>(index)]->is_playing.load(std::memory_order_acquire)) {
        handled = index;
        if (renderer_.render(index, out, frames) != DeckRenderer::Block::absent)
            renderer_.feed_recorder(index, out, frames);
    }
    // Levels of unheard decks are needed by the level rule in mode "automatic".
    const bool levels_needed =
        automatic_.settings_for_render().level_switch_enabled && mode() == Mode::automatic;
    renderer_.render_unheard(frames, levels_needed, handled);
}

void Mixer::_generate_automatic_mode(float* out, std::size_t frames) {
    if (automatic_.crossfade_active())
        automatic_.render_crossfade(out, frames);
    else
        _generate_solo_mode(out, frames);
    intro_.mix_over(out, frames);
}

// With the null output device the virtual output renders the multiroom
// mix as the master bus: every playing deck, summed and soft-clipped. With a
// physical master device the master output does not run in this mode.
void Mixer::_generate_multiroom_mode(float* out, std::size_t frames) {
    if (audio_engine.is_null_output_device()) {
        multiroom_.render_block(out, frames, false);
        return;
    }
    block_math::silence(out, frames);
}

void Mixer::_handle_master_capture_output(const float* block, std::size_t frames) noexcept {
    if (recorder)
        recorder->push_block(block, frames);
    if (streamer)
        streamer->push_block(block, frames);
    if (loudness)
        loudness->push_block(block, frames);
}

}  // namespace tarvio
