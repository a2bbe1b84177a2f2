// The plug-in page of one effect chain, in a frame under Xvfb, on real test
// plug-in bundles: adding from a bundle with several plug-ins (chosen or
// cancelled), load failures, the button rules, moving, switching and
// removing slots, the parameter controls built from the plug-ins' own
// parameters, and edits from a plug-in's editor reaching those controls.
// The page's questions are answered by a scripted prompts object.
#include "gui/effects/plugin_chain_page.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/hosted_plugin.h"
#include "gui/effects/plugin_editor_windows.h"
#include "gui/effects/plugin_page_prompts.h"
#include "gui/effects/plugin_parameter_panel.h"
#include "qivwxcontrols/accessible_naming.h"
#include "support/temp_dir.h"
#include "support/wx_test_environment.h"
#include "audio/plugins/test_bundles.h"

namespace tarvio {
namespace {

using test::test_bundle;

/// Answers the page's questions as a test script says and records them.
class ScriptedPrompts : public PluginPagePrompts {
  public:
    // One message box as the page raised it; boxes keeps them in order so tests can check title,
    // text and style flags.
    struct Box {
        std::string title, text;
        long style;
    };

    // Records the title and wildcard joined by " | " and returns the scripted path; leaving file
    // unset makes the dialog act as cancelled.
    std::optional<std::string> choose_existing_file(wxWindow*, const std::string& title,
                                                    const std::string& wildcard) override {
        asked.push_back(title + " | " + wildcard);
        return file;
    }
    std::optional<std::string> choose_existing_directory(wxWindow*,
                                                         const std::string& title) override {
        asked.push_back(title);
        return directory;
    }
    // Keeps the offered names so tests can check a bundle's plug-in list; a nullopt choice acts as
    // Cancel.
    std::optional<std::size_t> choose_one(wxWindow*, const std::string& text,
                                          const std::string& title,
                                          const std::vector<std::string>& choices) override {
        asked.push_back(title + " | " + text);
        offered = choices;
        return choice;
    }
    // Every box is recorded, whatever its kind; answer is wxYES by default, so a question such as
    // removal goes ahead unless a test sets otherwise.
    int message_box(wxWindow*, const std::string& text, const std::string& title,
                    long style) override {
        boxes.push_back({title, text, style});
        return answer;
    }

    std::optional<std::string> file, directory;
    std::optional<std::size_t> choice;
    int answer = wxYES;
    std::vector<std::string> asked, offered;
    std::vector<Box> boxes;
};

// Looks only at direct children of parent, in the toolkit's child order; a control inside a nested
// window is not found.
template <typename Control>
std::vector<Control*> controls_of(wxWindow* parent) {
    std::vector<Control*> found;
    for (wxWindow* child : parent->GetChildren())
        if (auto* control = dynamic_cast<Control*>(child))
            found.push_back(control);
    return found;
}

std::vector<std::string> texts_of(wxWindow* parent) {
    std::vector<std::string> texts;
    for (wxStaticText* text : controls_of<wxStaticText>(parent))
        texts.push_back(text->GetLabel().utf8_string());
    return texts;
}

// Processes the command event synchronously, so the page's handler has run when send returns;
// setting the control's own value first is left to the caller.
void send(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}

// SetSelection alone raises no event, so the listbox event is sent too for the page to refresh its
// controls and panel.
void select(wxListBox* list, int index) {
    list->SetSelection(index);
    send(list, wxEVT_LISTBOX, index);
}

std::vector<std::string> entries_of(wxListBox* list) {
    std::vector<std::string> entries;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        entries.push_back(list->GetString(i).utf8_string());
    return entries;
}

class PluginChainPageTest : public ::testing::Test {
  protected:
    // The page gets the scripted prompts before the frame is shown, and flushing events lets
    // showing and layout finish before a test body runs.
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Plug-in page");
        page_ = new PluginChainPage(frame_, chain_, "Master", editors_);
        page_->use_prompts(prompts_);
        frame_->SetSize(800, 600);
        frame_->Show();
        test::flush_events();
    }
    // Destroy only schedules deletion; flushing lets the frame and page go while the fixture's
    // chain and editors still exist.
    void TearDown() override {
        frame_->Destroy();
        test::flush_events();
    }

