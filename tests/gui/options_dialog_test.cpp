// OptionsDialog under Xvfb, driven through its controls as the user would
// change them (value set, then the control's event): change tracking and
// Apply, what OK stores (trimmed, normalised, refused), Cancel's undo of the
// theme preview and of Test voice, the restart message, the ffmpeg note and
// the login kept out of the settings file.
#include "gui/options/options_dialog.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "config/config_manager.h"
#include "config/credentials/memory_credential_store.h"
#include "gui/options/audio_page.h"
#include "gui/options/general_page.h"
#include "gui/options/recorder_page.h"
#include "gui/options/streaming_page.h"
#include "gui/options/tts_page.h"
#include "gui/theme_manager.h"
#include "speech/tts_manager.h"
#include "support/scripted_prompts.h"
#include "support/wx_test_environment.h"

namespace tarvio {
namespace {

// wxChoice::SetSelection sends no event by itself, so this follows it with the wxEVT_CHOICE a
// user's pick would raise, sent through the control's own handler. Without that event the dialog's
// change tracking and the theme preview would never see the new index.
void choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

// This is the same pattern for a check box: SetValue, then a wxEVT_CHECKBOX whose int is 1 or 0,
// as a click would carry.
[[maybe_unused]] void tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// wxSpinCtrl::SetValue raises no wxEVT_SPINCTRL, so the event is built by hand. It carries the new
// value as its position, which is where a spin handler reads it from.
void spin_to(wxSpinCtrl* spin, int value) {
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetEventObject(spin);
    event.SetPosition(value);
    spin->GetEventHandler()->ProcessEvent(event);
}

// Reads the whole file into one string, so a test can search the saved settings for text that must
// not be there.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The members are built in declaration order: the credential store, then the settings that use it,
// then the theme manager that holds the settings' address. The lambda's "light" is what
// current_theme reports while the stored theme is still "system", as the Cancel test checks.
class OptionsDialogTest : public testing::Test {
  protected:
    OptionsDialogTest()
        : credentials(std::make_shared<MemoryCredentialStore>()),
          settings(credentials),
          themes(&settings, [] { return std::string("light"); }) {}

    // Destroy on a top-level window only schedules the deletion, so events are flushed to carry it
    // out while the settings and themes the dialog refers to still exist. Tests whose dialog was
    // closed by OK or Cancel set the pointer to null first, so it is not destroyed twice.
    ~OptionsDialogTest() override {
        if (dialog)
            dialog->Destroy();
        test::flush_events();
    }

    // Each open builds a new dialog over the same settings. The fake services list one device,
    // report the given ffmpeg state, route message boxes into `prompts`, and log every apply
    // callback into `applied`, so a test can tell which sections were applied and in what order.
    OptionsDialog& open(bool ffmpeg = true, TTSManager* speech = nullptr) {
        OptionsDialog::Services services;
        services.speech = speech;
        // The single device has index 3 and lands third in the device lists, after the two fixed
        // entries. Choosing it stores "3", not its name.
        services.list_devices = [] {
            OutputDeviceInfo kit;
            kit.index = 3;
            kit.name = "room_a";
            kit.display_name = "room_a (ALSA)";
            return std::vector<OutputDeviceInfo>{kit};
        };
        services.languages = {"de", "en"};
        services.ffmpeg_available = [ffmpeg] { return ffmpeg; };
        services.prompts = &prompts;
        // The audio callback receives the device that was in effect before, which gives entries
        // such as "audio from default".
        services.apply.audio = [this](const std::string& previous) {
            applied.push_back("audio from " + previous);
        };
        services.apply.automation = [this] { applied.push_back("automation"); };
        services.apply.recorder = [this] { applied.push_back("recorder"); };
        services.apply.streaming = [this] { applied.push_back("streaming"); };
        services.apply.tts = [this] { applied.push_back("tts"); };
        dialog = new OptionsDialog(nullptr, settings, &themes, std::move(services));
        // Showing the dialog and flushing lets its start-up events run before a test looks at any
        // control.
        dialog->Show();
        test::flush_events();
        return *dialog;
    }

