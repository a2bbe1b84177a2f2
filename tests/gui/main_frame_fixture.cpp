/*
 * Implements the main-window fixture: settings are written to a config file under HOME, then a
 * TestFrame is built over a fresh AudioCore, shown, and pending events flushed. SetUp wipes the
 * whole config directory and writes the default settings, so each test starts from those unless it
 * writes its own before open_frame. TearDown closes any frame still open. The helpers drive the
 * window through its own handlers, as user actions would. The ScriptedPrompts object passes to the
 * frame, and the fixture keeps only a raw pointer to it, cleared whenever the frame is closed.
 */
#include "main_frame_fixture.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include "audio/audio_fixtures.h"
#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "config/config_manager.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "support/wx_test_environment.h"

#include <sndfile.h>

namespace tarvio::test {

// The static_cast is valid only while user_prompts() returns the ScriptedPrompts object handed to
// the base constructor.
TestFrame::TestFrame(std::unique_ptr<ScriptedPrompts> prompts)
    : MainFrame(std::make_shared<AudioCore>(ConfigManager()), std::move(prompts)),
      script(static_cast<ScriptedPrompts&>(user_prompts())) {}

std::filesystem::path settings_path() {
    return std::filesystem::path(std::getenv("HOME")) / ".config" / "tarvio-audio-player" /
           "config.ini";
}

void write_settings(const std::string& extra, bool with_sample_rate) {
    std::filesystem::create_directories(settings_path().parent_path());
    // The buffer size is fixed at 2048, and the sample rate line is optional so a test can leave
    // it out. The extra text goes after the TTS section, so it can add whole sections.
    std::string text = "[Audio]\noutput_device = null\nbuffer_size = 2048\n";
    if (with_sample_rate)
        text += "sample_rate = 48000\n";
    text += "\n[TTS]\ntts_enabled = False\n\n" + extra;
    write_file(settings_path(), text);
}

void write_tone(const std::filesystem::path& path, double seconds, double frequency, int rate,
                int channels) {
    // The frame count is truncated: 0.5 s at 48000 Hz gives 24000 frames, and 0.00001 s gives 0.
    // The sine is written at amplitude 0.5 as 16-bit PCM WAV.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    write_sound_file(path, sine(frames, frequency, rate, channels, 0.5f), channels, rate,
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

void MainFrameTest::SetUp() {
    // The whole directory is removed, not just the file, so nothing written by an earlier test is
    // read.
    std::filesystem::remove_all(settings_path().parent_path());
    write_settings();
}

void MainFrameTest::TearDown() {
    close_frame();
}

TestFrame& MainFrameTest::open_frame() {
    auto prompts = std::make_unique<ScriptedPrompts>();
    script = prompts.get();
    frame = new TestFrame(std::move(prompts));
    frame->Show();
    flush_events();
    return *frame;
}

void MainFrameTest::close_frame() {
    // A null frame returns at once, so TearDown after a test's own close_frame does nothing more.
    if (!frame)
        return;
    frame->Destroy();
    frame = nullptr;
    script = nullptr;
    // Flushing lets the window's destruction run now, before the next window or test.
    flush_events();
}

bool MainFrameTest::wait_for(const std::function<bool()>& done) {
    return process_events_until(done, 500);
}

std::string MainFrameTest::status(int field) const {
    return frame->GetStatusBar()->GetStatusText(field).utf8_string();
}

std::string MainFrameTest::cell(int row, int col) const {
    return frame->deck_listbox->GetItemText(row, col).utf8_string();
}

Deck& MainFrameTest::deck(int index) const {
    return *frame->mixer->get_deck(index);
}

// The path is queued in the script before the handler is called directly, so the file question
// that the handler asks is answered with it.
void MainFrameTest::load_file_into_selected(const std::filesystem::path& path) {
    script->files.push_back(path.string());
    wxCommandEvent event;
    frame->_on_selected_deck_load_file(event);
}

void MainFrameTest::select_row(int row) {
    // As the user's selection does: the list reports it to the window.
    frame->deck_listbox->SelectRow(row);
    // The event carries the row index, which the handler reads in place of a real list
    // notification.
    wxListEvent event(wxEVT_LIST_ITEM_SELECTED);
    event.m_itemIndex = row;
    frame->_on_deck_listbox_select(event);
    flush_events();
}

}  // namespace tarvio::test

namespace tarvio {

void MainFrameTestAccess::install_preloaded_audio(MainFrame& frame, int deck_id,
                                                  const std::string& path,
                                                  std::shared_ptr<FileReader> audio) {
    // Forwards to the private method, so a test can hand in audio as though a preload had
    // finished.
    frame._install_preloaded_audio(deck_id, path, std::move(audio));
}

}  // namespace tarvio
