// MainFrame: the program's one top-level window and the composition root of
// its interface. It is given the audio core (engine, recorder, streamer,
// mixer with its decks, speech manager, background decoders), connects its
// notifications, owns the settings store, the theme manager and the deck
// commands, builds the panels (MixerPanel, DeckListPanel, ActiveDeckPanel,
// which own their controls and report through callbacks), carries the
// three-field status bar and ends the program in a fixed order when it is
// closed. The construction sequence calls one builder per collaborator.
//
// The handlers keep their place on the window; where a controller owns a
// command's logic (DeckCommands for sources, intro files, rename, unload,
// the readiness check and the new-source rule) they hand it the deck and
// show what it reports. The class is split into files by concern:
//   main_frame.cpp                 construction, builders, callbacks,
//                                  status bar, window size
//   main_frame_layout.cpp          the layout: builds and wires the panels
//   main_frame_deck_list.cpp       deck rows, active-deck panel, selection,
//                                  play boxes
//   main_frame_deck_commands.cpp   deck command handlers; the panel's
//                                  volume/balance/mute/loop
//   main_frame_deck_playback.cpp   play, stop, seeking, jump to time
//   main_frame_deck_menu.cpp       deck context menu and output devices
//   main_frame_transport.cpp       modes, active deck, master volume,
//                                  global transport, position and meter
//   main_frame_shortcuts.cpp       handlers of the keyboard table
//   main_frame_project.cpp         modified flag, title, unsaved changes
//   main_frame_recording.cpp       recording, live stream, Options and
//                                  settings applied while running, handed
//                                  to RecordingStreamingCommands and
//                                  SettingsApplier
//   main_frame_close.cpp           view toggles, theme, the close sequence
//   main_frame_journal.cpp         the show journal and its restore at start
//   main_frame_playlist_sleep.cpp  M3U import/export and the sleep timer,
//                                  handed to M3UPlaylistService and SleepTimer
//   main_frame_help.cpp            the Help menu, handed to HelpCommands
//   main_frame_effects.cpp         the effects dialog (EffectsDialog)
//   menu_bar.cpp, keyboard_shortcuts.cpp   the menu bar and the key table
//
// Threads: everything here runs on the user-interface thread, except
// _on_active_deck_changed (any thread; it only posts), the core's preload
// workers and the start-up device listing (device_list_worker_, started
// after the first idle), whose results are posted back. Other threads reach the window only
// through CallAfter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "config/project_data.h"
#include "utils/record.h"

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxContextMenuEvent;
class wxKeyEvent;
class wxListEvent;
class wxMenu;
class wxMenuEvent;
class wxMenuItem;
class wxMouseEvent;
class wxPaintEvent;
class wxPanel;
class wxRadioButton;
class wxSizer;
class wxSizeEvent;
class wxSlider;
class wxStaticBoxSizer;
class wxStaticText;
class wxStatusBar;
class wxTimerEvent;
class wxWindow;

namespace tarvio {

class AudioCore;
class AudioEngine;
class ConfigManager;
class ActiveDeckPanel;
class Deck;
class DeckCommands;
class DeckListPanel;
class EffectsDialog;
class FirstIdle;
class HelpCommands;
class KeyCommandRouter;
class LevelBar;
class LoudnessReport;
class M3UPlaylistService;
class MixerPanel;
class PluginFaultCollector;
class PresenterEar;
class OutputDeviceNotices;
class ProjectCommands;
class ResetLoudnessCommand;
class RecordingStreamingCommands;
class StreamDeckWatch;
class SettingsApplier;
class IcecastStreamer;
class Mixer;
class Recorder;
class TTSManager;
class ShowJournal;
class SleepTimer;
class SleepTimerConfig;
class ThemeManager;
class UniversalListCtrl;
class UserPrompts;
class FileReader;
struct OutputDeviceInfo;

class MainFrame : public wxFrame {
  public:
    /// Builds everything in the fixed construction order around `core`;
    /// `prompts` answers the window's questions (file, text and device
    /// choosers, message boxes, pop-up menus); null: the real dialogs.
    explicit MainFrame(std::shared_ptr<AudioCore> core,
                       std::unique_ptr<UserPrompts> prompts = nullptr);
    ~MainFrame() override;

    // ---- Owned objects and the core's parts, in construction order -----
    std::unique_ptr<ConfigManager> config_manager;
    AudioEngine* audio_engine = nullptr;
    /// The master recorder and the live streamer: the mixer's taps.
    Recorder* recorder = nullptr;
    IcecastStreamer* streamer = nullptr;
    Mixer* mixer = nullptr;
    TTSManager* tts_manager = nullptr;
    std::unique_ptr<ThemeManager> theme_manager;

