/*
 * Wires the master recorder, the mixer's per-deck recording and the Icecast streamer to the
 * window. connect installs handlers on all three; disconnect, which the destructor also runs,
 * clears them so none calls back into a destroyed object. Events that may arrive off the
 * user-interface thread are passed through post before they touch the window. Menus and the stream
 * check box drive the start and stop commands, and results reach the window through optional
 * callbacks, with announce falling back to the status field. Recording settings and the output
 * folder come from ConfigManager.
 */
#include "gui/recording_streaming_commands.h"

#include <filesystem>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <wx/defs.h>

#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/engine/audio_engine.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "audio/sources/stream_handler.h"
#include "audio/streaming/icecast_streamer.h"
#include "config/config_manager.h"
#include "gui/user_prompts.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// Keeps only the last path component, e.g. 'rec/show.wav' gives 'show.wav'.
std::string base_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Translated patterns are only known at run time, hence fmt::runtime.
std::string fill(const std::string& pattern, const std::string& value) {
    return fmt::format(fmt::runtime(pattern), value);
}

}  // namespace

RecordingStreamingCommands::RecordingStreamingCommands(Recorder& recorder,
                                                       IcecastStreamer& streamer, Mixer& mixer,
                                                       ConfigManager& settings,
                                                       UserPrompts& prompts,
                                                       wxWindow* dialog_parent, Callbacks callbacks)
    : recorder_(recorder),
      streamer_(streamer),
      mixer_(mixer),
      settings_(settings),
      prompts_(prompts),
      dialog_parent_(dialog_parent),
      callbacks_(std::move(callbacks)) {}

// Clears every handler, so the recorder, mixer and streamer cannot call into this object once it
// is gone.
RecordingStreamingCommands::~RecordingStreamingCommands() {
    disconnect();
}

void RecordingStreamingCommands::connect() {
    // connected_ lets disconnect return at once when the handlers were never installed or are
    // already cleared.
    connected_ = true;
    // The master recorder reports on this thread, inside its start and stop.
    recorder_.on_recording_started = [this](const std::string& path) { recording_started(path); };
    recorder_.on_recording_stopped = [this](const std::string& path, std::int64_t frames) {
        recording_stopped(path, frames);
    };
    // Write failures come from the writer thread; the recorder's texts are
    // English and reach the status bar and the listener as they are.
    recorder_.on_error = [this](const std::string& message) {
        // The message is copied into the posted work, since the caller's reference may be gone by
        // the time the work runs.
        post([this, message] { report_announce(message); });
    };
    mixer_.on_deck_recording_started = [this](int deck_id, const std::string& path) {
        post([this, deck_id, path] { deck_recording_started(deck_id, path); });
    };
    mixer_.on_deck_recording_stopped = [this](int deck_id, const std::string& path,
                                              std::int64_t frames) {
        post([this, deck_id, path, frames] { deck_recording_stopped(deck_id, path, frames); });
    };
    streamer_.on_streaming_started = [this](const std::string& url) {
        // The text is built on the calling thread; an empty address gives the short form.
        const std::string text =
            url.empty() ? _("Livestream started") : fill(_("Livestream started: {}"), url);
        post([this, text] { streaming_started(text); });
    };
    // The stop path and the frame count are not used.
    streamer_.on_streaming_stopped = [this](const std::string&, std::int64_t) {
        post([this] { streaming_stopped(); });
    };
    streamer_.on_error = [this](const std::string& message) {
        post([this, message] { streaming_error(message); });
    };
    streamer_.on_connection_event = [this](IcecastStreamer::ConnectionEvent event,
                                           bool reconnecting) {
        post([this, event, reconnecting] { streaming_connection_event(event, reconnecting); });
    };
}

void RecordingStreamingCommands::disconnect() {
    if (!connected_)
        return;
    connected_ = false;
    recorder_.on_recording_started = nullptr;
    recorder_.on_recording_stopped = nullptr;
    recorder_.on_error = nullptr;
    mixer_.on_deck_recording_started = nullptr;
    mixer_.on_deck_recording_stopped = nullptr;
    streamer_.on_streaming_started = nullptr;
    streamer_.on_streaming_stopped = nullptr;
    streamer_.on_error = nullptr;
    streamer_.on_connection_event = nullptr;
}

// ---- Master recording --------------------------------------------------------

void RecordingStreamingCommands::toggle_recording() {
    // While recording, the command only stops. The report arrives through on_recording_stopped.
    if (recorder_.is_recording()) {
        recorder_.stop_recording();
        return;
    }
    const auto directory = choose_output_directory();
    // Without a folder nothing starts.
    if (!directory)
        return;
    // A failed start reports through the recorder's on_error.
    recorder_.start_recording("", *directory);
}

void RecordingStreamingCommands::recording_started(const std::string& path) {
    report_announce(fill(_("Recording: {}"), base_name(path)));
    if (callbacks_.master_recording_changed)
        callbacks_.master_recording_changed(true);
}

