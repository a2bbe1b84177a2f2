// ThemeManager: the stored choice and its resolution, saving, listeners, the
// system detection rules and the colours apply_theme gives each widget kind.
#include "gui/theme_manager.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "config/config_manager.h"
#include "config/config_test_support.h"
#include "config/credentials/memory_credential_store.h"
#include "support/wx_test_environment.h"

namespace tarvio {
namespace {

using test::LogWatch;
using test::SettingsHome;

class ThemeManagerTest : public testing::Test {
  protected:
    std::unique_ptr<ConfigManager> store_with(const std::string& theme) {
        auto config = std::make_unique<ConfigManager>(credentials);
        config->set("General", "theme", theme);
        config->save();
        return config;
    }
    // The theme stored in the settings file (as the next start reads it).
    std::string stored_theme() {
        return ConfigManager(credentials).get("General", "theme").value_or("");
    }
    static std::string dark_system() { return "dark"; }

    SettingsHome home;
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
};

TEST_F(ThemeManagerTest, StartingThemeFromTheStore) {
    EXPECT_EQ(ThemeManager(nullptr, dark_system).current_theme(), "light");

    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {{"system", "dark"}, {"light", "light"}, {"dark", "dark"}, {"blue", "blue"}};
    for (const auto& c : cases) {
        auto config = store_with(c.stored);
        ThemeManager manager(config.get(), dark_system);
        EXPECT_EQ(manager.current_theme(), c.expected) << c.stored;
    }
    // An unknown name is coloured with the light palette.
    auto config = store_with("blue");
    EXPECT_EQ(ThemeManager(config.get()).colors().bg, wxColour(240, 240, 240));

    // The first run's default is "system"; on this system that is "light".
    home.write_config("[General]\nlanguage = system\n");
    ConfigManager fresh(credentials);
    EXPECT_EQ(ThemeManager(&fresh).current_theme(), "light");
}

TEST_F(ThemeManagerTest, SetThemeResolvesSavesAndCallsListenersInOrder) {
    auto config = store_with("light");
    ThemeManager manager(config.get(), dark_system);
    std::vector<std::string> heard;
    int first = 0;
    int second = 0;
    manager.register_callback(&first,
                              [&](const std::string& theme) { heard.push_back("first " + theme); });
    manager.register_callback(&first, [&](const std::string&) { heard.push_back("again"); });
    manager.register_callback(
        &second, [&](const std::string& theme) { heard.push_back("second " + theme); });

    const struct {
        const char* requested;
        const char* current;
    } cases[] = {{"dark", "dark"}, {"dark", "dark"}, {"system", "dark"}, {"purple", "light"}};
    for (const auto& c : cases) {
        heard.clear();
        manager.set_theme(c.requested);
        EXPECT_EQ(manager.current_theme(), c.current) << c.requested;
        // The requested value is stored, so "system" stays "system".
        EXPECT_EQ(stored_theme(), c.requested);
        // Every listener once, in registration order, changed or not.
        EXPECT_EQ(heard, (std::vector<std::string>{std::string("first ") + c.current,
                                                   std::string("second ") + c.current}));
    }

    manager.unregister_callback(&first);
    manager.unregister_callback(&first);  // not registered any more: ignored
    heard.clear();
    manager.set_theme("light");
    EXPECT_EQ(heard, (std::vector<std::string>{"second light"}));
}

TEST_F(ThemeManagerTest, SetThemeWithoutSavingLeavesTheFileAlone) {
    auto config = store_with("light");
    const std::string file_before = home.config_text();
    ThemeManager manager(config.get());
    int calls = 0;
    manager.register_callback(&calls, [&](const std::string&) { ++calls; });
    manager.set_theme("dark", false);
    EXPECT_EQ(manager.current_theme(), "dark");
    EXPECT_EQ(manager.colors().bg, wxColour(30, 30, 30));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(home.config_text(), file_before);

    ThemeManager without_store(nullptr);
    without_store.set_theme("dark");  // nothing to save to
    EXPECT_EQ(without_store.current_theme(), "dark");
}

TEST_F(ThemeManagerTest, ToggleReplacesAStoredSystemChoice) {
    auto config = store_with("system");
    ThemeManager manager(config.get());  // this system: light
    manager.toggle_theme();
    EXPECT_EQ(manager.current_theme(), "dark");
    EXPECT_EQ(stored_theme(), "dark");
    manager.toggle_theme();
    EXPECT_EQ(stored_theme(), "light");
}

TEST_F(ThemeManagerTest, AFailingListenerIsLoggedAndTheOthersStillRun) {
    configure_logging("INFO", true, false);
    LogWatch log;
    ThemeManager manager(nullptr);
    bool later_called = false;
    int failing = 0;
    int later = 0;
    manager.register_callback(&failing,
                              [](const std::string&) { throw std::runtime_error("boom"); });
    manager.register_callback(&later, [&](const std::string&) { later_called = true; });
    manager.set_theme("dark");
    EXPECT_TRUE(later_called);
    EXPECT_EQ(log.count("Error in theme callback: boom"), 1u);
}

TEST(ThemeDetection, SystemPreferenceRules) {
    // Windows: AppsUseLightTheme.
    EXPECT_EQ(ThemeManager::_theme_from_registry_value(1), "light");
    EXPECT_EQ(ThemeManager::_theme_from_registry_value(0), "dark");
    EXPECT_EQ(ThemeManager::_theme_from_registry_value(std::nullopt), "light");
    // macOS: `defaults read -g AppleInterfaceStyle`.
    EXPECT_EQ(ThemeManager::_theme_from_defaults_output(0, "Dark\n"), "dark");
    EXPECT_EQ(ThemeManager::_theme_from_defaults_output(1, "Dark\n"), "light");
    EXPECT_EQ(ThemeManager::_theme_from_defaults_output(0, "Light\n"), "light");
    EXPECT_EQ(ThemeManager::_theme_from_defaults_output(std::nullopt, ""), "light");
#if !defined(_WIN32) && !defined(__APPLE__)
    EXPECT_EQ(ThemeManager::_detect_system_theme(), "light");
#endif
}

TEST(ThemeColours, ApplyThemeColoursEachKind) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "theme");
    auto* panel = new wxPanel(frame);
    auto* box = new wxStaticBox(panel, wxID_ANY, "Deck Selection");
    auto* inner = new wxPanel(box);  // nested: reached depth first
    auto* slider = new wxSlider(inner, wxID_ANY, 50, 0, 100);
    auto* button = new wxButton(panel, wxID_ANY, "Play All");
    auto* check = new wxCheckBox(panel, wxID_ANY, "Mute");
    auto* text = new wxTextCtrl(panel, wxID_ANY, "Deck 1");
    auto* spin = new wxSpinCtrlDouble(panel);
    auto* label = new wxStaticText(panel, wxID_ANY, "Volume:");
    auto* list = new wxListBox(panel, wxID_ANY);
    auto* dataview = new wxDataViewListCtrl(panel, wxID_ANY);

