// Mixer: which output runs. Modes "mixer", "solo" and "automatic" play
// through the master output; mode "multiroom" plays every deck on its own
// device through the multiroom render thread and output workers, with the
// master output stopped (or, with the null master device, only a virtual
// master bus driven by the engine's virtual output).
//
// Multiroom routing itself (device resolution per deck, the worker set, the
// render loop) is in mixer_multiroom.cpp.
#include <algorithm>

#include "audio/engine/audio_loggers.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

void Mixer::_apply_output_mode() {
    if (mode_.load() == Mode::multiroom) {
        if (audio_engine.is_null_output_device()) {
            _stop_multiroom_playback();
            if (!audio_engine.is_running())
                _start_playback();
            _emit_routing_warning(
                "Multiroom mode is running without physical outputs; only the virtual master "
                "bus remains available.");
        } else {
            _stop_global_playback();
            _start_multiroom_playback();
        }
        return;
    }
    _stop_multiroom_playback();
    if (!audio_engine.is_running())
        _start_playback();
}

void Mixer::restart_multiroom_routing() {
    if (mode_.load() != Mode::multiroom)
        return;
    _stop_multiroom_playback();
    _apply_output_mode();
}

void Mixer::_start_playback() {
    audio_engine.start_stream([this](float* output, unsigned long frames,
                                     const PaStreamCallbackTimeInfo* time_info,
                                     PaStreamCallbackFlags status) {
        _audio_callback(output, frames, time_info, status);
    });
}

void Mixer::_stop_global_playback() {
    audio_engine.stop_stream();
}

void Mixer::_start_multiroom_playback() {
    if (_multiroom_thread.joinable())
        return;
    _ensure_multiroom_workers();
    _multiroom_stop_event.store(false);
    multiroom_thread_ended_.store(false);
    _multiroom_thread = std::thread([this] {
        _multiroom_loop();
        multiroom_thread_ended_.store(true);
    });
}

void Mixer::_stop_multiroom_playback() {
    if (_multiroom_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(multiroom_wait_mutex_);
            _multiroom_stop_event.store(true);
        }
        multiroom_wake_.notify_all();
        join_stopping_(_multiroom_thread, multiroom_thread_ended_, "multiroom render");
    }
    std::vector<MultiroomOutput> outputs;
    {
        std::lock_guard<std::mutex> lock(workers_mutex_);
        outputs.swap(_multiroom_workers);
        _multiroom_workers.reserve(static_cast<std::size_t>(num_decks) + 1);
    }
    for (auto& output : outputs)
        output.worker->stop();
    std::fill(deck_outputs_.begin(), deck_outputs_.end(), -1);
    std::fill(deck_open_failed_.begin(), deck_open_failed_.end(), 0);
    open_failures_.clear();
    routing_limiter_.clear_all();
}

// With the null master device the virtual output renders the multiroom
// mix as the master bus: every playing deck, summed and soft-clipped. With a
// physical master device the master output does not run in this mode.
void Mixer::_generate_multiroom_mode(float* out, std::size_t frames) {
    if (audio_engine.is_null_output_device()) {
        _render_multiroom_block(out, frames, false);
        return;
    }
    std::fill(out, out + frames * 2, 0.0f);
}

void Mixer::_emit_routing_warning(const std::string& text) {
    mixer_log()->warn("{}", text);
    if (!on_routing_error)
        return;
    try {
        on_routing_error(text);
    } catch (const std::exception& e) {
        mixer_log()->error("Error in routing warning callback: {}", e.what());
    }
}

}  // namespace tarvio
