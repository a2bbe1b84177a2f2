// A real main window for tests, built in the test's private HOME with the
// null output device (the timed virtual output drives the mixer), whose
// questions are answered by the test and whose speech is recorded.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/main_frame.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

namespace tarvio {

class FileReader;

/// The window's private helpers that tests call directly.
struct MainFrameTestAccess {
    /// A preload worker's result as it arrives on the interface thread.
    static void install_preloaded_audio(MainFrame& frame, int deck_id, const std::string& path,
                                        std::shared_ptr<FileReader> audio);
};

}  // namespace tarvio

namespace tarvio::test {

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
