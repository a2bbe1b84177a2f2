// RecordingStreamingCommands: the window's side of recording and of the live
// stream. It starts and stops the master recording and single decks'
// recordings (asking for a folder when none is set), starts, stops and
// toggles the live stream with its checks, turns what the recorder, the
// mixer's deck recorders and the streamer report into status texts and
// announcements (the live stream's start once the server has taken it, its
// losses, returns and refused logins), builds the recorder and streamer
// configurations from the settings, and puts changed streaming settings
// into effect (restarting a running stream quietly).
//
// It asks the user through UserPrompts (folder chooser, message boxes) and
// reports what the window must show through its callbacks, so that it runs
// the same with or without a window. It keeps no recording or streaming
// state of its own: the recorder, the mixer and the streamer are asked each
// time.
//
// Threads: every member runs on the user-interface thread. The notifications
// of the streamer and of the deck recorders arrive on other threads (writer
// threads, the render thread, the streamer's reconnects); connect() installs
// handlers that only hand them to callbacks.post, which must run them later
// on the user-interface thread. The master recorder reports on the
// user-interface thread, inside start_recording and stop_recording.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "audio/streaming/icecast_streamer.h"
#include "utils/record.h"

class wxWindow;

namespace tarvio {

class ConfigManager;
class Deck;
class Mixer;
class Recorder;
class UserPrompts;

class RecordingStreamingCommands {
  public:
    /// What the window shows; each callback may be empty.
    struct Callbacks {
        /// A message for status field 0.
        std::function<void(const std::string&)> status;
        /// A message for status field 0 that is also spoken.
        std::function<void(const std::string&)> announce;
        /// Runs the function later on the user-interface thread (any thread
        /// may call it). Empty: the function runs at once.
        std::function<void(std::function<void()>)> post;
        /// The master recording started (true) or stopped (false).
        std::function<void(bool recording)> master_recording_changed;
        /// A deck's recording started or stopped: rows and panel refreshed.
        std::function<void(int deck_id)> deck_recording_changed;
        /// The live stream controls must show this state.
        std::function<void(bool streaming, bool can_start)> streaming_ui_changed;
    };

    RecordingStreamingCommands(Recorder& recorder, IcecastStreamer& streamer, Mixer& mixer,
                               ConfigManager& settings, UserPrompts& prompts,
                               wxWindow* dialog_parent, Callbacks callbacks);
    /// Runs disconnect().
    ~RecordingStreamingCommands();
    RecordingStreamingCommands(const RecordingStreamingCommands&) = delete;
    RecordingStreamingCommands& operator=(const RecordingStreamingCommands&) = delete;

    /// Installs the handlers of the recorder's, the streamer's and the
    /// mixer's notifications.
    void connect();
    /// Removes them; only once the streamer and the mixer have stopped
    /// (their threads would otherwise still call them).
    void disconnect();

    // ---- Master recording --------------------------------------------------
    /// Stops a running master recording, otherwise starts one.
    void toggle_recording();
    void recording_started(const std::string& path);
    void recording_stopped(const std::string& path, std::int64_t frames);

    // ---- Deck recording ------------------------------------------------------
    /// Stops the deck's recording, otherwise starts one.
    void toggle_deck_recording(Deck& deck);
    void deck_recording_started(int deck_id, const std::string& path);
    void deck_recording_stopped(int deck_id, const std::string& path, std::int64_t frames);

    /// The configuration of recordings from section Recorder at the
    /// engine's rate.
    Record recorder_config() const;
    /// The streamer's configuration from section Streaming.
    Record streaming_config() const;

    // ---- Live stream ---------------------------------------------------------
    /// A stream runs or waits to reconnect: the controls offer to stop it.
    bool livestream_active() const;
    /// True while active, otherwise whether the streamer is configured.
    bool can_start_livestream() const;
    void show_streaming_configuration_error();
    /// True when the stream runs.
    bool start_livestream(bool show_errors = true);
    void stop_livestream();
    void toggle_livestream();
    /// The "Enable Livestream" box was set to `checked` by the user.
    void stream_check_box_changed(bool checked);
    /// Sends the current state through streaming_ui_changed.
    void update_streaming_ui();
    void streaming_started(const std::string& message);
    void streaming_stopped();
    void streaming_error(const std::string& message);
    /// What became of the connection, spoken and in the status bar.
    void streaming_connection_event(IcecastStreamer::ConnectionEvent event, bool reconnecting);
    static std::string connection_event_text(IcecastStreamer::ConnectionEvent event,
                                             bool reconnecting);

    /// New reconnect settings for network-stream decks; the streamer gets
    /// the new configuration, a running stream is restarted with it without
    /// a stop notification.
    void apply_streaming_settings();

  private:
    std::optional<std::string> choose_output_directory();
    std::string deck_name(int deck_id) const;
    void report_status(const std::string& text);
    void report_announce(const std::string& text);
    void post(std::function<void()> work);
    void show_box(const std::string& text, const std::string& title, long style);

    Recorder& recorder_;
    IcecastStreamer& streamer_;
    Mixer& mixer_;
    ConfigManager& settings_;
    UserPrompts& prompts_;
    wxWindow* dialog_parent_;
    Callbacks callbacks_;
    bool connected_ = false;
};

}  // namespace tarvio
