// A real main window for tests, built in the test's private HOME with the
// null output device (the timed virtual output drives the mixer), whose
// questions are answered by the test and whose speech is recorded.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sources/input_device_info.h"
#include "gui/main_frame.h"
#include "gui/user_prompts.h"
#include "support/temp_dir.h"

class wxMenu;

namespace tarvio {

struct DecodedAudio;

/// The window's private helpers that tests call directly.
struct MainFrameTestAccess {
    /// A preload worker's result as it arrives on the interface thread.
    static void install_preloaded_audio(MainFrame& frame, int deck_id, const std::string& path,
                                        std::shared_ptr<const DecodedAudio> audio);
};

}  // namespace tarvio

namespace tarvio::test {

/// Answers the window's questions from queues filled by the test, and
/// records every message box and pop-up menu.
class ScriptedPrompts : public UserPrompts {
  public:
    struct Box {
        std::string text;
        std::string title;
        long style;
    };
    struct MenuEntry {
        std::string label;  // as shown, with "..." and the key after a tab
        bool enabled;
        bool checked;
    };

    std::optional<std::string> choose_existing_file(wxWindow*, const std::string& title,
                                                    const std::string& wildcard) override;
    std::optional<std::string> enter_text(wxWindow*, const std::string& prompt,
                                          const std::string& title,
                                          const std::string& initial) override;
    std::optional<InputDeviceInfo> choose_input_device(wxWindow*) override;
    std::optional<std::string> choose_directory(wxWindow*, const std::string& title,
                                                const std::string& initial) override;
    int message_box(wxWindow*, const std::string& text, const std::string& title,
                    long style) override;
    void popup_menu(wxWindow* window, wxMenu& menu) override;

    std::deque<std::optional<std::string>> files;
    std::deque<std::optional<std::string>> texts;
    std::deque<std::optional<InputDeviceInfo>> devices;
    std::deque<std::optional<std::string>> folders;
    /// The buttons message boxes answer with, in turn (none left: wxOK).
    std::deque<int> answers;
    /// The label of the pop-up menu item to choose (empty: dismiss).
    std::string choose_item;

    std::vector<std::string> file_titles;
    std::vector<std::string> folder_titles;
    std::vector<std::string> text_prompts;  // "title|prompt|initial"
    std::vector<Box> boxes;
    std::vector<MenuEntry> last_menu;  // entries of the last pop-up, submenus flattened
};

class TestFrame : public MainFrame {
  public:
    explicit TestFrame(std::unique_ptr<ScriptedPrompts> prompts);
    void _speak(const std::string& text) override { spoken.push_back(text); }
    std::vector<std::string> spoken;
    ScriptedPrompts& script;
};

/// Writes the settings file the next window reads: the null output device,
/// 48000 Hz, no speech, plus `extra` lines (INI text appended).
void write_settings(const std::string& extra = "", bool with_sample_rate = true);

/// The settings file's path in the private HOME.
std::filesystem::path settings_path();

/// A WAV file with a sine of `seconds` (48 kHz stereo unless told).
void write_tone(const std::filesystem::path& path, double seconds, double frequency = 440.0,
                int rate = 48000, int channels = 2);

class MainFrameTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    /// Builds the window (after the settings file is written).
    TestFrame& open_frame();
    void close_frame();
    /// Runs the event loop until `done` or about 5 seconds passed.
    bool wait_for(const std::function<bool()>& done);
    std::string status(int field = 0) const;
    std::string cell(int row, int col) const;
    Deck& deck(int index) const;
    /// Loads a file into the selected deck through "Load File".
    void load_file_into_selected(const std::filesystem::path& path);
    void select_row(int row);

    TempDir dir{"main-window"};
    TestFrame* frame = nullptr;
    ScriptedPrompts* script = nullptr;
};

}  // namespace tarvio::test