void RecordingStreamingCommands::recording_stopped(const std::string& path, std::int64_t) {
    report_announce(fill(_("Recording stopped: {}"), base_name(path)));
    if (callbacks_.master_recording_changed)
        callbacks_.master_recording_changed(false);
}

// ---- Deck recording ------------------------------------------------------------

void RecordingStreamingCommands::toggle_deck_recording(Deck& deck) {
    if (mixer_.is_deck_recording(deck.deck_id)) {
        mixer_.stop_deck_recording(deck.deck_id);
        return;
    }
    const auto directory = choose_output_directory();
    if (!directory)
        return;
    // The deck recorder gets its format from the settings before each start, so settings changes
    // apply to the next deck recording.
    mixer_.set_recorder_config(recorder_config());
    // Unlike a master start, a failed deck start is reported here with an error box.
    if (!mixer_.start_deck_recording(deck.deck_id, *directory))
        show_box(fill(_("Failed to start recording for {}"), deck.name()), _("Error"),
                 wxOK | wxICON_ERROR);
}

void RecordingStreamingCommands::deck_recording_started(int deck_id, const std::string& path) {
    const std::string detail = deck_name(deck_id) + " \xE2\x86\x92 " + base_name(path);
    report_announce(fill(_("Recording started: {}"), detail));
    if (callbacks_.deck_recording_changed)
        callbacks_.deck_recording_changed(deck_id);
}

void RecordingStreamingCommands::deck_recording_stopped(int deck_id, const std::string& path,
                                                        std::int64_t) {
    const std::string detail = deck_name(deck_id) + " \xE2\x86\x92 " + base_name(path);
    report_announce(fill(_("Recording stopped: {}"), detail));
    if (callbacks_.deck_recording_changed)
        callbacks_.deck_recording_changed(deck_id);
}

// Falls back to 'Deck ' plus the id when no deck has that id, e.g. 'Deck 3' for id 3.
std::string RecordingStreamingCommands::deck_name(int deck_id) const {
    if (const Deck* deck = mixer_.get_deck_by_id(deck_id))
        return deck->name();
    return "Deck " + std::to_string(deck_id);
}

std::optional<std::string> RecordingStreamingCommands::choose_output_directory() {
    // A stored folder is used without any question; only an empty or missing setting leads to the
    // prompt.
    const std::string stored = settings_.get("Recorder", "output_directory", "").value_or("");
    if (!stored.empty())
        return stored;
    // The folder chosen here serves this recording only.
    return prompts_.choose_directory(dialog_parent_, _("Choose recording output directory"));
}

// The sample rate comes from the running engine and the channel count is fixed at 2. The rest
// comes from the Recorder section, with defaults of 16, wav, 192 and 30 seconds of pre-roll.
Record RecordingStreamingCommands::recorder_config() const {
    Record config;
    config.set("sample_rate", Value(std::int64_t{mixer_.audio_engine.sample_rate}));
    config.set("channels", Value(std::int64_t{2}));
    config.set("bit_depth", Value(settings_.getint("Recorder", "bit_depth", 16)));
    config.set("format", Value(settings_.get("Recorder", "format", "wav").value_or("wav")));
    config.set("bitrate", Value(settings_.getint("Recorder", "bitrate", 192)));
    config.set("pre_roll_seconds", Value(settings_.getfloat("Recorder", "pre_roll_seconds", 30.0)));
    return config;
}

Record RecordingStreamingCommands::streaming_config() const {
    return AudioCore::streaming_config(settings_);
}

// ---- Live stream -----------------------------------------------------------------

bool RecordingStreamingCommands::livestream_active() const {
    // A stream that is reconnecting counts as active, so the toggle and the check box stop it
    // instead of starting another.
    return streamer_.is_streaming() || streamer_.is_reconnecting();
}

bool RecordingStreamingCommands::can_start_livestream() const {
    // Stopping is possible whenever a stream is active; starting needs a complete configuration.
    return livestream_active() || streamer_.is_configured();
}

void RecordingStreamingCommands::show_streaming_configuration_error() {
    // With no reason given, the box text is empty.
    const std::string reason = streamer_.get_configuration_error().value_or("");
    show_box(reason, _("Streaming Settings Incomplete"), wxOK | wxICON_INFORMATION);
}

bool RecordingStreamingCommands::start_livestream(bool show_errors) {
    // The configuration is reread from the settings on every start, so edits made since the last
    // start take effect.
    streamer_.update_config(streaming_config());
    if (!streamer_.is_configured()) {
        if (show_errors)
            show_streaming_configuration_error();
        // Every return path refreshes the streaming controls, so the check box and the menu match
        // the streamer even after a failure.
        update_streaming_ui();
        return false;
    }
    if (!streamer_.start_streaming()) {
        if (show_errors) {
            // The streamer's own last error is shown when there is one; otherwise a generic text
            // is used.
            std::string error = streamer_.last_error();
            if (error.empty())
                error = _("Failed to start livestream.");
            show_box(error, _("Streaming Error"), wxOK | wxICON_ERROR);
        }
        update_streaming_ui();
        return false;
    }
    update_streaming_ui();
    return true;
}