    std::string current_project_file;
    bool _project_modified = false;

    // ---- Controls -----------------------------------------------------------
    MixerPanel& mixer_panel() const { return *mixer_panel_; }
    /// The deck list, owned by its panel.
    UniversalListCtrl* deck_listbox = nullptr;
    ActiveDeckPanel& active_deck_panel() const { return *active_deck_panel_; }
    wxStatusBar* statusbar = nullptr;
    /// Reports on demand and the track-end and dead-air alarms.
    PresenterEar& presenter_ear() const { return *presenter_ear_; }
    LoudnessReport& loudness_report() const { return *loudness_report_; }
    ResetLoudnessCommand& reset_loudness() const { return *reset_loudness_; }

    // ---- Menu items kept for later changes (see menu_bar.h) ---------------
    /// The File menu's Recent Files submenu.
    wxMenuItem* import_m3u_item = nullptr;
    wxMenuItem* export_m3u_item = nullptr;
    wxMenu* recent_menu = nullptr;
    wxMenu* deck_menu = nullptr;
    wxMenuItem* load_file_item = nullptr;
    wxMenuItem* load_url_item = nullptr;
    wxMenuItem* load_input_item = nullptr;
    wxMenuItem* set_intro_item = nullptr;
    wxMenuItem* clear_intro_item = nullptr;
    wxMenu* deck_output_device_menu = nullptr;
    /// The Deck menu's output-device radio items with their device index
    /// (absent: "Use Global Default").
    std::vector<std::pair<wxMenuItem*, std::optional<int>>> deck_output_device_items;
    wxMenuItem* rename_item = nullptr;
    wxMenuItem* unload_item = nullptr;
    wxMenuItem* record_deck_menu_item = nullptr;
    wxMenuItem* play_all_item = nullptr;
    wxMenuItem* stop_all_item = nullptr;
    wxMenuItem* play_active_item = nullptr;
    wxMenuItem* stop_active_item = nullptr;
    wxMenuItem* toggle_loop_item = nullptr;
    wxMenuItem* toggle_mute_item = nullptr;
    wxMenuItem* jump_to_item = nullptr;
    wxMenuItem* statusbar_item = nullptr;
    wxMenuItem* level_meter_item = nullptr;
    wxMenuItem* theme_item = nullptr;
    wxMenuItem* effects_menu_item = nullptr;
    wxMenuItem* sleep_timer_menu_item = nullptr;
    wxMenuItem* record_menu_item = nullptr;
    wxMenuItem* stream_menu_item = nullptr;
    wxMenuItem* website_item = nullptr;

    /// Runs the keys of the keyboard table and the menu bar wherever the
    /// focus is (keyboard_shortcuts.cpp builds it).
    std::unique_ptr<KeyCommandRouter> key_router;
    /// Tools: "Return to Main Output Device", enabled while the master
    /// output plays elsewhere (see OutputDeviceNotices).
    wxMenuItem* return_to_main_device_item = nullptr;

    // ---- Timers and guards ----------------------------------------------------
    wxTimer _position_timer;
    bool _slider_dragging = false;
    wxTimer _sleep_timer;
    bool _updating_deck_listbox = false;

    // ---- Construction (main_frame.cpp, main_frame_layout.cpp) ----------------
    void _create_menu_bar();
    void _create_ui();
    void _create_status_bar();
    void _apply_window_settings();
    void _setup_callbacks();
    void apply_tts_settings();

    // ---- Deck list and active-deck panel (main_frame_deck_list.cpp) --------
    bool _is_missing_local_deck_file(const Deck& deck) const;
    bool _mark_deck_file_missing(Deck& deck);
    void _update_deck_listbox();
    void _update_deck_panel(int deck_id);
    void _update_active_deck_controls();
    Deck* _get_selected_deck() const;
    void _sync_listbox_selection(int deck_index);
    void _on_deck_listbox_select(wxListEvent& event);
    void _on_deck_play_checked(wxListEvent& event);
    void _on_deck_listbox_key(wxKeyEvent& event);
    void _on_deck_context_menu(wxContextMenuEvent& event);
    void _set_active_volume_value_label(int percent);
    void _set_active_balance_value_label(int percent);
    void _wrap_active_deck_status();
    void _on_active_controls_resize(wxSizeEvent& event);

