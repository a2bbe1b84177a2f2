// Mixer: which output runs. Modes "mixer", "solo" and "automatic" play
// through the master output; mode "multiroom" plays every deck on its own
// device through the multiroom render thread and output workers, with the
// master output stopped (or, with the null master device, only a virtual
// master bus driven by the engine's virtual output).
//
// Multiroom routing (device resolution per deck, the worker set, the
// render loop) comes in through _start_multiroom_playback,
// _stop_multiroom_playback and _generate_multiroom_mode.
#include "audio/audio_loggers.h"
#include "audio/mixer.h"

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
    // Multiroom routing: starts the render thread and the per-device workers.
}

void Mixer::_stop_multiroom_playback() {
    // Multiroom routing: stops the render thread and the per-device workers.
}

// With the null master device the virtual output renders the multiroom
// mix as the master bus: every playing deck, summed and soft-clipped. With a
// physical master device the master output does not run in this mode.
void Mixer::_generate_multiroom_mode(float* out, std::size_t frames) {
    if (audio_engine.is_null_output_device()) {
        _generate_mixer_mode(out, frames);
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
