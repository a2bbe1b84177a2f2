// MainFrame: construction in its fixed order, the owned objects, the
// notifications from the mixer, the status bar and the window size.
#include "gui/main_frame.h"

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include "audio/engine/audio_engine.h"
#include "audio/engine/output_stream.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "audio/streaming/icecast_streamer.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/deck_preloader.h"
#include "gui/keyboard_shortcuts.h"
#include "gui/menu_bar.h"
#include "gui/theme_manager.h"
#include "gui/user_prompts.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "utils/i18n.h"
#include "utils/logger.h"
#include "utils/tts_manager.h"

namespace tarvio {

namespace {

Logger& log() {
    static Logger logger = get_logger("gui");
    return logger;
}

wxString start_title() {
    return wxString::FromUTF8(std::string(APP_NAME) + " v" + APP_VERSION);
}

}  // namespace

MainFrame::MainFrame() : MainFrame(std::make_unique<UserPrompts>()) {}

MainFrame::MainFrame(std::unique_ptr<UserPrompts> user_prompts)
    // 1. The frame.
    : wxFrame(nullptr, wxID_ANY, start_title(), wxDefaultPosition, wxSize(1200, 800)),
      prompts(user_prompts ? std::move(user_prompts) : std::make_unique<UserPrompts>()),
      _position_timer(this),
      _sleep_timer(this) {
    // 2.-9. Settings store, engine, recorder, streamer, mixer, speech, theme.
    _create_owned_objects();
    // 10.
    current_project_file.clear();
    _project_modified = false;
    // 11. The playlist service joins here with the playlist commands.
    // 12.-14.
    _create_menu_bar();
    _create_ui();
    _create_status_bar();
    // 15. The livestream check box and menu item are refreshed here once the
    // streaming commands exist; until then the check box stays off.
    // 16.
    if (config_manager->getboolean("UI", "deck_list_focus", true)) {
        CallAfter([this] {
            if (deck_listbox)
                deck_listbox->SetFocus();
        });
    }
    // 17.
    _apply_window_settings();
    // 18.
    CallAfter([this] { _apply_current_theme(); });
    // 19.
    setup_keyboard_shortcuts(*this);
    // 20.
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::_on_close, this);
    // 21.
    _setup_callbacks();
    // 22. The livestream connection at start-up comes with the streaming
    // commands.
    // 23.
    Bind(wxEVT_TIMER, &MainFrame::_on_position_timer, this, _position_timer.GetId());
    _position_timer.Start(250);
    _slider_dragging = false;
    // 24. _sleep_timer exists and stays stopped until the sleep timer is set.
}

MainFrame::~MainFrame() {
    _shut_down_core();
    // The controls go first: the deck list's helper object (a member) must
    // outlive its control.
    if (main_panel)
        main_panel->Destroy();
    main_panel = nullptr;
}