    // ---- Deck commands (main_frame_deck_commands.cpp) ------------------------
    void _apply_new_source_rule(Deck& deck);
    void _on_deck_load_file(Deck& deck);
    void _on_deck_load_url(Deck& deck);
    void _on_deck_load_soundcard_input(Deck& deck);
    void _on_deck_set_intro_file(Deck& deck);
    void _on_deck_clear_intro_file(Deck& deck);
    void _on_selected_deck_load_file(wxCommandEvent& event);
    void _on_selected_deck_load_url(wxCommandEvent& event);
    void _on_selected_deck_load_soundcard_input(wxCommandEvent& event);
    void _on_selected_deck_set_intro_file(wxCommandEvent& event);
    void _on_selected_deck_clear_intro_file(wxCommandEvent& event);
    void _on_active_rename();
    void _on_active_unload();
    void _on_active_toggle_loop();
    void _on_active_toggle_mute();
    void _on_active_volume_change(wxCommandEvent& event);
    void _on_active_balance_change(wxCommandEvent& event);
    void _on_active_mute_change(wxCommandEvent& event);
    void _on_active_loop_change(wxCommandEvent& event);

    // ---- Playing, seeking, preloading (main_frame_deck_playback.cpp) ---------
    void _on_active_play_pause(wxCommandEvent& event);
    void _on_active_stop(wxCommandEvent& event);
    bool _ensure_deck_ready_for_playback(Deck& deck);
    void _show_deck_playback_error(Deck& deck, const std::string& message);
    std::string _get_missing_file_status_message(const Deck& deck) const;
    void _on_seek_forward(wxCommandEvent& event);
    void _on_seek_backward(wxCommandEvent& event);
    void _on_seek_forward_large(wxCommandEvent& event);
    void _on_seek_backward_large(wxCommandEvent& event);
    void _on_jump_to_time(wxCommandEvent& event);
    void _preload_deck_audio(Deck& deck);

    // ---- Deck context menu and output devices (main_frame_deck_menu.cpp) -----
    struct OutputDeviceChoices {
        std::vector<std::string> labels;
        std::vector<std::optional<int>> values;
        std::vector<OutputDeviceInfo> devices;
    };
    OutputDeviceChoices _get_output_device_choices();
    /// A radio submenu of output devices for the deck `get_deck` gives when an
    /// item is chosen; with `store_items` the items go to
    /// deck_output_device_items.
    wxMenu* _create_deck_output_device_menu(std::function<Deck*()> get_deck = nullptr,
                                            bool store_items = false);
    /// The Deck menu's submenu: "Use Global Default" at once; the devices
    /// present now are listed by a worker and join it when it is done.
    wxMenu* _create_start_up_output_device_menu();
    void _update_deck_output_device_menu_items();
    void _apply_deck_output_device(Deck& deck, std::optional<int> device_index,
                                   const std::string& device_name);
    void _on_active_menu(wxCommandEvent& event);
    void _show_deck_context_menu(wxWindow* window);

    // ---- Modes, transport, meters (main_frame_transport.cpp) -----------------
    void _set_mode(const std::string& mode);
    void _set_mode_with_ui(const std::string& mode);
    void _on_mixer_mode_changed(std::string_view old_mode, std::string_view new_mode);
    wxRadioButton* _get_current_mode_radio() const;
    void _on_active_deck_changed(int old_index, int new_index);
    void _update_active_deck_ui(int deck_index);
    void _on_master_volume_change(wxCommandEvent& event);
    void _set_master_volume_value_label(int percent);
    void _on_global_play_pause(wxCommandEvent& event);
    void _on_global_stop(wxCommandEvent& event);
    void _update_global_play_button();
    void _update_all_deck_panels();
    void _on_position_timer(wxTimerEvent& event);
    void _update_position_display(Deck& deck);
    void _on_position_slider_down(wxMouseEvent& event);
    void _on_position_slider_up(wxMouseEvent& event);
    void _on_active_position_change(wxCommandEvent& event);
    void _update_level_meter(Deck& deck);
    void _on_level_bar_paint(wxPaintEvent& event);
    void _on_toggle_level_meter(wxCommandEvent& event);

    // ---- Keyboard table handlers (main_frame_shortcuts.cpp) ------------------
    void _on_deck_shortcut(int deck_index);
    void _on_next_deck(wxCommandEvent& event);
    void _on_previous_deck(wxCommandEvent& event);
    void _on_mute_active_deck(wxCommandEvent& event);
    void _on_loop_active_deck(wxCommandEvent& event);
    void _on_shortcut_load_file(wxCommandEvent& event);
    void _on_shortcut_load_url(wxCommandEvent& event);
    void _on_shortcut_load_soundcard_input(wxCommandEvent& event);
    void _on_shortcut_rename(wxCommandEvent& event);
    void _on_shortcut_unload(wxCommandEvent& event);
    void _on_deck_volume_change(int step);
    void _on_deck_balance_change(int step);
    void _on_master_volume_shortcut(int step);
    void _on_jump_to_panel(wxCommandEvent& event);

