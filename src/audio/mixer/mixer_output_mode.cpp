// Mixer: which output runs. Modes "mixer", "solo" and "automatic" play
// through the master output; mode "multiroom" plays every deck on its own
// device through the MultiroomRouter, with the master output stopped (or,
// with the null master device, only a virtual master bus driven by the
// engine's virtual output).
#include "audio/mixer/mixer.h"
#include "utils/audio_loggers.h"

namespace tarvio {

void Mixer::_apply_output_mode() {
    if (mode() == Mode::multiroom) {
        if (audio_engine.is_null_output_device()) {
            multiroom_.stop();
            if (!audio_engine.is_running())
                _start_playback();
            _emit_routing_warning(
                "Multiroom mode is running without physical outputs; only the virtual master "
                "bus remains available.");
        } else {
            _stop_global_playback();
            multiroom_.start();
        }
        return;
    }
    multiroom_.stop();
    if (!audio_engine.is_running())
        _start_playback();
}

void Mixer::restart_multiroom_routing() {
    if (mode() != Mode::multiroom)
        return;
    multiroom_.stop();
    _apply_output_mode();
}

bool Mixer::set_deck_output_device(int deck_id, std::optional<int> device_id,
                                   const std::optional<std::string>& device_name) {
    Deck* deck = get_deck_by_id(deck_id);
    if (deck == nullptr)
        return false;
    deck->set_output_device(device_id, device_name);
    if (mode() == Mode::multiroom)
        restart_multiroom_routing();
    return true;
}

void Mixer::_start_playback() {
    // Never throws: without a device the virtual output renders the master
    // bus and the devices are tried again.
    audio_engine.start_output([this](float* output, unsigned long frames,
                                     const PaStreamCallbackTimeInfo* time_info,
                                     PaStreamCallbackFlags status) {
        _audio_callback(output, frames, time_info, status);
    });
}

void Mixer::_stop_global_playback() {
    audio_engine.stop_stream();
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
