// MainFrame: what the deck and transport commands need to know about
// recording, the end of a master recording when the window closes, and
// the streamer's configuration. The recording and streaming commands
// themselves build on these.
#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "config/config_manager.h"
#include "gui/main_frame.h"

namespace tarvio {

bool MainFrame::_is_deck_recording(const Deck& deck) const {
    return mixer && mixer->is_deck_recording(deck.deck_id);
}

void MainFrame::_stop_deck_recording(Deck& deck) {
    // Its stop report reaches the window as the recording commands say.
    mixer->stop_deck_recording(deck.deck_id);
}

void MainFrame::_stop_master_recording_quietly() {
    if (!recorder || !recorder->is_recording())
        return;
    // The window is going: the file is finished, nobody is told.
    recorder->on_recording_stopped = nullptr;
    recorder->stop_recording();
}

void MainFrame::_on_toggle_deck_recording(Deck& /*deck*/) {}

void MainFrame::_on_selected_deck_toggle_recording(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (deck && deck->state_value() != Deck::State::empty)
        _on_toggle_deck_recording(*deck);
}

Record MainFrame::_get_streaming_config() const {
    const ConfigManager& settings = *config_manager;
    auto text = [&](const char* key, const char* fallback) {
        return Value(settings.get("Streaming", key, fallback).value_or(fallback));
    };
    auto whole = [&](const char* key, std::int64_t fallback) {
        return Value(settings.getint("Streaming", key, fallback));
    };
    Record config;
    config.set("server", text("server", ""));
    config.set("port", whole("port", 8000));
    config.set("mountpoint", text("mountpoint", "/stream"));
    // The login stays in memory: never logged, never shown.
    config.set("credentials", text("credentials", ""));
    config.set("codec", text("codec", "mp3"));
    config.set("bitrate", whole("bitrate", 192));
    config.set("name", text("name", "Tarvio Live"));
    config.set("description", text("description", ""));
    config.set("genre", text("genre", ""));
    config.set("url", text("url", ""));
    config.set("public", Value(settings.getboolean("Streaming", "public", false)));
    config.set("auto_reconnect", Value(settings.getboolean("Streaming", "auto_reconnect", true)));
    config.set("reconnect_wait", whole("reconnect_wait", 5));
    config.set("queue_blocks", whole("queue_blocks", 128));
    config.set("writer_poll_ms", whole("writer_poll_ms", 100));
    config.set("ffmpeg_close_timeout",
               Value(settings.getfloat("Streaming", "ffmpeg_close_timeout", 5.0)));
    config.set("ffmpeg_loglevel", text("ffmpeg_loglevel", "error"));
    return config;
}

}  // namespace tarvio