    // ---- Menus (menu_bar.cpp) --------------------------------------------------
    void _update_deck_menu_items();
    void _on_menu_open(wxMenuEvent& event);

    // ---- Help menu, handed to HelpCommands (main_frame_help.cpp) ----------------
    void _on_help(wxCommandEvent& event);
    void _on_website(wxCommandEvent& event);
    void _on_about(wxCommandEvent& event);
    HelpCommands& help_commands() const { return *help_commands_; }

    // ---- Project state (main_frame_project.cpp) --------------------------------
    void _mark_project_modified();
    void _clear_project_modified();
    void _update_window_title();
    bool _check_unsaved_changes();
    void _on_new_project(wxCommandEvent& event);
    void _on_open_project(wxCommandEvent& event);
    void _on_save_project(wxCommandEvent& event);
    void _on_save_project_as(wxCommandEvent& event);
    void _save_project(const std::string& path);
    ProjectData _get_project_data() const;
    void _load_project_data(const ProjectData& data);
    void _reset_to_defaults();
    void _update_mixer_ui();
    void _update_recent_files_menu();
    void _on_recent_file(const std::string& entry);
    void _on_clear_recent_files(wxCommandEvent& event);
    /// Opens the project named on the command line; false (after its
    /// message box) when it could not be read.
    bool open_project_at_start_up(const std::string& path);
    /// Opens a project handed over by a second start, as Open Project does.
    void open_project_from_second_start(const std::string& path);
    /// Offers the show a journal kept from a run that did not end cleanly,
    /// then starts journaling this run; true when the show was restored.
    bool restore_show_from_journal();

    // ---- Recording, streaming, settings (main_frame_recording.cpp) -------------
    // Forwarders to RecordingStreamingCommands and SettingsApplier.
    void _on_toggle_recording(wxCommandEvent& event);
    void _on_toggle_deck_recording(Deck& deck);
    void _on_selected_deck_toggle_recording(wxCommandEvent& event);
    void _on_toggle_deck_recording_shortcut(wxCommandEvent& event);
    /// The streamer's configuration from section Streaming.
    Record _get_streaming_config() const;
    Record _get_recorder_config() const;
    bool _can_start_livestream() const;
    bool _start_livestream(bool show_errors = true);
    void _stop_livestream();
    void _on_toggle_livestream(wxCommandEvent& event);
    void _on_active_stream_change(wxCommandEvent& event);
    void _update_streaming_ui();
    void _on_options(wxCommandEvent& event);
    void apply_audio_settings(const std::string& previous_device);
    void apply_automation_settings();
    void apply_recorder_settings();
    void apply_streaming_settings();
    RecordingStreamingCommands& recording_streaming() const { return *recording_streaming_; }
    SettingsApplier& settings_applier() const { return *settings_applier_; }

    // ---- Effects dialog (main_frame_effects.cpp) --------------------------------
    /// The one open effects dialog; emptied when it closes.
    EffectsDialog* _effects_dialog = nullptr;
    void _on_show_effects_dialog(wxCommandEvent& event);

    // ---- Playlists and sleep timer (main_frame_playlist_sleep.cpp) -------------
    void _on_import_m3u(wxCommandEvent& event);
    void _on_export_m3u(wxCommandEvent& event);
    void _on_sleep_timer(wxCommandEvent& event);
    void _on_return_to_main_output_device();
    std::optional<double> _get_sleep_timer_remaining_seconds() const;
    void _start_sleep_timer(const SleepTimerConfig& config);
    void _cancel_sleep_timer();
    void _on_sleep_timer_elapsed(wxTimerEvent& event);
    void _execute_sleep_timer_action(const std::string& action);
    bool _shutdown_computer();

    // ---- View, theme, close (main_frame_close.cpp) -----------------------------
    void _apply_current_theme();
    void _on_theme_changed(const std::string& theme);
    void _on_toggle_theme(wxCommandEvent& event);
    void _on_toggle_statusbar(wxCommandEvent& event);
    void _on_exit(wxCommandEvent& event);
    void _on_close(wxCloseEvent& event);

  protected:
    /// Speaks a text through the speech manager (tests listen here).
    virtual void _speak(const std::string& text);
    /// What answers the window's questions.
    UserPrompts& user_prompts() const { return *prompts_; }

