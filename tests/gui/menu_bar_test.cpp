// The real main window's menu bar and keys: every menu and item in order
// with its key, kind and state; the Deck menu refreshed when it opens; one
// key press through the window's key hook running its command once; the
// Help menu's commands (documentation lookup, the question when no manual
// is installed, the web site a moment later, the About box); and the
// manual's keyboard reference in every language checked against the keys
// the window really has.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statusbr.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "config/defaults.h"
#include "gui/help_commands.h"
#include "gui/key_command_router.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/user_prompts.h"
#include "main_frame_fixture.h"
#include "support/wx_test_environment.h"
#include "utils/app_paths.h"
#include "utils/i18n.h"

namespace tarvio::test {

namespace {

using Key = std::pair<int, int>;  // flags, key code

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "<!DOCTYPE html>";
}

std::string key_text(const Key& key) {
    return wxAcceleratorEntry(key.first, key.second).ToString().utf8_string();
}

// The item's label as written in the code: "&Save Project" for "&Save
// Project\tCtrl+S", "Load File" for "Load File...\tCtrl+F".
std::string label_text(const wxMenuItem& item) {
    std::string label = item.GetItemLabel().utf8_string();
    label = label.substr(0, label.find('\t'));
    if (label.size() > 3 && label.compare(label.size() - 3, 3, "...") == 0)
        label.resize(label.size() - 3);
    return label;
}

void collect_menu_keys(wxMenu& menu, std::map<Key, std::string>& keys) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (wxMenu* submenu = item->GetSubMenu()) {
            collect_menu_keys(*submenu, keys);
            continue;
        }
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel)
            keys.emplace(Key{accel->GetFlags(), accel->GetKeyCode()}, label_text(*item));
    }
}

std::string without_ampersands(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// The key hook's event for a key press.
wxKeyEvent key_press(int flags, int key_code) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key_code;
    event.m_controlDown = (flags & wxACCEL_CTRL) != 0;
    event.m_altDown = (flags & wxACCEL_ALT) != 0;
    event.m_shiftDown = (flags & wxACCEL_SHIFT) != 0;
    return event;
}

// Restores the program directory and the interface language.
class LanguageScope {
  public:
    LanguageScope(const std::filesystem::path& program_dir, const std::string& language) {
        AppPaths::override_program_directory(program_dir);
        initialize_i18n("tarvio", language);
    }
    ~LanguageScope() {
        AppPaths::override_program_directory({});
        initialize_i18n("tarvio", "en");
    }
};

std::filesystem::path bin_dir() {
    return std::getenv("TARVIO_BIN_DIR");
}

}  // namespace

class MenuBarTest : public MainFrameTest {};