void RecordingStreamingCommands::stop_livestream() {
    // The stop is requested with true. apply_streaming_settings uses false for its brief stop
    // before a restart.
    streamer_.stop_streaming(true);
    update_streaming_ui();
}

void RecordingStreamingCommands::toggle_livestream() {
    if (livestream_active())
        stop_livestream();
    else
        start_livestream(true);
}

void RecordingStreamingCommands::stream_check_box_changed(bool checked) {
    // Nothing is done when the box already matches the streamer, as after a refresh has set it.
    if (checked == livestream_active())
        return;
    if (checked)
        start_livestream(true);  // a failure unchecks the box through the refresh
    else
        stop_livestream();
}

void RecordingStreamingCommands::update_streaming_ui() {
    // Both flags are sent: whether a stream is running or reconnecting, and whether starting one
    // is possible.
    if (callbacks_.streaming_ui_changed)
        callbacks_.streaming_ui_changed(livestream_active(), can_start_livestream());
}

void RecordingStreamingCommands::streaming_started(const std::string& message) {
    report_announce(message);
    update_streaming_ui();
}

void RecordingStreamingCommands::streaming_stopped() {
    report_announce(_("Livestream stopped"));
    update_streaming_ui();
}

void RecordingStreamingCommands::streaming_error(const std::string& message) {
    // Streamer errors go to the status field only, not through announce.
    report_status(message);
    update_streaming_ui();
}

std::string RecordingStreamingCommands::connection_event_text(
    IcecastStreamer::ConnectionEvent event, bool reconnecting) {
    using Event = IcecastStreamer::ConnectionEvent;
    // reconnecting chooses between the text that promises another try and the final one;
    // back_on_air and gave_up ignore it.
    switch (event) {
        case Event::lost:
            return reconnecting ? _("Livestream connection lost. Reconnecting.")
                                : _("Livestream connection lost.");
        case Event::not_connected:
            return reconnecting ? _("Livestream could not connect. Reconnecting.")
                                : _("Livestream could not connect.");
        case Event::back_on_air:
            return _("Livestream back on air");
        case Event::login_refused:
            return reconnecting ? _("Livestream login refused by the server. Retrying.")
                                : _("Livestream login refused by the server.");
        case Event::gave_up:
            return _("Livestream login refused by the server. Livestream stopped.");
    }
    // Reached only for a value outside the listed events, and the empty text is still announced.
    return {};
}

void RecordingStreamingCommands::streaming_connection_event(IcecastStreamer::ConnectionEvent event,
                                                            bool reconnecting) {
    report_announce(connection_event_text(event, reconnecting));
    update_streaming_ui();
}

void RecordingStreamingCommands::apply_streaming_settings() {
    const bool auto_reconnect = settings_.getboolean("Streaming", "auto_reconnect", true);
    // Defaults when unset: reconnecting on and a wait of 5.
    const int reconnect_wait = static_cast<int>(settings_.getint("Streaming", "reconnect_wait", 5));
    for (int index = 0; index < mixer_.num_decks; ++index) {
        Deck* deck = mixer_.get_deck(index);
        // Only stream decks take reconnect settings; file decks are skipped.
        if (!deck || !deck->is_stream())
            continue;
        // A sound-card input is not a stream handler and keeps its settings.
        auto handler = std::dynamic_pointer_cast<StreamHandler>(deck->stream_handler());
        // The handler keeps its own attempt limit; only the on/off switch and the wait change.
        if (handler)
            handler->set_reconnect_settings(auto_reconnect, reconnect_wait,
                                            handler->max_reconnect_attempts());
    }
    // A running stream is stopped, reconfigured and started again so the new settings reach its
    // connection. A stopped stream only takes the new configuration.
    const bool was_streaming = livestream_active();
    if (was_streaming)
        streamer_.stop_streaming(false);
    streamer_.update_config(streaming_config());
    if (was_streaming && !streamer_.start_streaming()) {
        // The box is handed to post, which runs it later when a post callback is set and at once
        // otherwise.
        post([this] {
            show_box(_("Livestream could not be restarted with the new settings."),
                     _("Streaming Error"), wxOK | wxICON_ERROR);
        });
    }
    update_streaming_ui();
}

// ---- Reports -----------------------------------------------------------------------

void RecordingStreamingCommands::report_status(const std::string& text) {
    if (callbacks_.status)
        callbacks_.status(text);
}

void RecordingStreamingCommands::report_announce(const std::string& text) {
    // Without an announce callback, the text goes to the status field.
    if (callbacks_.announce)
        callbacks_.announce(text);
    else
        report_status(text);
}

// Without a post callback, the work runs at once on whichever thread called.
void RecordingStreamingCommands::post(std::function<void()> work) {
    if (callbacks_.post)
        callbacks_.post(std::move(work));
    else
        work();
}

// The answer from the box is ignored.
void RecordingStreamingCommands::show_box(const std::string& text, const std::string& title,
                                          long style) {
    prompts_.message_box(dialog_parent_, text, title, style);
}

}  // namespace tarvio
