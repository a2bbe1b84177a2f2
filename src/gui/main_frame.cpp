// MainFrame: construction in its fixed order, the connection to the audio
// core, the notifications from the mixer, the status bar and the window
// size.
#include "gui/main_frame.h"

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/mixer/plugin_fault_collector.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/accessible_status_bar.h"
#include "gui/deck_commands.h"
#include "gui/first_idle.h"
#include "gui/help_commands.h"
#include "gui/idle_cost_limits.h"
#include "gui/key_command_router.h"
#include "gui/keyboard_shortcuts.h"
#include "gui/m3u_playlist_service.h"
#include "gui/menu_bar.h"
#include "gui/output_device_notices.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/panels/level_bar.h"
#include "gui/presenter/loudness_report.h"
#include "gui/presenter/presenter_ear.h"
#include "gui/presenter/reset_loudness_command.h"
#include "gui/project_commands.h"
#include "gui/recording_streaming_commands.h"
#include "gui/settings_applier.h"
#include "gui/show_journal.h"
#include "gui/sleep_timer.h"
#include "gui/stream_deck_watch.h"
#include "gui/theme_manager.h"
#include "gui/user_prompts.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "speech/tts_manager.h"
#include "utils/helpers.h"
#include "utils/i18n.h"
#include "utils/startup_trace.h"