    /// Adds plug-in `name` of the TarvioTestPanel bundle (three plug-ins).
    void add_from_panel_bundle(std::size_t choice) {
        // The choice is an index into the bundle's plug-ins in the order offered: 0 Tarvio Level,
        // 1 Tarvio Quiet, 2 Tarvio Pass.
        prompts_.directory = test_bundle("TarvioTestPanel");
        prompts_.choice = choice;
        page_->_on_add_bundle();
    }
    void add_gain() {
        prompts_.directory = test_bundle("TarvioTestEffects");
        prompts_.choice = 0;  // "Tarvio Gain"
        page_->_on_add_bundle();
    }
    /// Enabled states of Remove, Move Up, Move Down, Open Editor and the check box.
    std::vector<bool> selection_controls() const {
        // The order here is the order every expected vector in these tests uses.
        return {page_->remove_button()->IsEnabled(), page_->move_up_button()->IsEnabled(),
                page_->move_down_button()->IsEnabled(), page_->open_editor_button()->IsEnabled(),
                page_->enable_box()->IsEnabled()};
    }
    wxWindow* panel() const { return page_->parameter_panel(); }

    // The chain, editors and prompts are fixture members, so they outlive the frame, which
    // TearDown destroys first.
    EffectChain chain_;
    PluginEditorWindows editors_;
    ScriptedPrompts prompts_;
    wxFrame* frame_ = nullptr;
    PluginChainPage* page_ = nullptr;
};

TEST_F(PluginChainPageTest, StartsEmptyWithNamedControls) {
    EXPECT_EQ(get_accessible_name(page_->plugin_list()), "Master: VST Plugins");
    EXPECT_EQ(get_accessible_name(page_->enable_box()), "Master: Enable selected VST plugin");
    EXPECT_EQ(page_->enable_box()->GetLabel(), "Enable selected plugin");
    EXPECT_EQ(page_->add_file_button()->GetLabel(), "&Add VST File...");
    EXPECT_EQ(page_->add_bundle_button()->GetLabel(), "Add VST &Bundle...");
    EXPECT_GE(page_->plugin_list()->GetSize().GetHeight(), 80);
    EXPECT_EQ(page_->plugin_list()->GetCount(), 0u);
    EXPECT_TRUE(page_->add_file_button()->IsEnabled());
    EXPECT_TRUE(page_->add_bundle_button()->IsEnabled());
    // With no slot selected, all five selection controls are disabled, while both Add buttons stay
    // on.
    EXPECT_EQ(selection_controls(), std::vector<bool>(5, false));
    EXPECT_FALSE(page_->status_text()->IsShown());
}

TEST_F(PluginChainPageTest, FileDialogOffersThePluginFilters) {
    // file is unset, so the dialog returns nothing: only the question is recorded, and no box or
    // slot follows.
    page_->_on_add_file();  // cancelled
    ASSERT_EQ(prompts_.asked.size(), 1u);
    // The wildcard is the toolkit's description|pattern pairs: VST3 files, AU components, then all
    // files.
    EXPECT_EQ(prompts_.asked[0],
              "Load VST Plugin File | VST3 Plugin Files (*.vst3)|*.vst3|AU Plugin Files "
              "(*.component)|*.component|All Files (*.*)|*.*");
    EXPECT_EQ(chain_.vst_count(), 0u);
    EXPECT_TRUE(prompts_.boxes.empty());
}

TEST_F(PluginChainPageTest, BundleWithSeveralPluginsAsksAndCancelLoadsNothing) {
    prompts_.directory = test_bundle("TarvioTestPanel");
    prompts_.choice = std::nullopt;
    page_->_on_add_bundle();
    // Two questions in order: first the directory dialog, then the choice among the bundle's
    // plug-ins.
    EXPECT_EQ(prompts_.asked,
              (std::vector<std::string>{"Load VST Plugin Bundle",
                                        "Select VST Plugin | This VST3 bundle contains multiple "
                                        "plugins. Select the one to load."}));
    EXPECT_EQ(prompts_.offered,
              (std::vector<std::string>{"Tarvio Level", "Tarvio Quiet", "Tarvio Pass"}));
    EXPECT_EQ(chain_.vst_count(), 0u);
    EXPECT_EQ(page_->plugin_list()->GetCount(), 0u);
    EXPECT_TRUE(prompts_.boxes.empty());
}

TEST_F(PluginChainPageTest, ChosenPluginIsAddedAndSelected) {
    add_from_panel_bundle(1);  // "Tarvio Quiet", which has no parameters
    EXPECT_TRUE(prompts_.boxes.empty());
    ASSERT_EQ(chain_.vst_count(), 1u);
    EXPECT_EQ(chain_.vst_slots()[0].name, "Tarvio Quiet");
    // An enabled slot's entry starts with "[+] "; the switching test shows "[ ] " for a disabled
    // one.
    EXPECT_EQ(entries_of(page_->plugin_list()), std::vector<std::string>{"[+] Tarvio Quiet"});
    EXPECT_EQ(page_->plugin_list()->GetSelection(), 0);
    EXPECT_FALSE(page_->status_text()->IsShown());
    EXPECT_TRUE(page_->add_file_button()->IsEnabled());
    EXPECT_TRUE(page_->add_bundle_button()->IsEnabled());
    // Remove, Open Editor and the box; no neighbour to move past.
    EXPECT_EQ(selection_controls(), (std::vector<bool>{true, false, false, true, true}));
    EXPECT_TRUE(page_->enable_box()->GetValue());
    // A plug-in without parameters gets a single static text in the panel and no controls.
    EXPECT_EQ(texts_of(panel()), std::vector<std::string>{"No parameters available."});
}

TEST_F(PluginChainPageTest, LoadingShowsItsStatusAndRefusesAnotherAdd) {
    // Runs while the page repaints during the load.
    std::string status;
    bool add_enabled = true, shown = false;
    // The callback is queued and runs only if the page lets events through during the load; its
    // captured values show the status text was visible and both Add buttons were off while
    // loading.
    frame_->CallAfter([&] {
        status = page_->status_text()->GetLabel().utf8_string();
        shown = page_->status_text()->IsShown();
        add_enabled =
            page_->add_file_button()->IsEnabled() || page_->add_bundle_button()->IsEnabled();
    });
    add_from_panel_bundle(0);
    EXPECT_EQ(status, "Loading Tarvio Level...");
    EXPECT_TRUE(shown);
    EXPECT_FALSE(add_enabled);
    // Once the load is done, the status text is hidden and emptied again and the Add buttons come
    // back.
    EXPECT_FALSE(page_->status_text()->IsShown());
    EXPECT_EQ(page_->status_text()->GetLabel(), "");
    EXPECT_TRUE(page_->add_file_button()->IsEnabled());
}

TEST_F(PluginChainPageTest, LoadFailureShowsTheHostsTextAndChangesNothing) {
    test::TempDir dir;
    const std::string broken = (dir.path() / "Broken.vst3").string();
    // A file with a .vst3 name but arbitrary content, so the host itself has to reject it.
    std::ofstream(broken) << "not a plug-in";
    struct Case {
        std::string path, host_text;
    };
    const Case cases[] = {
        {test_bundle("TarvioTestSynth"),
         "Instrument plugins are not supported in effect chains: Tarvio Test Synth"},
        {broken, ""},  // the host's own words for a file that is no module
    };
    // One slot is loaded first, so each failure can be shown to leave it unchanged.
    add_from_panel_bundle(1);
    for (const Case& c : cases) {
        // Cleared on each case, so exactly one error box is counted for each failed load.
        prompts_.boxes.clear();
        prompts_.file = c.path;
        page_->_on_add_file();
        ASSERT_EQ(prompts_.boxes.size(), 1u) << c.path;
        EXPECT_EQ(prompts_.boxes[0].title, "VST Load Error");
        EXPECT_EQ(prompts_.boxes[0].style, wxOK | wxICON_ERROR);
        const std::string& text = prompts_.boxes[0].text;
        // rfind from position 0 checks the prefix; the next check makes sure some host text
        // follows it, which is compared word for word only when the case gives it.
        EXPECT_EQ(text.rfind("Failed to load VST plugin:\n", 0), 0u) << text;
        EXPECT_GT(text.size(), std::string("Failed to load VST plugin:\n").size()) << text;
        if (!c.host_text.empty()) {
            EXPECT_EQ(text, "Failed to load VST plugin:\n" + c.host_text);
        }
        EXPECT_EQ(entries_of(page_->plugin_list()), std::vector<std::string>{"[+] Tarvio Quiet"});
        EXPECT_TRUE(page_->add_file_button()->IsEnabled());
        EXPECT_TRUE(page_->add_bundle_button()->IsEnabled());
        EXPECT_FALSE(page_->status_text()->IsShown());
    }
}

TEST_F(PluginChainPageTest, MovingUpKeepsTheMovedPluginSelected) {
    // Level and then Quiet; each new slot becomes the selection, so index 1 is selected.
    add_from_panel_bundle(0);
    add_from_panel_bundle(1);
    EXPECT_EQ(page_->plugin_list()->GetSelection(), 1);
    select(page_->plugin_list(), 0);
    // At the first slot Move Up is off and Move Down on; at the last slot it is the other way
    // round.
    EXPECT_EQ(selection_controls(), (std::vector<bool>{true, false, true, true, true}));
    select(page_->plugin_list(), 1);
    EXPECT_EQ(selection_controls(), (std::vector<bool>{true, true, false, true, true}));

    // Focus changes go through the X server, so the frame is raised and the event loop is run
    // until Move Up really has the focus.
    frame_->Raise();
    page_->move_up_button()->SetFocus();
    ASSERT_TRUE(test::process_events_until(
        [&] { return wxWindow::FindFocus() == page_->move_up_button(); }, 1000));
    // Slot 1 moves to index 0 in both the list and the chain, and the selection follows it.
    page_->_on_move(-1);
    // Move Up is disabled at the top: the keyboard goes to Move Down.
    EXPECT_TRUE(test::process_events_until(
        [&] { return wxWindow::FindFocus() == page_->move_down_button(); }, 1000));
    EXPECT_EQ(entries_of(page_->plugin_list()),
              (std::vector<std::string>{"[+] Tarvio Quiet", "[+] Tarvio Level"}));
    EXPECT_EQ(chain_.vst_slots()[0].name, "Tarvio Quiet");
    EXPECT_EQ(page_->plugin_list()->GetSelection(), 0);
    EXPECT_EQ(selection_controls(), (std::vector<bool>{true, false, true, true, true}));
    // The panel now shows Quiet, the moved and selected plug-in, which has no parameters.
    EXPECT_EQ(texts_of(panel()), std::vector<std::string>{"No parameters available."});

    // Moving back down returns it to index 1, still selected.
    page_->_on_move(+1);
    EXPECT_EQ(chain_.vst_slots()[1].name, "Tarvio Quiet");
    EXPECT_EQ(page_->plugin_list()->GetSelection(), 1);
}

TEST_F(PluginChainPageTest, SwitchingASlotChangesItsEntryAndKeepsTheSelection) {
    add_from_panel_bundle(0);
    add_from_panel_bundle(1);
    select(page_->plugin_list(), 0);
    // SetValue raises no event, so the toggle handler is called directly, as a click would do.
    page_->enable_box()->SetValue(false);
    page_->_on_enable_toggled();
    EXPECT_FALSE(chain_.vst_slots()[0].enabled);
    EXPECT_EQ(entries_of(page_->plugin_list()),
              (std::vector<std::string>{"[ ] Tarvio Level", "[+] Tarvio Quiet"}));
    EXPECT_EQ(page_->plugin_list()->GetSelection(), 0);
    // Selecting each slot in turn sets the box from that slot's own enabled state.
    select(page_->plugin_list(), 1);
    EXPECT_TRUE(page_->enable_box()->GetValue());
    select(page_->plugin_list(), 0);
    EXPECT_FALSE(page_->enable_box()->GetValue());
}

TEST_F(PluginChainPageTest, RangeParameterIsASliderOverItsRange) {
    add_from_panel_bundle(0);  // "Tarvio Level": Level -60..0 dB at -20, a Mute switch
    const auto sliders = controls_of<wxSlider>(panel());
    ASSERT_EQ(sliders.size(), 1u);
    wxSlider* level = sliders[0];
    // The slider runs 0..1000 over the parameter's range: (-20 + 60) / 60 * 1000 = 666.6,
    // truncated to 666.
    EXPECT_EQ(level->GetMin(), 0);
    EXPECT_EQ(level->GetMax(), 1000);
    EXPECT_EQ(level->GetValue(), 666);
    EXPECT_EQ(get_accessible_name(level), "Master: Tarvio Level: Level");
    const auto texts = texts_of(panel());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Level:"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "-20 dB"), texts.end());

    // Position 250 gives -60 + 0.25 * 60 = -45; this is written to the plug-in, and the value's
    // text is updated.
    level->SetValue(250);
    send(level, wxEVT_SLIDER, 250);
    const auto& plugin = *chain_.vst_slots()[0].plugin;
    EXPECT_NEAR(std::get<double>(plugin.get_parameter("level")), -45.0, 1e-9);
    const auto after = texts_of(panel());
    EXPECT_NE(std::find(after.begin(), after.end(), "-45 dB"), after.end());
}

TEST_F(PluginChainPageTest, SwitchParameterIsACheckBox) {
    add_from_panel_bundle(0);
    const auto boxes = controls_of<wxCheckBox>(panel());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->GetLabel(), "Mute");
    EXPECT_EQ(get_accessible_name(boxes[0]), "Master: Tarvio Level: Mute");
    EXPECT_FALSE(boxes[0]->GetValue());
    boxes[0]->SetValue(true);
    send(boxes[0], wxEVT_CHECKBOX, 1);
    // A check box sends the plug-in a boolean, not a number.
    EXPECT_EQ(chain_.vst_slots()[0].plugin->get_parameter("mute"), Value{true});
}

