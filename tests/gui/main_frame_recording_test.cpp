// The real window's recording, livestream and Options commands: their
// Tools and Deck menu items with keys, master and deck recording through
// the menu commands and key handlers, and the livestream controls with
// incomplete settings.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "gui/options/options_dialog.h"
#include "gui/panels/mixer_panel.h"
#include "main_frame_fixture.h"

namespace tarvio::test {
namespace {

/// Closes every modal dialog at once with OK and notes its title.
class OkDialogs : public wxModalDialogHook {
  public:
    // Registering in the constructor and unregistering in the destructor ties the hook to this
    // object's scope, so dialogs are answered only while an instance lives; here that is from its
    // creation to the end of the test.
    OkDialogs() { Register(); }
    ~OkDialogs() override { Unregister(); }
    std::vector<std::string> titles;

  protected:
    // Returning an id other than wxID_NONE makes wxWidgets skip showing the dialog and hand that
    // id back from ShowModal, so no dialog blocks the test; the title is noted first so the test
    // can tell which dialog was opened.
    int Enter(wxDialog* dialog) override {
        titles.push_back(dialog->GetTitle().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Sends a menu command with the item's id through the frame's own event handling, as a click on
// the item would; the result is whether any handler took the event.
bool run_item(MainFrame& frame, wxMenuItem* item) {
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(&frame);
    return frame.ProcessWindowEvent(event);
}

/// The container ffprobe reads in a file ("flac", "wav", ...), or empty.
std::string probed_format(const std::filesystem::path& path) {
    // The single quotes keep a path containing spaces together as one argument for the shell that
    // popen runs.
    const std::string command =
        "ffprobe -v error -show_entries format=format_name -of "
        "default=noprint_wrappers=1:nokey=1 '" +
        path.string() + "'";
    std::string out;
    // If popen fails, or ffprobe prints nothing because "-v error" hides everything but errors,
    // out stays empty and the caller's comparison fails rather than throwing.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        // fgets reads at most 255 characters per call, so longer output arrives in several pieces
        // that are appended in order.
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    // ffprobe ends its single line with a newline; stripping it turns "flac\n" into "flac" so it
    // compares equal to the plain name.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string item_label(const wxMenuItem* item) {
    return item->GetItemLabel().utf8_string();
}

TEST_F(MainFrameTest, ToolsItemsSitInOrderWithTheirKeys) {
    open_frame();
    // Index 4 is the fifth top-level menu, which the other menu test checks is labelled "&Tools".
    wxMenu* tools = frame->GetMenuBar()->GetMenu(4);
    struct Case {
        wxMenuItem* item;
        std::size_t position;
        std::string label;
        int flags;
        int key;
        bool enabled;
    };
    wxMenuItem* options = tools->FindItem(wxID_PREFERENCES);
    // Each case ties an item to its position in the menu, its full label with the tab-separated
    // key, and the flags and key code that wxWidgets parses from that label.
    const Case cases[] = {
        {frame->record_menu_item, 0, "Start &Recording\tCtrl+R", wxACCEL_CTRL, 'R', true},
        // No server is set: the livestream cannot start.
        {frame->stream_menu_item, 1, "Start Livestream\tF8", wxACCEL_NORMAL, WXK_F8, false},
        {options, 7, "&Options...\tCtrl+Shift+O", wxACCEL_CTRL | wxACCEL_SHIFT, 'O', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.item, nullptr);
        EXPECT_EQ(tools->FindItemByPosition(c.position), c.item);
        EXPECT_EQ(item_label(c.item), c.label);
        // GetAccel returns a new entry owned by the caller, hence the unique_ptr; a null entry
        // means the label carries no key, so the checks after it would mean nothing.
        const std::unique_ptr<wxAcceleratorEntry> accel(c.item->GetAccel());
        ASSERT_TRUE(accel);
        EXPECT_EQ(accel->GetFlags(), c.flags);
        EXPECT_EQ(accel->GetKeyCode(), c.key);
        EXPECT_EQ(c.item->IsEnabled(), c.enabled);
    }
    // With no server in the settings the panel's stream box matches the disabled menu item: greyed
    // out and unchecked.
    wxCheckBox* box = frame->mixer_panel().active_stream_cb();
    EXPECT_FALSE(box->IsEnabled());
    EXPECT_FALSE(box->GetValue());
}

TEST_F(MainFrameTest, MasterRecordingTwiceFlipsTheToolsItem) {
    // FLAC is chosen so the extension of the generated name and the format ffprobe reports can
    // both be checked against it at the end.
    write_settings("[Recorder]\nformat = flac\npre_roll_seconds = 1\n");
    open_frame();
    // Cancel in the folder dialog: nothing starts.
    run_item(*frame, frame->record_menu_item);
    EXPECT_FALSE(frame->recorder->is_recording());
    // Even though nothing started, the folder prompt was asked exactly once, with this title.
    ASSERT_EQ(script->folder_titles.size(), 1u);
    EXPECT_EQ(script->folder_titles[0], "Choose recording output directory");

    // Queueing a folder makes the next folder prompt answer with the temporary directory, so the
    // second run of the same item starts recording there.
    script->folders.push_back(dir.path().string());
    run_item(*frame, frame->record_menu_item);
    ASSERT_TRUE(frame->recorder->is_recording());
    // Only the file name is compared, since the status and spoken texts carry the name and not the
    // directory.
    const std::string name =
        std::filesystem::path(frame->recorder->output_file()).filename().string();
    EXPECT_EQ(status(), "Recording: " + name);
    EXPECT_EQ(item_label(frame->record_menu_item), "Stop &Recording\tCtrl+R");

    // A third run of the same item stops the recording: one item toggles both ways and its label
    // returns to the start text.
    run_item(*frame, frame->record_menu_item);
    EXPECT_FALSE(frame->recorder->is_recording());
    EXPECT_EQ(status(), "Recording stopped: " + name);
    EXPECT_EQ(item_label(frame->record_menu_item), "Start &Recording\tCtrl+R");
    // The last two spoken texts are the start and stop messages in that order, the same texts the
    // status bar showed.
    ASSERT_GE(frame->spoken.size(), 2u);
    EXPECT_EQ(frame->spoken[frame->spoken.size() - 2], "Recording: " + name);
    EXPECT_EQ(frame->spoken.back(), "Recording stopped: " + name);
    EXPECT_EQ(std::filesystem::path(name).extension(), ".flac");
    EXPECT_EQ(probed_format(dir / name), "flac");
}

TEST_F(MainFrameTest, DeckRecordingKeyOnEmptyAndLoadedDecksAndUnloadEndsIt) {
    write_settings("[Recorder]\nformat = wav\nbit_depth = 24\n");
    open_frame();
    select_row(0);
    wxCommandEvent event(wxEVT_MENU);
    // With row 0 selected and its deck empty, the shortcut neither asks for a folder nor starts
    // recording deck 1, the mixer's number for row 0.
    frame->_on_toggle_deck_recording_shortcut(event);
    EXPECT_TRUE(script->folder_titles.empty());
    EXPECT_FALSE(frame->mixer->is_deck_recording(1));

    const auto song = dir.path() / "song.wav";
    write_tone(song, 2.0);
    load_file_into_selected(song);
    frame->_on_active_play_pause(event);
    script->folders.push_back(dir.path().string());
    frame->_on_toggle_deck_recording_shortcut(event);
    ASSERT_TRUE(frame->mixer->is_deck_recording(1));
    // The started status is the deck name, an escaped separator, then a generated name beginning
    // with "deck1_"; only that prefix is known in advance.
    const std::string started = "Recording started: " + deck(0).name() + " \xE2\x86\x92 deck1_";
    // The message is polled for because it appears after the recording has started; rfind with
    // position 0 is a prefix test.
    ASSERT_TRUE(wait_for([&] { return status().rfind(started, 0) == 0; })) << status();
    // Everything from "deck1_" on is the output file name, reused for the stop message and for
    // probing the file.
    const std::string file = status().substr(status().find("deck1_"));
    frame->_on_active_unload();
    EXPECT_FALSE(frame->mixer->is_deck_recording(1));
    const std::string stopped = "Recording stopped: " + deck(0).name() + " \xE2\x86\x92 " + file;
    // The stop message is searched for among all spoken texts, so it need not be the last one
    // spoken.
    ASSERT_TRUE(wait_for([&] {
        return std::find(frame->spoken.begin(), frame->spoken.end(), stopped) !=
               frame->spoken.end();
    }));
    EXPECT_EQ(std::filesystem::path(file).extension(), ".wav");
    EXPECT_EQ(probed_format(dir / file), "wav");
}

TEST_F(MainFrameTest, OptionsCommandOpensTheDialog) {
    open_frame();
    // The hook is created after open_frame, so it answers and counts only the dialogs the Options
    // command opens.
    OkDialogs dialogs;
    wxCommandEvent event(wxEVT_MENU, wxID_PREFERENCES);
    event.SetEventObject(frame);
    ASSERT_TRUE(frame->ProcessWindowEvent(event));
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Options");
    // OK without changes: the same device, nothing to switch.
    EXPECT_NE(status(), "Changing audio device...");
}

}  // namespace
}  // namespace tarvio::test