// Builds the real main window, then checks every menu title and every item's position, label,
// stock id, enabled state, check kind, checked state and submenu flag against one table.
TEST_F(MenuBarTest, EveryMenuAndItemStandsInOrderWithItsKeyKindAndState) {
    open_frame();
    // An item's defaults describe a plain, enabled, non-check item with no submenu, so each row
    // spells out only what differs; the fields are filled by position, as in {"&Recent Files",
    // wxID_ANY, true, false, false, true} for a submenu.
    struct Item {
        std::string label;  // "-" for a separator
        int id = wxID_ANY;  // a stock identifier, or any
        bool enabled = true;
        bool check = false;
        bool checked = false;
        bool submenu = false;
    };
    // Menus and items are listed in the order the bar shows them, and labels include the tab and
    // key text, because GetItemLabel returns them that way.
    const std::vector<std::pair<std::string, std::vector<Item>>> menus = {
        {"&File",
         {{"&New Project...\tCtrl+N", wxID_NEW},
          {"&Open Project...\tCtrl+O", wxID_OPEN},
          {"&Save Project\tCtrl+S", wxID_SAVE},
          {"Save Project &As...\tCtrl+Shift+S", wxID_SAVEAS},
          {"-"},
          {"&Import M3U Playlist...\tCtrl+I"},
          {"&Export M3U Playlist...\tCtrl+E"},
          {"-"},
          {"&Recent Files", wxID_ANY, true, false, false, true},
          {"-"},
          {"E&xit\tAlt+F4", wxID_EXIT}}},
        {"&Deck",
         {{"Load File...\tCtrl+F"},
          {"Load URL...\tCtrl+U"},
          {"Load sound card input...\tCtrl+D"},
          {"-"},
          {"Set Intro File..."},
          {"Clear Intro File", wxID_ANY, false},
          {"Output Device", wxID_ANY, true, false, false, true},
          {"-"},
          {"Rename Deck...\tF2"},
          {"Unload Deck\tDel", wxID_ANY, false},
          {"Start Recording Deck\tCtrl+Shift+R", wxID_ANY, false}}},
        {"&Playback",
         {{"Play/Pause all decks\tCtrl+P"},
          {"Stop all decks\tCtrl+."},
          {"-"},
          {"Play active deck\tCtrl+Shift+P"},
          {"Stop active deck\tCtrl+Shift+."},
          {"Toggle Loop\tCtrl+L"},
          {"Toggle Mute\tCtrl+M"},
          {"Jump to time\tCtrl+J"},
          {"-"},
          {"&Reports", wxID_ANY, true, false, false, true}}},
        {"&View",
         {{"&Status Bar\tCtrl+T", wxID_ANY, true, true, true},
          {"&Level Meter", wxID_ANY, true, true, true},
          {"-"},
          {"Toggle &Theme\tCtrl+Shift+T"}}},
        {"&Tools",
         {{"Start &Recording\tCtrl+R"},
          {"Start Livestream\tF8", wxID_ANY, false},
          {"Return to &Main Output Device", wxID_ANY, false},
          {"-"},
          {"Audio &Effects...\tCtrl+Shift+E"},
          {"Sleep &Timer...\tCtrl+Shift+I"},
          {"-"},
          {"&Options...\tCtrl+Shift+O", wxID_PREFERENCES}}},
        {"&Help",
         {{"&Documentation\tF1", wxID_HELP},
          {"Open &Website\tCtrl+F1"},
          {"-"},
          {"&About...", wxID_ABOUT}}},
    };
    wxMenuBar* bar = frame->GetMenuBar();
    // This is an ASSERT so that GetMenu(m) below never runs past the last menu.
    ASSERT_EQ(bar->GetMenuCount(), menus.size());
    for (std::size_t m = 0; m < menus.size(); ++m) {
        const auto& [title, items] = menus[m];
        SCOPED_TRACE(title);
        EXPECT_EQ(bar->GetMenuLabel(m).utf8_string(), title);
        wxMenu* menu = bar->GetMenu(m);
        // The item count is asserted first, so FindItemByPosition(i) stays within the menu's
        // items.
        ASSERT_EQ(menu->GetMenuItemCount(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& expected = items[i];
            const wxMenuItem* item = menu->FindItemByPosition(i);
            SCOPED_TRACE(expected.label);
            // A separator row checks only that the item is a separator; none of its other fields
            // are compared.
            if (expected.label == "-") {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(item->GetItemLabel().utf8_string(), expected.label);
            // wxID_ANY in the table means the id is not compared, since only stock items have a
            // fixed id.
            if (expected.id != wxID_ANY) {
                EXPECT_EQ(item->GetId(), expected.id);
            }
            EXPECT_EQ(item->IsEnabled(), expected.enabled);
            EXPECT_EQ(item->IsCheckable(), expected.check);
            // The checked state is compared only for check items; Status Bar and Level Meter are
            // expected to start checked.
            if (item->IsCheckable()) {
                EXPECT_EQ(item->IsChecked(), expected.checked);
            }
            EXPECT_EQ(item->IsSubMenu(), expected.submenu);
        }
    }
    // The frame's website_item must be the Help menu's second item: menu 5, position 1.
    EXPECT_EQ(frame->website_item, bar->GetMenu(5)->FindItemByPosition(1));
}

// Puts the Deck menu's items into stale states, sends the menu-open event, and checks that opening
// the menu alone sets each item for the selected deck.
TEST_F(MenuBarTest, OpeningTheDeckMenuAppliesItsRulesToTheSelectedDeck) {
    open_frame();
    // A two-second tone is loaded into row 1, while row 0 stays empty for the first case.
    const auto song = dir.path() / "song.wav";
    write_tone(song, 2.0);
    select_row(1);
    load_file_into_selected(song);
    // Sends wxEVT_MENU_OPEN for the deck menu through the frame's own event processing, as a real
    // menu opening would.
    const auto open_deck_menu = [&] {
        wxMenuEvent event(wxEVT_MENU_OPEN, 0, frame->deck_menu);
        frame->ProcessWindowEvent(event);
    };
    // Each case gives an expected state for Unload and for the record item, plus the record item's
    // label.
    struct Case {
        std::string what;
        std::function<void()> prepare;
        bool unload;
        std::string record_label;
        bool record;
    };
    const auto folder = dir.path() / "recordings";
    std::filesystem::create_directories(folder);
    // The cases run in order: the recorded-deck case selects no row, so it relies on the
    // loaded-deck case having selected row 1.
    const Case cases[] = {
        {"an empty deck", [&] { select_row(0); }, false, "Start Recording Deck\tCtrl+Shift+R",
         false},
        {"a loaded deck", [&] { select_row(1); }, true, "Start Recording Deck\tCtrl+Shift+R", true},
        {"a recorded deck",
         [&] {
             // A default recorder configuration is set before recording of deck 2 starts into the
             // test's recordings folder.
             frame->mixer->set_recorder_config(Record{});
             ASSERT_TRUE(frame->mixer->start_deck_recording(2, folder.string()));
         },
         true, "Stop Recording Deck\tCtrl+Shift+R", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Items left stale on purpose: only the opening refreshes them here.
        frame->unload_item->Enable(!c.unload);
        frame->load_file_item->Enable(false);
        open_deck_menu();
        for (wxMenuItem* item : {frame->load_file_item, frame->load_url_item,
                                 frame->load_input_item, frame->set_intro_item, frame->rename_item})
            EXPECT_TRUE(item->IsEnabled()) << item->GetItemLabel();
        // Clear Intro stays disabled in every case, because no intro file is ever set.
        EXPECT_FALSE(frame->clear_intro_item->IsEnabled());
        for (const auto& [item, device] : frame->deck_output_device_items)
            EXPECT_TRUE(item->IsEnabled());
        EXPECT_EQ(frame->unload_item->IsEnabled(), c.unload);
        EXPECT_EQ(frame->record_deck_menu_item->IsEnabled(), c.record);
        EXPECT_EQ(frame->record_deck_menu_item->GetItemLabel().utf8_string(), c.record_label);
    }
    // Stops the recording started by the last case so that it does not outlive the test.
    frame->mixer->stop_deck_recording(2);
}

// Sends synthetic key presses straight to the window's key router and checks that each one runs
// its command exactly once.
TEST_F(MenuBarTest, OneKeyPressRunsItsCommandOnceWhereverTheFocusIs) {
    open_frame();
    KeyCommandRouter& router = *frame->key_router;
    // The first deck starts unmuted and empty; the Ctrl+M and Delete cases depend on that.
    Deck& first = deck(0);
    struct Case {
        std::string key;
        int flags;
        int code;
        std::function<void()> check;
    };
    // The cases share state and must run in order. Ctrl+T hides the status bar and the second
    // Ctrl+T shows it again; Ctrl+M mutes and Ctrl+m unmutes; Ctrl+Tab moves the active deck from
    // 0 to 1 and Ctrl+Shift+Tab moves it back.
    const Case cases[] = {
        // A menu check item: toggled once, its command sees the new state.
        {"Ctrl+T", wxACCEL_CTRL, 'T',
         [&] {
             EXPECT_FALSE(frame->statusbar_item->IsChecked());
             EXPECT_FALSE(frame->GetStatusBar()->IsShown());
         }},
        {"Ctrl+T again", wxACCEL_CTRL, 'T',
         [&] {
             EXPECT_TRUE(frame->statusbar_item->IsChecked());
             EXPECT_TRUE(frame->GetStatusBar()->IsShown());
         }},
        // In the table and in the Playback menu: the table's command, once.
        {"Ctrl+M", wxACCEL_CTRL, 'M',
         [&] {
             EXPECT_TRUE(first.mute.load());
             ASSERT_FALSE(frame->spoken.empty());
             EXPECT_EQ(frame->spoken.back(), "Mute Deck 1 on");
         }},
        // A letter arrives lower case from some keyboards.
        {"Ctrl+m", wxACCEL_CTRL, 'm', [&] { EXPECT_FALSE(first.mute.load()); }},
        {"Ctrl+Down", wxACCEL_CTRL, WXK_DOWN,
         [&] {
             // After Ctrl+Down, the active deck's slider must read 95, and the status bar must
             // report the same value.
             EXPECT_EQ(frame->active_deck_panel().active_volume_slider()->GetValue(), 95);
             EXPECT_EQ(status(), "Deck 1: Volume 95%");
         }},
        {"Ctrl+Tab", wxACCEL_CTRL, WXK_TAB,
         [&] { EXPECT_EQ(frame->mixer->active_deck_index.load(), 1); }},
        {"Ctrl+Shift+Tab", wxACCEL_CTRL | wxACCEL_SHIFT, WXK_TAB,
         [&] { EXPECT_EQ(frame->mixer->active_deck_index.load(), 0); }},
        // Unload on an empty deck: the disabled item does nothing, and
        // neither does the table's key.
        {"Delete", wxACCEL_NORMAL, WXK_DELETE,
         [&] { EXPECT_EQ(first.state(), Deck::State::empty); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // route must return true for every listed key, including Delete on an empty deck: the key
        // is consumed even though nothing happens.
        EXPECT_TRUE(router.route(key_press(c.flags, c.code)));
        // Queued events are processed before the check, so a command that posts its work can
        // finish first.
        flush_events();
        c.check();
    }
    // Keys of neither table pass on to the focused control.
    EXPECT_FALSE(router.route(key_press(wxACCEL_NORMAL, 'A')));
    EXPECT_FALSE(router.route(key_press(wxACCEL_CTRL, 'Q')));
    EXPECT_FALSE(router.route(key_press(wxACCEL_NORMAL, WXK_RETURN)));
}

// With five decks configured, the key table has Ctrl+5 but not Ctrl+6. It has no Ctrl+Alt+1
// either, and the router does not consume Ctrl+6.
TEST_F(MenuBarTest, DeckKeysExistForTheDecksOfThisRunOnly) {
    write_settings("[General]\ndeck_count = 5\n");
    open_frame();
    std::set<Key> keys;
    for (const wxAcceleratorEntry& entry : frame->key_router->table_entries())
        keys.emplace(entry.GetFlags(), entry.GetKeyCode());
    EXPECT_TRUE(keys.count({wxACCEL_CTRL, '5'}));
    EXPECT_FALSE(keys.count({wxACCEL_CTRL, '6'}));
    EXPECT_FALSE(keys.count({wxACCEL_CTRL | wxACCEL_ALT, '1'}));
    EXPECT_FALSE(frame->key_router->route(key_press(wxACCEL_CTRL, '6')));
}

// ---- Help menu -----------------------------------------------------------------------------

TEST(HelpCommandsLookup, FindsTheLanguagesManualOrTheEnglishOne) {
    TempDir dir{"manual-lookup"};
    struct Case {
        std::vector<std::string> present;
        std::string language;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {{"de", "en"}, "de", "de"},   {{"en"}, "de", "en"},     {{"de", "fr"}, "fr", "fr"},
        {{"de"}, "en", std::nullopt}, {{}, "de", std::nullopt}, {{"en"}, "c", "en"},
        {{"en"}, "", "en"},
    };
    // Each case gets its own numbered docs folder, so pages touched by earlier cases cannot be
    // found.
    int number = 0;
    for (const Case& c : cases) {
        const auto docs = dir.path() / ("docs-" + std::to_string(++number));
        std::filesystem::create_directories(docs);
        for (const auto& language : c.present)
            touch(docs / ("documentation-" + language + ".html"));
        const auto found = HelpCommands::find_documentation(docs, c.language);
        SCOPED_TRACE(c.language + " with " + std::to_string(c.present.size()) + " pages");
        if (!c.found) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, docs / ("documentation-" + *c.found + ".html"));
    }
}

// Fixture whose HelpCommands records open and browse requests instead of launching anything.
class HelpCommandsTest : public MainFrameTest {
  protected:
    // The commands are built on first use, after open_frame, because they are constructed from
    // *frame and *script. The file launcher always reports success, and the browser launcher
    // returns browser_works.
    HelpCommands& commands() {
        if (!commands_) {
            HelpCommands::Launchers launchers;
            launchers.open_file = [this](const std::filesystem::path& file) {
                opened.push_back(file);
                return true;
            };
            launchers.open_browser = [this](const std::string& url) {
                browsed.push_back(url);
                return browser_works;
            };
            commands_ = std::make_unique<HelpCommands>(*frame, *script, launchers);
        }
        return *commands_;
    }
    /// Waits as MainFrameTest::wait_for does, with an event loop running so
    /// that timers fire.
    bool wait_with_timers(const std::function<bool()>& done) {
        // wait_for runs while this GUI event loop is active, so the timer that opens the web site
        // can fire during the wait.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        return wait_for(done);
    }
    void TearDown() override {
        // The commands are destroyed before the base teardown, so they do not outlive the frame
        // and script they were built from.
        commands_.reset();
        MainFrameTest::TearDown();
    }

    std::vector<std::filesystem::path> opened;
    std::vector<std::string> browsed;
    // Set to false to make the recorded browser launch report failure.
    bool browser_works = true;

  private:
    std::unique_ptr<HelpCommands> commands_;
};

// With only the English page present, the German interface opens English; once the German page is
// added, it opens German. No message box may appear in either case.
TEST_F(HelpCommandsTest, GermanInterfaceOpensTheGermanManualOrElseTheEnglishOne) {
    open_frame();
    const auto program = dir.path() / "program";
    LanguageScope german(program, "de");
    touch(program / "docs" / "documentation-en.html");
    commands().open_documentation();
    touch(program / "docs" / "documentation-de.html");
    commands().open_documentation();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], program / "docs" / "documentation-en.html");
    EXPECT_EQ(opened[1], program / "docs" / "documentation-de.html");
    EXPECT_TRUE(script->box_details.empty());
}

// The scripted answers are used in order: No to the first question, Yes to the second.
TEST_F(HelpCommandsTest, WithoutAManualItAsksAndOpensTheWebSiteOnlyOnYes) {
    open_frame();
    LanguageScope english(dir.path() / "program", "en");
    script->answers = {wxNO, wxYES};
    commands().open_documentation();
    ASSERT_EQ(script->box_details.size(), 1u);
    EXPECT_EQ(script->box_details[0].text,
              "Documentation file not found. Open developer's website instead?");
    EXPECT_EQ(script->box_details[0].title, "Documentation not found");
    EXPECT_EQ(script->box_details[0].style, wxYES_NO | wxICON_QUESTION);
    // After No, nothing is scheduled and nothing is browsed.
    EXPECT_FALSE(commands().website_pending());

    commands().open_documentation();
    EXPECT_TRUE(browsed.empty());  // not yet: a moment later
    // After Yes, the site is only scheduled; the timer opens it, so the wait needs a running event
    // loop.
    EXPECT_TRUE(commands().website_pending());
    ASSERT_TRUE(wait_with_timers([&] { return !browsed.empty(); }));
    EXPECT_EQ(browsed, std::vector<std::string>{APP_WEBSITE});
    EXPECT_TRUE(opened.empty());
    // Both calls asked the question, and neither opened a file.
    EXPECT_EQ(script->box_details.size(), 2u);
}

// open_website reaches the browser through the timer; a false return from the launcher produces
// exactly one error box.
TEST_F(HelpCommandsTest, ABrowserThatFailsIsReported) {
    open_frame();
    browser_works = false;
    commands().open_website();
    ASSERT_TRUE(wait_with_timers([&] { return !script->box_details.empty(); }));
    EXPECT_EQ(browsed.size(), 1u);
    EXPECT_EQ(script->box_details[0].text, "Error opening website");
    EXPECT_EQ(script->box_details[0].title, "Error");
    EXPECT_EQ(script->box_details[0].style, wxOK | wxICON_ERROR);
}

// A fake opener script is the only program on PATH. It records its argument and then blocks,
// showing that open_file_with_system_viewer returns without waiting for the viewer.
TEST_F(HelpCommandsTest, TheViewerIsStartedWithTheFileAndNotWaitedFor) {
    open_frame();
    // A viewer that records its argument and then hangs, as a stuck
    // launcher would, until released (or its folder is gone).
    const auto bin = dir.path() / "fake-bin";
    std::filesystem::create_directories(bin);
    const auto record = dir.path() / "viewer-argument";
    const auto release = dir.path() / "release-viewer";
    {
        std::ofstream script_file(bin / "xdg-open");
        // The argument is written to a temporary file and renamed into place, so the wait below
        // never reads a partial record. The script loops until the release file appears or the
        // record file is gone.
        script_file << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s' \"$1\" > '" << record.string()
                    << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string()
                    << "'\nwhile [ ! -e '" << release.string() << "' ] && [ -e '" << record.string()
                    << "' ]; do sleep 0.05; done\n";
    }
    // owner_all gives the owner the execute bit that running the script needs.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", bin.c_str(), 1);
    const auto page = dir.path() / "page.html";
    touch(page);
    // Returns while the viewer still runs.
    EXPECT_TRUE(open_file_with_system_viewer(page));
    // With PATH pointing at a folder that does not exist, no opener can be started, and the call
    // must report failure.
    setenv("PATH", (dir.path() / "empty").c_str(), 1);
    EXPECT_FALSE(open_file_with_system_viewer(page));
    setenv("PATH", old_path.c_str(), 1);
    // The script runs detached, so the test waits for its record before comparing the argument
    // with the page path.
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(read_text(record), page.string());
    // Creating the release file ends the script's loop so that it exits.
    touch(release);
}

TEST(HelpCommandsAbout, TheAboutBoxNamesVersionCodeNameAndWebSite) {
    struct Case {
        std::string language;
        std::string version;
        std::string description;
    };
    const Case cases[] = {
        {"en", "0.7.5 (Code name: Brisolt)",
         "Accessible cross-platform audio player for simultaneous playback"},
        {"de", "0.7.5 (Codename: Brisolt)",
         "Barrierefreier plattformübergreifender Audio-Player für gleichzeitige Wiedergabe"},
        {"fr", "0.7.5 (Nom de code: Brisolt)",
         "Lecteur audio accessible et multiplateforme pour la lecture simultanée"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(bin_dir(), c.language);
        const wxAboutDialogInfo info = HelpCommands::about_info();
        EXPECT_EQ(info.GetName().utf8_string(), "Tarvio Audio Player");
        EXPECT_EQ(info.GetVersion().utf8_string(), c.version);
        EXPECT_EQ(info.GetDescription().utf8_string(), c.description);
        EXPECT_EQ(info.GetWebSiteURL().utf8_string(), APP_WEBSITE);
        EXPECT_EQ(info.GetWebSiteDescription().utf8_string(), "tarvio.org");
        EXPECT_NE(info.GetCopyright().utf8_string().find(APP_AUTHOR), std::string::npos);
    }
}

// ---- The manual's keyboard reference ---------------------------------------------------------

TEST_F(MenuBarTest, TheManualsKeyboardReferenceListsExactlyTheWindowsKeys) {
    // 20 decks: every deck key the reference names exists.
    write_settings("[General]\ndeck_count = 20\n");
    // Twenty decks are configured so that every numbered deck key the manual lists exists in the
    // window.
    open_frame();
    std::set<Key> table_keys;
    for (const wxAcceleratorEntry& entry : frame->key_router->table_entries())
        table_keys.emplace(entry.GetFlags(), entry.GetKeyCode());
    std::map<Key, std::string> menu_keys;  // key -> the item's untranslated label
    wxMenuBar* bar = frame->GetMenuBar();
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i)
        collect_menu_keys(*bar->GetMenu(i), menu_keys);
    // The window's keys are the router table's keys plus every menu item's key; a key in both
    // counts once.
    std::set<Key> window_keys = table_keys;
    for (const auto& [key, label] : menu_keys)
        window_keys.insert(key);

    // Each reference row is a tr with a data-keys attribute. Group 1 holds space-separated key
    // names, and group 2 holds the row's content up to the first closing tr.
    const std::regex row_pattern(R"re(<tr data-keys="([^"]+)">([\s\S]*?)</tr>)re");
    // Used to strip every tag so that a row's text can be searched for a menu label.
    const std::regex tag_pattern("<[^>]+>");
    std::vector<std::string> english_order;
    // English must come first, because its row order is the one the other pages are compared with.
    for (const std::string language : {"en", "de", "fr"}) {
        SCOPED_TRACE(language);
        const auto page = bin_dir() / "docs" / ("documentation-" + language + ".html");
        const std::string html = read_text(page);
        ASSERT_FALSE(html.empty()) << page;
        EXPECT_NE(html.find("<html lang=\"" + language + "\">"), std::string::npos);
        // One top heading (found without a regex: std::regex recurses per
        // character and overflows the stack on a page this long).
        const auto first_h1 = html.find("<h1");
        ASSERT_NE(first_h1, std::string::npos);
        EXPECT_EQ(html.find("<h1", first_h1 + 3), std::string::npos);
        EXPECT_NE(html.find("<h1>"), std::string::npos);
        // Each page must stand alone: no scripts, linked resources, images, frames or src
        // attributes.
        for (const char* forbidden : {"<script", "<link", "<img", "<iframe", " src="})
            EXPECT_EQ(html.find(forbidden), std::string::npos) << forbidden;

        // The catalog for the page's language is built from the build directory while the override
        // is set, and the override is cleared at once.
        AppPaths::override_program_directory(bin_dir());
        const I18n catalog("tarvio", language);
        AppPaths::override_program_directory({});

        std::set<Key> documented;
        std::vector<std::string> order;
        for (auto row = std::sregex_iterator(html.begin(), html.end(), row_pattern);
             row != std::sregex_iterator(); ++row) {
            const std::string keys = (*row)[1];
            order.push_back(keys);
            const std::string text = std::regex_replace((*row)[2].str(), tag_pattern, "");
            std::istringstream words(keys);
            for (std::string word; words >> word;) {
                wxAcceleratorEntry entry;
                // Each word must parse as an accelerator, such as "Ctrl+Shift+S" becoming the Ctrl
                // and Shift flags with 'S'.
                ASSERT_TRUE(entry.FromString(wxString::FromUTF8(word))) << word;
                const Key key{entry.GetFlags(), entry.GetKeyCode()};
                // A false from insert means the key already appeared in an earlier word or row of
                // this page.
                EXPECT_TRUE(documented.insert(key).second) << word << " documented twice";
                EXPECT_TRUE(window_keys.count(key)) << word << " is documented but not a key";
                // A menu key's row names its item as the menu shows it.
                if (const auto item = menu_keys.find(key); item != menu_keys.end()) {
                    // The item's untranslated label is translated and stripped of '&' marks, so
                    // for English, "&Save Project" must appear in the row as "Save Project".
                    const std::string label = without_ampersands(catalog.gettext(item->second));
                    EXPECT_NE(text.find(label), std::string::npos)
                        << word << ": the row does not name \"" << label << "\": " << text;
                }
            }
        }
        // This checks the reverse direction: every key the window has must be documented somewhere
        // on the page.
        for (const Key& key : window_keys)
            EXPECT_TRUE(documented.count(key)) << key_text(key) << " is missing";
        // The English sequence of data-keys values is kept, and each later language must list the
        // same keys in the same row order.
        if (language == "en")
            english_order = order;
        else
            EXPECT_EQ(order, english_order) << "rows in another order than the English page";
    }
}

}  // namespace tarvio::test
