/*
 * Builds the Text-to-Speech options page from the stored TTS settings, keeps the voice list in
 * step with the chosen engine, and writes the page's values back in store. The constructor fills
 * the engine list first, then creates an empty voice choice and lets fill_voices load it, so an
 * engine is chosen before any voice is looked up. Engine and voice lists hold OptionChoice pairs
 * of a shown label and a stored name. A single placeholder with an empty name stands in when
 * nothing is offered, so store then writes an empty string. test_voice lends the page's values to
 * the speech manager for one announcement and then restores what the manager held.
 */
#include "gui/options/tts_page.h"

#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "config/config_manager.h"
#include "gui/accessibility.h"
#include "gui/presenter/presenter_alert_rows.h"
#include "gui/wx_text.h"
#include "speech/tts_manager.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// Placeholder labels, always passed through _() before use; fill_voices compares the first engine
// label with the translated kNoEngine to tell that no real engine was listed.
const char* const kNoEngine = "(none available)";
const char* const kDefaultVoice = "(default)";

}  // namespace

TtsPage::TtsPage(wxWindow* parent, const ConfigManager& settings, TTSManager* speech,
                 std::function<void()> on_change)
    : OptionsPage(parent, "tts", std::move(on_change)), speech_(speech) {
    enabled_check = add_check(_("Enable text-to-speech announcements"),
                              settings.getboolean("TTS", "tts_enabled", false));

    // A null speech manager skips the query, so the placeholder added below becomes the only
    // engine entry.
    if (speech_)
        for (auto& [label, name] : speech_->get_available_engines())
            _tts_engine_values.push_back({label, name});
    if (_tts_engine_values.empty())
        _tts_engine_values.push_back({_(kNoEngine), ""});
    const std::string engine = settings.get("TTS", "tts_engine", "").value_or("");
    // A stored engine name that find_choice does not find among the offered engines falls back to
    // entry 0.
    engine_choice = add_choice(_("Engine"), _tts_engine_values,
                               find_choice(_tts_engine_values, engine).value_or(0));

    // Created with no entries because fill_voices needs voice_choice to exist; this must come
    // before the fill_voices call.
    voice_choice = add_choice(_("Voice"), {}, std::nullopt);
    fill_voices(chosen_engine());
    const std::string voice = settings.get("TTS", "tts_voice", "").value_or("");
    // An empty stored voice, or one missing from the freshly filled list, selects entry 0: the
    // engine's first voice or the "(default)" placeholder.
    voice_choice->SetSelection(voice.empty() ? 0
                                             : find_choice(_tts_voice_names, voice).value_or(0));

    // The stored value passes through clamp_option with the same bounds as the spin control it
    // fills, so rate uses 0..100 and volume -1..100.
    rate_spin = add_spin(_("Rate (%, 0=default)"), 0, 100,
                         clamp_option(settings.getint("TTS", "tts_rate", 0), 0, 100));
    volume_spin = add_spin(_("Volume (%, -1=default)"), -1, 100,
                           clamp_option(settings.getint("TTS", "tts_volume", -1), -1, 100));

    test_button = new wxButton(this, wxID_ANY, wx_text(_("Test voice")));
    set_accessible(test_button, accessible_name_from_label(test_button->GetLabel()));
    add_beside(test_button);
    test_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { test_voice(); });
    // The voice list is rebuilt for the new engine before the event continues.
    engine_choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        engine_changed();
        event.Skip();  // then the change is tracked
    });

    // The presenter alert rows get their own vertical sizer, which the page lays across its full
    // width.
    auto* alerts = new wxBoxSizer(wxVERTICAL);
    alert_rows = std::make_unique<PresenterAlertRows>(this, alerts);
    alert_rows->load(settings);
    add_wide(alerts);
    // These three spin controls come from PresenterAlertRows, not from the page's add_* helpers,
    // so the page binds them itself: arrow clicks and typed text both mark the page changed, and
    // track records each value as decimal text.
    for (wxSpinCtrl* spin : {alert_rows->track_end_seconds_ctrl, alert_rows->dead_air_seconds_ctrl,
                             alert_rows->dead_air_level_ctrl}) {
        spin->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { changed(); });
        spin->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
        track([spin] { return wxString::Format("%d", spin->GetValue()); });
    }
}

// Defined here, where PresenterAlertRows is a complete type, as destroying the unique_ptr member
// requires.
TtsPage::~TtsPage() = default;

void TtsPage::fill_voices(const std::string& engine) {
    _tts_voice_names.clear();
    // Voices are requested only when a real engine heads the list; with the "(none available)"
    // placeholder the list stays empty and gets "(default)". Each voice name serves as both label
    // and stored value.
    if (speech_ && !_tts_engine_values.empty() && _tts_engine_values[0].label != _(kNoEngine))
        for (auto& [name, index] : speech_->get_available_voices(engine))
            _tts_voice_names.push_back({name, name});
    if (_tts_voice_names.empty())
        _tts_voice_names.push_back({_(kDefaultVoice), ""});
    // Old entries are removed before new ones are appended and the selection resets to 0, so a
    // voice index never carries over to another engine's list.
    voice_choice->Clear();
    for (const auto& voice : _tts_voice_names)
        voice_choice->Append(wx_text(voice.label));
    voice_choice->SetSelection(0);
}

void TtsPage::engine_changed() {
    fill_voices(chosen_engine());
}

std::string TtsPage::chosen_engine() const {
    return chosen(engine_choice, _tts_engine_values, "");
}

std::string TtsPage::chosen_voice() const {
    return chosen(voice_choice, _tts_voice_names, "");
}

void TtsPage::test_voice() {
    if (!speech_)
        return;
    // The manager copies its settings when speak is called, so the test
    // keeps the page's values although the old ones are back at once.
    const bool was_enabled = speech_->tts_enabled.load();
    // Both the enabled flag and the settings snapshot are taken before configure, so the restore
    // below returns the manager exactly to them.
    const TtsSettings previous = speech_->settings();
    speech_->configure(chosen_engine(), chosen_voice(), rate_spin->GetValue(),
                       volume_spin->GetValue());
    // Forced on for this one announcement whatever the check box shows, then set back to
    // was_enabled.
    speech_->tts_enabled = true;
    speech_->speak(_("Test announcement: Deck 1"));
    speech_->configure(previous.engine_name, previous.voice_name, previous.rate, previous.volume);
    speech_->tts_enabled = was_enabled;
}

// Nothing here adds a restart reason. The alert rows write their own keys last.
void TtsPage::store(ConfigManager& settings, std::vector<std::string>&) {
    // These keys under "TTS" are the same ones the constructor reads, so a stored page reopens
    // with the same values.
    settings.set("TTS", "tts_enabled", enabled_check->GetValue());
    settings.set("TTS", "tts_engine", chosen_engine());
    settings.set("TTS", "tts_voice", chosen_voice());
    settings.set("TTS", "tts_rate", rate_spin->GetValue());
    settings.set("TTS", "tts_volume", volume_spin->GetValue());
    alert_rows->store(settings);
}

}  // namespace tarvio