    std::shared_ptr<MemoryCredentialStore> credentials;
    ConfigManager settings;
    ThemeManager themes;
    test::ScriptedPrompts prompts;
    OptionsDialog* dialog = nullptr;
    std::vector<std::string> applied;
};

TEST_F(OptionsDialogTest, OpensOnGeneralWithApplyOffAndListsEveryPage) {
    OptionsDialog& d = open();
    EXPECT_EQ(d.GetTitle(), "Options");
    // The page indexes used with select_page below follow this order: 1 Audio, 2 Automation, 4
    // Streaming, 5 Text-to-Speech.
    ASSERT_EQ(d.category_list->GetCount(), 6u);
    const char* names[] = {"General",  "Audio",     "Automation",
                           "Recorder", "Streaming", "Text-to-Speech"};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(d.category_list->GetString(i), names[i]);
    EXPECT_EQ(d.category_list->GetSelection(), 0);
    EXPECT_FALSE(d.apply_button->IsEnabled());
    EXPECT_GE(d.GetSize().GetWidth(), 700);
    EXPECT_GE(d.GetSize().GetHeight(), 600);
    // The device list: the two fixed entries, then the devices.
    ASSERT_EQ(d.audio_page->device_choice->GetCount(), 3u);
    // Index 2 is the first real device, because indexes 0 and 1 are the fixed entries.
    EXPECT_EQ(d.audio_page->device_choice->GetString(2), "room_a (ALSA)");
    EXPECT_EQ(d.audio_page->backup_device_choice->GetCount(), 3u);
}

TEST_F(OptionsDialogTest, ApplyFollowsEditsAndTheirUndo) {
    OptionsDialog& d = open();
    d.select_page(4);
    wxTextCtrl* genre = d.streaming_page->genre_text;
    // wxTextCtrl::SetValue itself raises wxEVT_TEXT, so no helper is needed for text fields.
    genre->SetValue("Jazz");
    EXPECT_TRUE(d.apply_button->IsEnabled());
    // Apply goes off again once the text is back to its starting value, so the page is compared
    // with its baseline rather than marked dirty once for good.
    genre->SetValue("");
    EXPECT_FALSE(d.apply_button->IsEnabled());

    // A change on one page does not enable Apply on another.
    genre->SetValue("Jazz");
    // Apply reflects only the visible page. On Automation it is off even though Streaming holds an
    // edit.
    d.select_page(2);
    EXPECT_FALSE(d.apply_button->IsEnabled());
    d.select_page(4);
    EXPECT_TRUE(d.apply_button->IsEnabled());

    // Only the edited section's callback runs. Its values are stored and the section is recorded
    // as applied.
    d._on_apply();
    EXPECT_FALSE(d.apply_button->IsEnabled());
    EXPECT_EQ(applied, (std::vector<std::string>{"streaming"}));
    EXPECT_EQ(settings.get("Streaming", "genre"), "Jazz");
    EXPECT_TRUE(d._applied_sections.count("streaming"));
    // Editing again takes the page out of the applied ones.
    genre->SetValue("Rock");
    EXPECT_FALSE(d._applied_sections.count("streaming"));
}

TEST_F(OptionsDialogTest, StreamingValuesAreCleanedAndTheLoginStaysOutOfTheFile) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    // Each case shows a typed mountpoint and what is stored for it. Outer whitespace, including
    // tabs and newlines, is trimmed, a leading slash is added, and an empty entry becomes
    // "/stream".
    const Case mounts[] = {
        {"live", "/live"}, {"", "/stream"}, {"  /jazz  ", "/jazz"}, {"\tnews\n", "/news"}};
    for (const Case& c : mounts) {
        SCOPED_TRACE(c.typed);
        // OK closes each dialog, so the pointer is cleared and events are flushed before the next
        // round opens a new one.
        OptionsDialog& d = open();
        d.streaming_page->mountpoint_text->SetValue(c.typed);
        d.streaming_page->server_text->SetValue("  radio.example.org ");
        d.streaming_page->credentials_text->SetValue(" source:s3cret ");
        // The over-long name is cut to at most MAX_OPTION_TEXT rather than refused, since no
        // message box appears.
        d.streaming_page->name_text->SetValue(std::string(10000, 'n'));
        d._on_ok();
        EXPECT_EQ(settings.get("Streaming", "mountpoint"), c.stored);
        EXPECT_EQ(settings.get("Streaming", "server"), "radio.example.org");
        EXPECT_EQ(settings.get("Streaming", "credentials"), "source:s3cret");
        EXPECT_LE(settings.get("Streaming", "name").value_or("").size(), MAX_OPTION_TEXT);
        dialog = nullptr;  // closed by OK
        test::flush_events();
    }
    // The login goes to the credential store under CREDENTIALS_ENTRY, and the settings file on
    // disk never contains the password.
    EXPECT_EQ(credentials->get(ConfigManager::CREDENTIALS_ENTRY).value, "source:s3cret");
    EXPECT_EQ(file_text(settings.config_path()).find("s3cret"), std::string::npos);
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(OptionsDialogTest, ServerGivenAsAnAddressWithLoginOrPathIsRefused) {
    // These cases cover a scheme, a path, a login and a space, and each is refused.
    const char* servers[] = {"http://radio.example.org", "radio.example.org/live",
                             "source:pw@radio.example.org", "radio example"};
    for (const char* server : servers) {
        SCOPED_TRACE(server);
        // Boxes are cleared per case so each round counts only its own error.
        prompts.boxes.clear();
        OptionsDialog& d = open();
        d.streaming_page->server_text->SetValue(server);
        d._on_ok();
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].rfind("Error: The server must be", 0), 0u);
        // The error text must not echo the password part of the typed server.
        EXPECT_EQ(prompts.boxes[0].find("pw"), std::string::npos);
        EXPECT_NE(settings.get("Streaming", "server"), server);
        // The refused OK leaves the dialog open on the Streaming page, so the test destroys it
        // itself.
        EXPECT_EQ(d.visible_page(), d.streaming_page);
        d.Destroy();
        dialog = nullptr;
        test::flush_events();
    }
}