TEST_F(PluginChainPageTest, ListParameterIsAChoiceAtItsValue) {
    add_gain();  // "Tarvio Gain": Gain -60..24 dB, Bypass, Tone Low/Mid/High at Mid
    EXPECT_EQ(controls_of<wxSlider>(panel()).size(), 1u);
    EXPECT_EQ(controls_of<wxCheckBox>(panel()).size(), 1u);
    const auto choices = controls_of<wxChoice>(panel());
    ASSERT_EQ(choices.size(), 1u);
    wxChoice* tone = choices[0];
    // The entry selected at start matches the parameter's current value, Mid.
    EXPECT_EQ(tone->GetCount(), 3u);
    EXPECT_EQ(tone->GetStringSelection(), "Mid");
    EXPECT_EQ(get_accessible_name(tone), "Master: Tarvio Gain: Tone");
    const auto texts = texts_of(panel());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tone:"), texts.end());

    // Index 2 is High, and the plug-in then holds the entry's text as its value, not the index.
    tone->SetSelection(2);
    send(tone, wxEVT_CHOICE, 2);
    EXPECT_EQ(chain_.vst_slots()[0].plugin->get_parameter("tone"), Value{std::string("High")});
}

TEST_F(PluginChainPageTest, EditorEditsMoveTheControls) {
    add_gain();
    auto& hosted = dynamic_cast<HostedPlugin&>(*chain_.vst_slots()[0].plugin);
    // Showing the plug-in's parameters installs the callback through which its editor reports
    // edits.
    ASSERT_TRUE(hosted.plugin().on_parameter_edit);
    hosted.plugin().on_parameter_edit("gain", Value{-18.0});  // (-18 + 60) / 84
    hosted.plugin().on_parameter_edit("bypass", Value{true});
    hosted.plugin().on_parameter_edit("tone", Value{std::string("Low")});
    // An unknown parameter name must be ignored without disturbing the controls already set.
    hosted.plugin().on_parameter_edit("unknown", Value{1.0});
    // (-18 + 60) / 84 = 0.5, so the slider sits at 500, with the value's text beside it.
    EXPECT_EQ(controls_of<wxSlider>(panel())[0]->GetValue(), 500);
    const auto texts = texts_of(panel());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "-18 dB"), texts.end());
    EXPECT_TRUE(controls_of<wxCheckBox>(panel())[0]->GetValue());
    EXPECT_EQ(controls_of<wxChoice>(panel())[0]->GetStringSelection(), "Low");

    // Another plug-in shown: the first one's editor is no longer heard.
    add_from_panel_bundle(1);
    // Only the shown plug-in keeps a callback, so the panel is never moved by a plug-in it does
    // not show.
    EXPECT_FALSE(hosted.plugin().on_parameter_edit);
    auto& quiet = dynamic_cast<HostedPlugin&>(*chain_.vst_slots()[1].plugin);
    EXPECT_TRUE(quiet.plugin().on_parameter_edit);
}