  private:
    /// Reaches the window's private helpers in tests.
    friend struct MainFrameTestAccess;

    // ---- Status and dialogs ----------------------------------------------------
    /// Writes a message to status field 0.
    void _set_status(const std::string& text);
    /// Writes a message to status field 0 and speaks it.
    void _announce(const std::string& text);
    /// A modal "Error" box with an error icon.
    void _show_error(const std::string& message);

    // ---- Helpers of the handlers above ------------------------------------------
    void _seek_selected_deck(double step_seconds, bool with_message);
    /// Installs a preload worker's result (posted to this thread) when the
    /// deck still holds the file it was decoded from.
    void _install_preloaded_audio(int deck_id, const std::string& path,
                                  std::shared_ptr<FileReader> audio);
    /// "Use Global Default", then `devices`.
    OutputDeviceChoices _make_output_device_choices(std::vector<OutputDeviceInfo> devices);
    void _add_start_up_output_devices(std::vector<OutputDeviceInfo> devices);
    /// Radio items for the choices from index `first` on, appended to `menu`.
    void _append_output_device_items(wxMenu& menu, const OutputDeviceChoices& choices,
                                     std::size_t first, std::function<Deck*()> get_deck,
                                     bool store_items);
    /// The context menu for the selected deck, with its handlers bound to it.
    std::unique_ptr<wxMenu> _build_deck_context_menu(Deck& deck);
    void _seek_to_slider_position();
    void _after_deck_step(bool intro_started);
    bool _is_deck_recording(const Deck& deck) const;

    // ---- Construction, one builder per collaborator ----------------------------
    void create_settings_store();
    void connect_core();
    void create_theme_manager();
    void reset_project_state();
    void create_deck_commands();
    void create_project_commands();
    void create_playlist_service();
    void create_sleep_timer();
    void create_show_journal();
    void create_recording_streaming_commands();
    /// Starts the live stream once the event loop runs when
    /// [Streaming] connect_at_startup is set.
    void connect_livestream_at_start_up();
    void create_presenter_ear();
    /// Plug-ins switched off by the render thread are reported by the
    /// position timer (main_frame_transport.cpp).
    void create_plugin_fault_watch();
    void _report_plugin_faults();
    void create_help_commands();
    void create_output_device_notices();
    void focus_deck_list_when_shown();
    void start_position_timer();
    MixerPanel* create_mixer_panel(wxWindow* parent);
    DeckListPanel* create_deck_list_panel(wxWindow* parent);
    ActiveDeckPanel* create_active_deck_panel(wxWindow* parent);
    /// Stops the timers and the device listing, then shuts the core down;
    /// safe to run twice.
    void shut_down_core();

    std::shared_ptr<AudioCore> core_;
    std::unique_ptr<UserPrompts> prompts_;
    wxPanel* main_panel_ = nullptr;
    /// Start-up work the window does not need to show: after its first idle.
    std::unique_ptr<FirstIdle> first_idle_;
    /// Lists the output devices for the Deck menu once, at start-up.
    std::thread device_list_worker_;
    std::unique_ptr<DeckCommands> deck_commands_;
    std::unique_ptr<ProjectCommands> project_commands_;
    std::unique_ptr<M3UPlaylistService> playlist_service_;
    /// The running sleep timer; _sleep_timer is its one-shot clock.
    std::unique_ptr<SleepTimer> sleep_timer_;
    /// Keeps the show in a journal file (main_frame_journal.cpp).
    std::unique_ptr<ShowJournal> show_journal_;
    std::unique_ptr<RecordingStreamingCommands> recording_streaming_;
    std::unique_ptr<SettingsApplier> settings_applier_;
    std::unique_ptr<PresenterEar> presenter_ear_;
    std::unique_ptr<LoudnessReport> loudness_report_;
    std::unique_ptr<ResetLoudnessCommand> reset_loudness_;
    std::unique_ptr<PluginFaultCollector> plugin_faults_;
    std::unique_ptr<StreamDeckWatch> stream_deck_watch_;
    std::unique_ptr<HelpCommands> help_commands_;
    /// Lost and returned output devices, and the return command.
    std::unique_ptr<OutputDeviceNotices> output_notices_;
    MixerPanel* mixer_panel_ = nullptr;
    DeckListPanel* deck_list_panel_ = nullptr;
    ActiveDeckPanel* active_deck_panel_ = nullptr;
    /// The active-deck status text before wrapping (wrapping changes the
    /// label's text).
    std::string active_deck_status_text_;
};

}  // namespace tarvio