TEST_F(OptionsDialogTest, ThemePreviewIsUndoneByCancelUnlessApplied) {
    {
        OptionsDialog& d = open();
        // Index 2 is the dark theme, and choosing it previews at once, before any Apply.
        choose(d.general_page->theme_choice, 2);  // Dark
        EXPECT_EQ(themes.current_theme(), "dark");
        EXPECT_TRUE(d.apply_button->IsEnabled());
        // Cancel puts back the theme in effect at opening and stores nothing, so "system" still
        // resolves to light.
        d._on_cancel();
        EXPECT_EQ(themes.current_theme(), "light");
        EXPECT_EQ(settings.get("General", "theme"), "system");
        dialog = nullptr;
        test::flush_events();
    }
    OptionsDialog& d = open();
    choose(d.general_page->theme_choice, 2);
    // After Apply the dark theme is the baseline, so the following Cancel has nothing to undo.
    d._on_apply();
    d._on_cancel();
    dialog = nullptr;
    EXPECT_EQ(themes.current_theme(), "dark");
    EXPECT_EQ(settings.get("General", "theme"), "dark");
}

TEST_F(OptionsDialogTest, DeckCountChangeIsStoredWithTheRestartMessage) {
    OptionsDialog& d = open();
    // Changing the deck count stores the new value on OK and lists the setting in one restart box.
    spin_to(d.general_page->deck_count_spin, 16);
    d._on_ok();
    dialog = nullptr;
    EXPECT_EQ(settings.get("General", "deck_count"), "16");
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0],
              "Restart Required: The following settings require restarting the application to "
              "take effect:\n\nNumber of decks");
    // OK leaves applying to the owner: the dialog applied nothing itself.
    EXPECT_TRUE(applied.empty());
}

TEST_F(OptionsDialogTest, AudioApplySwitchesFromTheDeviceInEffect) {
    OptionsDialog& d = open();
    d.select_page(1);
    // Index 2 maps to device index 3, and Apply makes it the device in effect for the next switch.
    choose(d.audio_page->device_choice, 2);
    d._on_apply();
    EXPECT_EQ(settings.get("Audio", "output_device"), "3");
    EXPECT_EQ(d._initial_device, "3");
    // The second Apply reports "3" as the previous device, and the first reported "default".
    choose(d.audio_page->device_choice, 0);
    d._on_apply();
    EXPECT_EQ(applied, (std::vector<std::string>{"audio from default", "audio from 3"}));
    // The backup device was left alone: it stays empty.
    EXPECT_EQ(settings.get("Audio", "backup_output_device"), "");
    // Index 1 of the backup list is stored as "null". The untouched backup setting stayed "".
    choose(d.audio_page->backup_device_choice, 1);
    d._on_apply();
    EXPECT_EQ(settings.get("Audio", "backup_output_device"), "null");
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(OptionsDialogTest, WithoutFfmpegOnlyWavIsOfferedAndTheNoteNamesTheRest) {
    // With ffmpeg_available returning false, only WAV is offered and the note is created.
    OptionsDialog& d = open(false);
    ASSERT_EQ(d.recorder_page->format_choice->GetCount(), 1u);
    EXPECT_EQ(d.recorder_page->format_choice->GetString(0), "WAV");
    ASSERT_NE(d.recorder_page->ffmpeg_note, nullptr);
    EXPECT_EQ(d.recorder_page->ffmpeg_note->GetLabel(),
              "Note: Install FFmpeg for MP3, OGG Vorbis, Opus, FLAC support.");
}

TEST_F(OptionsDialogTest, DefaultVoiceIsStoredEmptyAndTestVoiceLeavesSpeechAsItWas) {
    TTSManager::Options options;
    options.prism_available = false;
    // The manager is configured with known values so the test can check that Test voice puts them
    // back.
    TTSManager speech(options);
    speech.configure("engine", "voice", 40, 60);
    OptionsDialog& d = open(true, &speech);
    d.select_page(5);
    EXPECT_EQ(d.tts_page->voice_choice->GetString(0), "(default)");
    spin_to(d.tts_page->rate_spin, 80);
    // The test voice with the page's rate of 80 must leave the manager disabled and with its
    // configured values.
    d.tts_page->test_voice();
    EXPECT_FALSE(speech.tts_enabled.load());
    EXPECT_EQ(speech.settings(), (TtsSettings{"engine", "voice", 40, 60}));
    d._on_ok();
    dialog = nullptr;
    // The "(default)" entry at index 0 is stored as an empty voice. The rate from the spin control
    // is stored as text.
    EXPECT_EQ(settings.get("TTS", "tts_voice"), "");
    EXPECT_EQ(settings.get("TTS", "tts_rate"), "80");
    // The manager is stopped before it goes out of scope at the end of the test.
    speech.shutdown();
}

}  // namespace
}  // namespace tarvio