TEST_F(PluginChainPageTest, RemovingTheSelectedPluginAsksThenClearsThePanel) {
    // Quiet and then Level, so Level at index 1 is the selection Remove acts on.
    add_from_panel_bundle(1);
    add_from_panel_bundle(0);
    auto& hosted = dynamic_cast<HostedPlugin&>(*chain_.vst_slots()[1].plugin);
    ASSERT_TRUE(hosted.plugin().on_parameter_edit);

    // A No answer leaves both slots in place.
    prompts_.answer = wxNO;
    page_->_on_remove();
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    EXPECT_EQ(prompts_.boxes[0].title, "Remove VST Plugin");
    // The question quotes the selected slot's name.
    EXPECT_EQ(prompts_.boxes[0].text, "Remove \"Tarvio Level\"?");
    EXPECT_EQ(prompts_.boxes[0].style, wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(chain_.vst_count(), 2u);

    prompts_.answer = wxYES;
    // Focus is put on Remove and waited for, so the test can see where the keyboard goes once
    // Remove is disabled.
    frame_->Raise();
    page_->remove_button()->SetFocus();
    ASSERT_TRUE(test::process_events_until(
        [&] { return wxWindow::FindFocus() == page_->remove_button(); }, 1000));
    page_->_on_remove();
    EXPECT_EQ(entries_of(page_->plugin_list()), std::vector<std::string>{"[+] Tarvio Quiet"});
    // After removal nothing is selected, the panel has no children and the removed plug-in's
    // callback is cleared.
    EXPECT_EQ(page_->plugin_list()->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(panel()->GetChildren().empty());
    EXPECT_FALSE(hosted.plugin().on_parameter_edit);
    EXPECT_EQ(selection_controls(), std::vector<bool>(5, false));
    EXPECT_TRUE(page_->add_file_button()->IsEnabled());
    // The disabled Remove button hands the keyboard on.
    EXPECT_TRUE(test::process_events_until(
        [&] { return wxWindow::FindFocus() == page_->add_file_button(); }, 1000));
}

TEST_F(PluginChainPageTest, EditsMadeInThePluginsOwnEditorReachThePanelAndThePlugin) {
    prompts_.directory = test_bundle("TarvioTestEditor");
    prompts_.choice = 0;  // "Tarvio Editor": its view edits Level, then Pipe, by itself
    page_->_on_add_bundle();
    ASSERT_EQ(chain_.vst_count(), 1u);
    ASSERT_EQ(controls_of<wxSlider>(panel()).size(), 1u);
    // The plug-in's Level starts at the top of the slider, position 1000.
    EXPECT_EQ(controls_of<wxSlider>(panel())[0]->GetValue(), 1000);

    // Opening the editor must raise no box and leave one editor window open.
    page_->_on_open_editor();
    EXPECT_TRUE(prompts_.boxes.empty());
    ASSERT_EQ(editors_.open_count(), 1u);
    // The plug-in's timer and pipe run in the toolkit's loop.
    const bool edited = test::process_events_until(
        [&] {
            // g_main_context_iteration with FALSE does not block and returns whether it dispatched
            // anything, so each poll runs at most 100 pending GLib sources and stops early once
            // none are left.
            for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
            }
            // The check box turning on is taken as the sign that the editor's last edit has
            // arrived.
            return controls_of<wxCheckBox>(panel())[0]->GetValue();
        },
        2000);
    ASSERT_TRUE(edited);
    // Level 0.25 sits at position 250 of 1000 and, having no unit, is shown as a bare 0.25.
    EXPECT_EQ(controls_of<wxSlider>(panel())[0]->GetValue(), 250);
    const auto texts = texts_of(panel());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "0.25"), texts.end());
    EXPECT_EQ(chain_.vst_slots()[0].plugin->get_parameter("level"), Value{0.25});

    // Removing the slot closes its editor first.
    prompts_.answer = wxYES;
    page_->_on_remove();
    // Both the editor window and the slot are gone after one confirmed removal.
    EXPECT_EQ(editors_.open_count(), 0u);
    EXPECT_EQ(chain_.vst_count(), 0u);
}

TEST_F(PluginChainPageTest, OpenEditorReportsWhenNoEditorCanBeOpened) {
    add_from_panel_bundle(1);
    page_->_on_open_editor();
    // The test plug-ins have no editor of their own: either box may answer,
    // depending on what the machine's editor host can do.
    ASSERT_EQ(prompts_.boxes.size(), 1u);
    const auto& box = prompts_.boxes[0];
    // The information box also points the user to the parameter panel; the error box's text
    // depends on the host, so only its title and style are checked.
    if (box.title == "Native Editor Not Available") {
        EXPECT_EQ(box.style, wxOK | wxICON_INFORMATION);
        EXPECT_NE(box.text.find("\n\nUse the parameter panel below to control the plugin."),
                  std::string::npos);
    } else {
        EXPECT_EQ(box.title, "Editor Error");
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
    }
}

}  // namespace
}  // namespace tarvio