namespace tarvio {

namespace {

// Window title before any project is opened: the application name and version.
wxString start_title() {
    return wxString::FromUTF8(std::string(APP_NAME) + " v" + APP_VERSION);
}

}  // namespace

// The construction order matters. Settings come before anything that reads them, and the core
// pointers before the command objects that dereference them. The commands come before the menu bar
// and panels, and the panels before the idle limits and the theme.
MainFrame::MainFrame(std::shared_ptr<AudioCore> core, std::unique_ptr<UserPrompts> user_prompts)
    : wxFrame(nullptr, wxID_ANY, start_title(), wxDefaultPosition, wxSize(1200, 800)),
      _position_timer(this),
      _sleep_timer(this),
      core_(std::move(core)),
      prompts_(user_prompts ? std::move(user_prompts) : std::make_unique<UserPrompts>()) {
    first_idle_ = std::make_unique<FirstIdle>(*this);
    // Whether ffmpeg runs is asked once per run; starting it costs more
    // processor time than the window takes to build.
    first_idle_->add([] {
        hold_background_ffmpeg_check(false);
        check_ffmpeg_in_background();
    });
    // First, because the theme manager, deck commands, playlist service and presenter ear all read
    // config_manager.
    create_settings_store();
    // Sets the engine, recorder, streamer, mixer and speech pointers that the create_ calls below
    // dereference.
    connect_core();
    create_theme_manager();
    reset_project_state();
    // Deck commands come before the playlist service, which holds a reference to them.
    create_deck_commands();
    create_project_commands();
    create_playlist_service();
    create_sleep_timer();
    create_show_journal();
    create_recording_streaming_commands();
    create_presenter_ear();
    create_plugin_fault_watch();
    create_help_commands();
    StartupTrace::mark("window: commands made");
    _create_menu_bar();
    StartupTrace::mark("window: menu bar made");
    _create_ui();
    StartupTrace::mark("window: panels made");
    // The five controls that the 250 ms position timer refreshes; their parents lose the erase
    // style, and update-interface events are limited for the whole process.
    IdleCostLimits::apply(
        {active_deck_panel_->active_position_slider(), active_deck_panel_->active_position_label(),
         active_deck_panel_->active_duration_label(), active_deck_panel_->active_level_bar(),
         active_deck_panel_->active_level_db_label()});
    _create_status_bar();
    _update_streaming_ui();
    // Focus moves in a posted call, once the window exists to take it.
    focus_deck_list_when_shown();
    _apply_window_settings();
    // The controls take their colours before the window first shows, so it
    // is styled and painted once, in the theme's colours from the start;
    // the posted call then finds nothing left to change.
    if (theme_manager)
        theme_manager->apply_theme(this);
    CallAfter([this] { _apply_current_theme(); });
    // After the settings store exists: the number of deck shortcuts comes from config_manager's
    // deck count.
    setup_keyboard_shortcuts(*this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::_on_close, this);
    // The mixer's mode and active-deck callbacks are set only now, once the panels they update
    // exist.
    _setup_callbacks();
    create_output_device_notices();
    start_position_timer();
    connect_livestream_at_start_up();
}

MainFrame::~MainFrame() {
    // Shut down before the panel is destroyed; deck_listbox is cleared so that nothing reaches the
    // list after it is gone.
    shut_down_core();
    // The controls go before the core they show.
    deck_listbox = nullptr;
    if (main_panel_)
        main_panel_->Destroy();
    main_panel_ = nullptr;
}

void MainFrame::create_settings_store() {
    config_manager = std::make_unique<ConfigManager>();
    // Posted rather than announced at once, like the core's other notices.
    config_manager->on_save_refused = [this](const std::string& text) {
        CallAfter([this, text] { _announce(text); });
    };
}

void MainFrame::connect_core() {
    audio_engine = &core_->engine();
    recorder = &core_->recorder();
    streamer = &core_->streamer();
    mixer = &core_->mixer();
    tts_manager = &core_->speech();
    mixer->on_routing_error = [this](const std::string& warning) {
        // Any thread: only post.
        CallAfter([this, warning] { _set_status(warning); });
    };
    core_->preloader().set_deliver(
        [this](int deck_id, const std::string& path, std::shared_ptr<FileReader> audio) {
            // A decoder thread, under the preloader's lock: only post.
            CallAfter([this, deck_id, path, audio = std::move(audio)]() mutable {
                _install_preloaded_audio(deck_id, path, std::move(audio));
            });
        });
    // Posted, so the announcement runs after construction, when the status bar it writes to
    // exists.
    if (core_->output_fallback())
        CallAfter([this] { _announce(_("No audio output device could be opened")); });
}

void MainFrame::reset_project_state() {
    current_project_file.clear();
    _project_modified = false;
}

// Controlled by UI/deck_list_focus, on by default.
void MainFrame::focus_deck_list_when_shown() {
    if (!config_manager->getboolean("UI", "deck_list_focus", true))
        return;
    // Checked again inside the call, since the list pointer may have been cleared by the time it
    // runs.
    CallAfter([this] {
        if (deck_listbox)
            deck_listbox->SetFocus();
    });
}

void MainFrame::start_position_timer() {
    // Bound to this timer's identifier only, so the sleep timer's events go to their own handler.
    Bind(wxEVT_TIMER, &MainFrame::_on_position_timer, this, _position_timer.GetId());
    // 250 ms gives four position refreshes a second; ticks arrive only through the event loop,
    // after construction.
    _position_timer.Start(250);
    _slider_dragging = false;
}

void MainFrame::create_deck_commands() {
    DeckCommands::Callbacks callbacks;
    // Panels are refreshed by deck id, so the callback keeps no reference to the deck.
    callbacks.deck_changed = [this](Deck& deck) { _update_deck_panel(deck.deck_id); };
    callbacks.status = [this](const std::string& text) { _set_status(text); };
    callbacks.playback_error = [this](Deck& deck, const std::string& message) {
        _show_deck_playback_error(deck, message);
    };
    callbacks.project_modified = [this] { _mark_project_modified(); };
    // The window is the dialogs' parent, and the preloader comes from the core.
    deck_commands_ = std::make_unique<DeckCommands>(*mixer, *config_manager, *prompts_, this,
                                                    &core_->preloader(), std::move(callbacks));
}

void MainFrame::create_playlist_service() {
    M3UPlaylistService::Callbacks callbacks;
    callbacks.deck_changed = [this](Deck& deck) { _update_deck_panel(deck.deck_id); };
    callbacks.status = [this](const std::string& text) { _set_status(text); };
    callbacks.project_modified = [this] { _mark_project_modified(); };
    callbacks.recent_files_changed = [this] { _update_recent_files_menu(); };
    playlist_service_ = std::make_unique<M3UPlaylistService>(
        *mixer, *config_manager, *prompts_, *deck_commands_, this, std::move(callbacks));
}

void MainFrame::create_sleep_timer() {
    SleepTimer::Callbacks callbacks;
    callbacks.start_timer = [this](int milliseconds) {
        // One-shot: each start fires at most once.
        _sleep_timer.Start(milliseconds, wxTIMER_ONE_SHOT);
    };
    callbacks.stop_timer = [this] { _sleep_timer.Stop(); };
    callbacks.status = [this](const std::string& text) { _set_status(text); };
    callbacks.speak = [this](const std::string& text) { _speak(text); };
    // Calls the global stop handler directly with a default-constructed command event.
    callbacks.stop_all = [this] {
        wxCommandEvent event;
        _on_global_stop(event);
    };
    // After the timer event: the close sequence may ask and destroy.
    callbacks.request_close = [this] { CallAfter([this] { Close(); }); };
    sleep_timer_ = std::make_unique<SleepTimer>(*prompts_, this, std::move(callbacks));
    Bind(wxEVT_TIMER, &MainFrame::_on_sleep_timer_elapsed, this, _sleep_timer.GetId());
}

void MainFrame::create_presenter_ear() {
    PresenterEar::Callbacks callbacks;
    callbacks.status = [this](const std::string& text) { _set_status(text); };
    callbacks.speak = [this](const std::string& text) { _speak(text); };
    callbacks.speak_on_request = [this](const std::string& text) {
        if (tts_manager)
            tts_manager->speak_on_request(text);
    };
    // The recorder and streamer go in as pointers and the mixer by reference. The alert settings
    // are read from the store now, and read again in apply_tts_settings.
    presenter_ear_ = std::make_unique<PresenterEar>(*mixer, recorder, streamer,
                                                    PresenterAlertSettings::load(*config_manager),
                                                    std::move(callbacks));
    const auto say = [this](const std::string& text) { presenter_ear_->say(text); };
    loudness_report_ = std::make_unique<LoudnessReport>(
        *mixer, core_->loudness_meter(), [core = core_] { return core->normalizer(); }, say);
    reset_loudness_ = std::make_unique<ResetLoudnessCommand>(
        core_->loudness_meter(), [this](const std::string& text) { _set_status(text); });
}

void MainFrame::create_plugin_fault_watch() {
    plugin_faults_ = std::make_unique<PluginFaultCollector>(*mixer);
    // The second callback ignores its deck index and refreshes every deck panel.
    stream_deck_watch_ = std::make_unique<StreamDeckWatch>(
        *mixer, StreamDeckWatch::Callbacks{[this](const std::string& text) { _announce(text); },
                                           [this](int) { _update_all_deck_panels(); }});
}

void MainFrame::create_output_device_notices() {
    OutputDeviceNotices::Callbacks callbacks;
    callbacks.announce = [this](const std::string& text) { _announce(text); };
    // The menu item may be absent, so each use checks it first.
    callbacks.return_available = [this](bool available) {
        if (return_to_main_device_item)
            return_to_main_device_item->Enable(available);
    };
    output_notices_ =
        std::make_unique<OutputDeviceNotices>(*audio_engine, *this, std::move(callbacks));
    // Sets the item's starting state; later changes arrive through return_available.
    if (return_to_main_device_item)
        return_to_main_device_item->Enable(output_notices_->can_return_to_main_device());
}

void MainFrame::_on_return_to_main_output_device() {
    output_notices_->return_to_main_device();
}

void MainFrame::apply_tts_settings() {
    // Speech settings go to the core, and the presenter ear reloads its alert settings from the
    // same store.
    core_->apply_speech_settings(*config_manager);
    if (presenter_ear_)
        presenter_ear_->apply_settings(PresenterAlertSettings::load(*config_manager));
}

void MainFrame::create_theme_manager() {
    theme_manager = std::make_unique<ThemeManager>(config_manager.get());
    // Theme changes call back into the window with the theme's name.
    theme_manager->register_callback(
        this, [this](const std::string& theme) { _on_theme_changed(theme); });
}

void MainFrame::_create_menu_bar() {
    SetMenuBar(create_menu_bar(*this));
    // Deck-dependent menu items are set up as soon as the bar exists.
    _update_deck_menu_items();
}

void MainFrame::_create_status_bar() {
    // Three fields: the status message, the mode and the master volume.
    auto* bar = new AccessibleStatusBar(this, 3);
    // Only field 0, the status message, is passed to the presenter ear.
    bar->on_text_changed = [this](int field, const std::string& text) {
        if (field == 0 && presenter_ear_)
            presenter_ear_->note_status_message(text);
    };
    SetStatusBar(bar);
    statusbar = bar;
    // Negative widths are shares of the bar: the first two fields take two fifths each and the
    // third takes one fifth.
    const int widths[] = {-2, -2, -1};
    statusbar->SetStatusWidths(3, widths);
    SetStatusText(wxString::FromUTF8(_("Ready")), 0);
    SetStatusText(wxString::FromUTF8(_("Mode") + ": " + _("Mixer")), 1);
    SetStatusText(wxString::FromUTF8(_("Master") + ": 80%"), 2);
}

void MainFrame::_apply_window_settings() {
    // The saved size, with the constructor's 1200 by 800 as the default; the window is centred
    // after resizing.
    const int width = static_cast<int>(config_manager->getint("UI", "window_width", 1200));
    const int height = static_cast<int>(config_manager->getint("UI", "window_height", 800));
    SetSize(wxSize(width, height));
    Centre();
}

void MainFrame::_setup_callbacks() {
    // Modes are passed on as text, through Mixer::text_of.
    mixer->on_mode_change = [this](Mixer::Mode old_mode, Mixer::Mode new_mode) {
        _on_mixer_mode_changed(Mixer::text_of(old_mode), Mixer::text_of(new_mode));
    };
    mixer->on_active_deck_change = [this](int old_index, int new_index) {
        _on_active_deck_changed(old_index, new_index);
    };
}

void MainFrame::_set_status(const std::string& text) {
    SetStatusText(wxString::FromUTF8(text), 0);
}

// Shown in status field 0, and spoken when a speech manager exists.
void MainFrame::_announce(const std::string& text) {
    _set_status(text);
    _speak(text);
}

void MainFrame::_speak(const std::string& text) {
    if (tts_manager)
        tts_manager->speak(text);
}

void MainFrame::_show_error(const std::string& message) {
    // A modal error box with this window as its parent.
    prompts_->message_box(this, message, _("Error"), wxOK | wxICON_ERROR);
}

}  // namespace tarvio