    ThemeManager manager(nullptr);
    manager.set_theme("dark", false);
    EXPECT_TRUE(manager.apply_theme(frame));
    EXPECT_FALSE(manager.apply_theme(frame)) << "a second call finds every colour in place";
    EXPECT_FALSE(manager.apply_theme(nullptr));

    const wxColour white(255, 255, 255);
    const struct {
        wxWindow* window;
        wxColour background;
        wxColour foreground;
    } cases[] = {
        {frame, wxColour(30, 30, 30), white},
        {panel, wxColour(30, 30, 30), white},
        {inner, wxColour(30, 30, 30), white},
        {slider, wxColour(45, 45, 45), wxColour()},
        {button, wxColour(60, 60, 60), white},
        {text, wxColour(20, 20, 20), white},
        {spin, wxColour(20, 20, 20), white},
        {list, wxColour(20, 20, 20), white},
        {dataview, wxColour(20, 20, 20), white},
        {label, wxColour(), white},
        {box, wxColour(), white},
    };
    for (const auto& c : cases) {
        if (c.background.IsOk()) {
            EXPECT_EQ(c.window->GetBackgroundColour(), c.background)
                << c.window->GetClassInfo()->GetClassName();
        }
        if (c.foreground.IsOk()) {
            EXPECT_EQ(c.window->GetForegroundColour(), c.foreground)
                << c.window->GetClassInfo()->GetClassName();
        }
    }
    // Check boxes keep their native look: no colour of their own is set
    // (what they report may still follow their parent).
    EXPECT_FALSE(check->UseBackgroundColour());
    EXPECT_FALSE(check->UseForegroundColour());

    // Back to light: the slider takes the plain background.
    manager.set_theme("light", false);
    EXPECT_TRUE(manager.apply_theme(frame));
    EXPECT_EQ(slider->GetBackgroundColour(), wxColour(240, 240, 240));
    EXPECT_EQ(button->GetForegroundColour(), wxColour(0, 0, 0));

    // Not recursive: only the window itself.
    manager.set_theme("dark", false);
    EXPECT_TRUE(manager.apply_theme(panel, false));
    EXPECT_FALSE(manager.apply_theme(check, false)) << "native look: never coloured";
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(30, 30, 30));
    EXPECT_EQ(button->GetBackgroundColour(), wxColour(225, 225, 225));
    frame->Destroy();
}

}  // namespace
}  // namespace tarvio