void MainFrame::_create_owned_objects() {
    // 2.
    config_manager = std::make_unique<ConfigManager>();
    // 3.
    const int buffer_size = static_cast<int>(config_manager->getint("Audio", "buffer_size", 2048));
    const int sample_rate = static_cast<int>(config_manager->getint("Audio", "sample_rate", 44100));
    const std::string device =
        config_manager->get("Audio", "output_device", "default").value_or("default");
    audio_engine = std::make_shared<AudioEngine>(buffer_size, sample_rate, Value(device));
    // 4. The recording commands connect its notifications.
    recorder = std::make_shared<Recorder>(
        sample_rate, 2, static_cast<int>(config_manager->getint("Recorder", "bit_depth", 16)),
        config_manager->get("Recorder", "format", "wav").value_or("wav"),
        static_cast<int>(config_manager->getint("Recorder", "bitrate", 192)),
        config_manager->getfloat("Recorder", "pre_roll_seconds", 30.0));
    // 5. The streaming commands connect its notifications.
    streamer = std::make_shared<IcecastStreamer>(sample_rate, 2, _get_streaming_config(),
                                                 static_cast<std::size_t>(buffer_size));
    // 6.
    const int deck_count = config_manager->get_deck_count();
    // 7.
    try {
        mixer = std::make_unique<Mixer>(*audio_engine, deck_count, recorder, streamer);
    } catch (const std::exception& e) {
        // No usable output device at all: keep the program working on the
        // timed virtual output, so decks, recording and streaming still run.
        log()->error("Could not start the audio output ({}); using no output device", e.what());
        audio_engine =
            std::make_shared<AudioEngine>(buffer_size, sample_rate, Value(std::string("null")));
        mixer = std::make_unique<Mixer>(*audio_engine, deck_count, recorder, streamer);
        CallAfter([this] { _announce(_("No audio output device could be opened")); });
    }
    mixer->auto_switch_interval =
        static_cast<int>(config_manager->getint("Automation", "switch_interval", 10));
    mixer->crossfade_enabled = config_manager->getboolean("Automation", "crossfade_enabled", true);
    mixer->crossfade_duration = config_manager->getfloat("Automation", "crossfade_duration", 2.0);
    mixer->level_switch_enabled =
        config_manager->getboolean("Automation", "level_switch_enabled", false);
    mixer->level_threshold_db = config_manager->getfloat("Automation", "level_threshold_db", -30.0);
    mixer->level_hysteresis_db = config_manager->getfloat("Automation", "level_hysteresis_db", 3.0);
    mixer->level_hold_time = config_manager->getfloat("Automation", "level_hold_time", 3.0);
    mixer->on_routing_error = [this](const std::string& warning) {
        // Any thread: only post.
        CallAfter([this, warning] { _set_status(warning); });
    };
    // 8.
    tts_manager = std::make_shared<TTSManager>();
    apply_tts_settings();
    // 9.
    theme_manager = std::make_unique<ThemeManager>(config_manager.get());
    theme_manager->register_callback(
        this, [this](const std::string& theme) { _on_theme_changed(theme); });

    _preloader = std::make_unique<DeckPreloader>(
        audio_engine,
        [this](int deck_id, const std::string& path, std::shared_ptr<const DecodedAudio> audio) {
            // A worker thread, under the preloader's lock: only post.
            CallAfter([this, deck_id, path, audio = std::move(audio)]() mutable {
                _install_preloaded_audio(deck_id, path, std::move(audio));
            });
        });
}

void MainFrame::apply_tts_settings() {
    tts_manager->tts_enabled = config_manager->getboolean("TTS", "tts_enabled", false);
    tts_manager->configure(config_manager->get("TTS", "tts_engine", "").value_or(""),
                           config_manager->get("TTS", "tts_voice", "").value_or(""),
                           static_cast<int>(config_manager->getint("TTS", "tts_rate", 0)),
                           static_cast<int>(config_manager->getint("TTS", "tts_volume", -1)));
}

void MainFrame::_create_menu_bar() {
    SetMenuBar(create_menu_bar(*this));
    _update_deck_menu_items();
}

void MainFrame::_create_status_bar() {
    statusbar = CreateStatusBar(3);
    const int widths[] = {-2, -2, -1};
    statusbar->SetStatusWidths(3, widths);
    SetStatusText(wxString::FromUTF8(_("Ready")), 0);
    SetStatusText(wxString::FromUTF8(_("Mode") + ": " + _("Mixer")), 1);
    SetStatusText(wxString::FromUTF8(_("Master") + ": 80%"), 2);
}

void MainFrame::_apply_window_settings() {
    const int width = static_cast<int>(config_manager->getint("UI", "window_width", 1200));
    const int height = static_cast<int>(config_manager->getint("UI", "window_height", 800));
    SetSize(wxSize(width, height));
    Centre();
}

void MainFrame::_setup_callbacks() {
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

void MainFrame::_announce(const std::string& text) {
    _set_status(text);
    _speak(text);
}

void MainFrame::_speak(const std::string& text) {
    if (tts_manager)
        tts_manager->speak(text);
}

void MainFrame::_show_error(const std::string& message) {
    prompts->message_box(this, message, _("Error"), wxOK | wxICON_ERROR);
}

}  // namespace tarvio
