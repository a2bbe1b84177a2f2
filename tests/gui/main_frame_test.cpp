// The real main window under Xvfb, driven through its commands: what the
// user sees in the list, the panel and the status bar, what is spoken, and
// what the decks and the mixer do.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/decks/deck.h"
#include "audio/engine/audio_engine.h"
#include "audio/fake_source.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "config/config_manager.h"
#include "gui/effects/effects_dialog.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/panels/level_bar.h"
#include "gui/panels/mixer_panel.h"
#include "main_frame_fixture.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "support/wx_test_environment.h"

namespace tarvio::test {
namespace {

// A bare menu command for handlers the tests call directly instead of through the frame's event
// table.
wxCommandEvent command() {
    return wxCommandEvent(wxEVT_MENU);
}

// Reads a control's label as UTF-8 so it can be compared with std::string literals.
std::string label(wxWindow* window) {
    return window->GetLabel().utf8_string();
}

// ---- Construction and layout ----------------------------------------------------

TEST_F(MainFrameTest, StartsWithDefaultsAndTheFirstDeckSelected) {
    open_frame();
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Tarvio Audio Player v0.7.5");
    // Without a deck count in the settings the list has ten rows; row 0 is selected and the last
    // row's column 4 shows its output device.
    EXPECT_EQ(frame->deck_listbox->GetItemCount(), 10);
    EXPECT_EQ(frame->deck_listbox->GetSelectedRow(), 0);
    EXPECT_EQ(cell(0, 2), "Deck 1");
    EXPECT_EQ(cell(9, 4), "Main device");
    // The three status fields hold the message, the mode and the master volume in that order.
    EXPECT_EQ(status(0), "Ready");
    EXPECT_EQ(status(1), "Mode: Mixer");
    EXPECT_EQ(status(2), "Master: 80%");
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_label()), "Deck 1");
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_status()), "Empty");
    EXPECT_FALSE(frame->active_deck_panel().active_play_btn()->IsEnabled());
    EXPECT_TRUE(frame->mixer_panel().mixer_mode_radio()->GetValue());
    EXPECT_EQ(frame->mixer_panel().master_volume_slider()->GetValue(), 80);
    // 48000 is the rate the engine runs at when write_settings sets it; the settings test below
    // shows 44100 when it does not.
    EXPECT_EQ(frame->audio_engine->sample_rate, 48000);
    EXPECT_TRUE(frame->_position_timer.IsRunning());
    EXPECT_TRUE(frame->spoken.empty());
    EXPECT_FALSE(frame->_project_modified);
}

TEST_F(MainFrameTest, SettingsShapeTheWindow) {
    struct Case {
        std::string settings;
        bool sample_rate;
        int rows;
        int rate;
        bool meter;
    };
    // The deck count is clamped: 0 gives one deck and 500 gives 128; the third case turns the
    // level meter off and leaves the sample rate unset.
    const Case cases[] = {
        {"[General]\ndeck_count = 0\n", true, 1, 48000, true},
        {"[General]\ndeck_count = 500\n", true, 128, 48000, true},
        {"[UI]\nshow_level_meter = False\n", false, 10, 44100, false},
    };
    for (const auto& c : cases) {
        write_settings(c.settings, c.sample_rate);
        open_frame();
        EXPECT_EQ(frame->deck_listbox->GetItemCount(), c.rows) << c.settings;
        // The list rows and the mixer's deck count must agree for each case.
        EXPECT_EQ(frame->mixer->num_decks, c.rows);
        EXPECT_EQ(frame->audio_engine->sample_rate, c.rate) << c.settings;
        EXPECT_EQ(frame->active_deck_panel().level_panel()->IsShown(), c.meter) << c.settings;
        EXPECT_EQ(frame->level_meter_item->IsChecked(), c.meter) << c.settings;
        // Each case closes its window so the next open_frame reads the settings just written.
        close_frame();
    }
}

// ---- Loading ---------------------------------------------------------------------

TEST_F(MainFrameTest, LoadFileDecodesInTheBackgroundAndMarksTheProject) {
    open_frame();
    const auto song = dir.path() / "song.wav";
    write_tone(song, 2.0);
    // The helper answers the scripted file dialog, whose title is recorded in file_titles.
    load_file_into_selected(song);
    EXPECT_EQ(script->file_titles.back(), "Choose an audio file");
    EXPECT_EQ(status(), "Loaded: song.wav");
    // Column 1 holds the state mark of a loaded, stopped deck and column 3 the file name.
    EXPECT_EQ(cell(0, 1), "\xE2\x8F\xB9");
    EXPECT_EQ(cell(0, 3), "song.wav");
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_status()), "Loaded - song.wav");
    EXPECT_TRUE(frame->active_deck_panel().active_play_btn()->IsEnabled());
    // Loading marks the project as changed, which the title shows with the "[Unsaved]" suffix.
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Tarvio Audio Player v0.7.5 [Unsaved]");
    // Decoding runs on a worker, so the reader is polled for; 2.0 seconds at 48000 Hz gives 96000
    // frames.
    ASSERT_TRUE(wait_for([&] { return deck(0).reader() != nullptr; }));
    EXPECT_EQ(deck(0).reader()->length(), 96000);
    // The position display follows once the audio is there.
    EXPECT_EQ(label(frame->active_deck_panel().active_duration_label()), "0:02");
    EXPECT_TRUE(frame->active_deck_panel().active_position_slider()->IsEnabled());
    // The loaded path goes to the front of the recent files.
    EXPECT_EQ(frame->config_manager->get_recent_files().front(), song.string());
}

TEST_F(MainFrameTest, LoadUrlEdgeCases) {
    open_frame();
    // Blank text: nothing happens, nothing is shown.
    script->texts.push_back(std::string("   "));
    wxCommandEvent event = command();
    frame->_on_selected_deck_load_url(event);
    // text_prompts records each prompt as title, message and default value joined by bars.
    EXPECT_EQ(script->text_prompts.back(), "Load Stream|Enter stream URL:|http://");
    EXPECT_TRUE(script->box_details.empty());
    EXPECT_EQ(deck(0).state(), Deck::State::empty);
    EXPECT_FALSE(frame->_project_modified);
    // Not a URL and no such file: the deck takes it as a path and refuses.
    script->texts.push_back(std::string("ftp://nowhere/x.mp3"));
    frame->_on_selected_deck_load_url(event);
    ASSERT_EQ(script->box_details.size(), 1u);
    EXPECT_EQ(script->box_details[0].text, "Failed to load stream");
    EXPECT_EQ(script->box_details[0].title, "Error");
    // A stream: the whole URL in the list and the status text, no seeking.
    FakeSources sources;
    // Fake sources replace the deck's source factories, so the http URL loads without reaching any
    // server.
    deck(0).sources = sources.factories();
    const std::string url = "http://127.0.0.1:9/live.mp3";
    // The spaces around the URL are trimmed: list, panel and status show it without them.
    script->texts.push_back("  " + url + " ");
    frame->_on_selected_deck_load_url(event);
    EXPECT_EQ(status(), "Loaded stream: " + url);
    EXPECT_EQ(cell(0, 3), url);
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_status()), "Loaded - " + url);
    // A stream has no length, so the position shows "--:--", the slider is off, seek steps change
    // nothing and Jump to time only informs.
    EXPECT_EQ(label(frame->active_deck_panel().active_position_label()), "--:--");
    EXPECT_FALSE(frame->active_deck_panel().active_position_slider()->IsEnabled());
    frame->_on_seek_forward(event);
    EXPECT_EQ(status(), "Loaded stream: " + url);
    frame->_on_jump_to_time(event);
    EXPECT_EQ(script->box_details.back().text, "No seekable audio loaded in the selected deck.");
    EXPECT_EQ(script->box_details.back().title, "Jump to time");
    EXPECT_EQ(script->box_details.back().style & wxICON_INFORMATION, wxICON_INFORMATION);
}

TEST_F(MainFrameTest, SoundCardInputDeck) {
    open_frame();
    FakeSources sources;
    deck(0).sources = sources.factories();
    // The scripted device list answers the input chooser; last_device records the device index the
    // fake source was opened with.
    script->devices.push_back(InputDeviceInfo{4, "tarvio_in_stereo", 2, "ALSA"});
    wxCommandEvent event = command();
    frame->_on_selected_deck_load_soundcard_input(event);
    EXPECT_EQ(sources.last_device, 4);
    EXPECT_EQ(status(), "Loaded sound card input: tarvio_in_stereo");
    EXPECT_EQ(cell(0, 3), "[Input] tarvio_in_stereo");
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_status()),
              "Loaded - [Input] tarvio_in_stereo");
    // Inputs are not recent files.
    EXPECT_TRUE(frame->config_manager->get_recent_files().empty());
    // With starts false the fake source fails to open, so the second device ends in the failure
    // box.
    sources.starts = false;
    script->devices.push_back(InputDeviceInfo{5, "tarvio_in_quad", 4, "ALSA"});
    frame->_on_selected_deck_load_soundcard_input(event);
    EXPECT_EQ(script->box_details.back().text, "Failed to open sound card input");
}

TEST_F(MainFrameTest, NewFileReplacesTheOldAudioAtOnce) {
    open_frame();
    const auto first = dir.path() / "first.wav";
    const auto second = dir.path() / "second.wav";
    write_tone(first, 1.0);
    write_tone(second, 3.0);
    load_file_into_selected(first);
    wxCommandEvent event = command();
    frame->_on_active_play_pause(event);
    ASSERT_TRUE(deck(0).is_playing.load());
    load_file_into_selected(second);
    // Played at once: decoded now, never the first file's frames.
    frame->_on_active_play_pause(event);
    frame->_on_active_play_pause(event);
    ASSERT_NE(frame->mixer->loaded_audio_cache().get(1), nullptr);
    EXPECT_EQ(frame->mixer->loaded_audio_cache().get(1)->length(), 144000);
    // A late worker result for the first file is not installed.
    auto stale = std::make_shared<DecodedAudio>();
    stale->samples.assign(200, 0.1f);
    stale->sample_rate = 48000;
    MainFrameTestAccess::install_preloaded_audio(*frame, 1, first.string(),
                                                 std::make_shared<FileReader>(stale));
    EXPECT_EQ(deck(0).reader()->length(), 144000);
    EXPECT_EQ(frame->mixer->loaded_audio_cache().get(1)->length(), 144000);
}

// ---- Rename, unload, intro ---------------------------------------------------------

TEST_F(MainFrameTest, RenameUnloadAndIntro) {
    open_frame();
    wxCommandEvent event = command();
    // A name of only spaces and tabs trims to nothing and leaves the deck name and the project
    // unchanged.
    script->texts.push_back(std::string("  \t "));
    frame->_on_active_rename();
    EXPECT_EQ(script->text_prompts.back(), "Rename Deck|Enter new deck name:|Deck 1");
    EXPECT_EQ(deck(0).name(), "Deck 1");
    EXPECT_FALSE(frame->_project_modified);
    // Surrounding spaces are trimmed before the name is stored and shown in column 2 and the
    // panel.
    script->texts.push_back(std::string("  Jingles "));
    frame->_on_active_rename();
    EXPECT_EQ(deck(0).name(), "Jingles");
    EXPECT_EQ(cell(0, 2), "Jingles");
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_label()), "Jingles");

    const auto intro = dir.path() / "hello.wav";
    write_tone(intro, 0.5);
    // The queued path answers the intro file dialog.
    script->files.push_back(intro.string());
    frame->_on_selected_deck_set_intro_file(event);
    EXPECT_EQ(status(), "Intro set for Jingles: hello.wav");
    // An intro shows on a second line of the status label even while the deck is empty.
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_status()), "Empty\nIntro: hello.wav");

    const auto song = dir.path() / "song.wav";
    write_tone(song, 1.0);
    load_file_into_selected(song);
    // A non-default volume lets the test see that unloading keeps the deck's settings.
    deck(0).set_volume(0.4);
    frame->_on_active_unload();
    EXPECT_EQ(deck(0).state(), Deck::State::empty);
    EXPECT_EQ(cell(0, 3), "");
    EXPECT_EQ(deck(0).reader(), nullptr);
    // Unloading drops both the deck's reader and the mixer's cached audio for deck 1.
    EXPECT_EQ(frame->mixer->loaded_audio_cache().get(1), nullptr);
    // Name, volume and intro stay with the deck.
    EXPECT_EQ(deck(0).name(), "Jingles");
    EXPECT_DOUBLE_EQ(deck(0).volume.load(), 0.4);
    EXPECT_EQ(deck(0).intro_file(), intro.string());

    frame->_on_selected_deck_clear_intro_file(event);
    EXPECT_EQ(status(), "Intro cleared for Jingles");
    EXPECT_FALSE(deck(0).intro_file());
    script->box_details.clear();
    // The second clear has nothing to do: the status keeps the earlier text and no box is shown.
    frame->_on_selected_deck_clear_intro_file(event);  // nothing to clear: nothing shown
    EXPECT_EQ(status(), "Intro cleared for Jingles");
    EXPECT_TRUE(script->box_details.empty());
}

TEST_F(MainFrameTest, UnloadingARecordedDeckStopsItsRecordingFirst) {
    open_frame();
    const auto song = dir.path() / "song.wav";
    write_tone(song, 5.0);
    load_file_into_selected(song);
    wxCommandEvent event = command();
    frame->_on_active_play_pause(event);
    const auto folder = dir.path() / "recordings";
    std::filesystem::create_directories(folder);
    // Record{} gives the recorder's default settings, so deck recording can start without any
    // settings file.
    frame->mixer->set_recorder_config(Record{});  // the recording defaults
    ASSERT_TRUE(frame->mixer->start_deck_recording(1, folder.string()));
    frame->_update_deck_panel(1);
    // A playing, recorded deck shows the play mark followed by the record mark.
    EXPECT_EQ(cell(0, 1), "\xE2\x96\xB6 \xE2\x8F\xBA");
    // Refreshing the menu items turns the deck recording item into its stop label.
    frame->_update_deck_menu_items();
    EXPECT_EQ(frame->record_deck_menu_item->GetItemLabel().utf8_string(),
              "Stop Recording Deck\tCtrl+Shift+R");
    frame->_on_active_play_pause(event);  // paused: the pause mark alone
    EXPECT_EQ(cell(0, 1), "\xE2\x8F\xB8");
    // Unloading stops the recording before emptying the deck, so the recording file is finished.
    frame->_on_active_unload();
    EXPECT_FALSE(frame->mixer->is_deck_recording(1));
    EXPECT_EQ(deck(0).state(), Deck::State::empty);
    EXPECT_EQ(cell(0, 1), "");
    // The recording was finished into its file.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

// ---- Playing ------------------------------------------------------------------------------

TEST_F(MainFrameTest, PlayBoxAndPlayRequestsOnDecksThatCannotPlay) {
    open_frame();
    // The play box of an empty deck.
    frame->deck_listbox->SetChecked(2, true);
    wxListEvent checked(UniversalListCtrl::EVT_ITEM_CHECKED);
    // m_itemIndex picks row 2 and SetInt(1) reports the box as checked.
    checked.m_itemIndex = 2;
    checked.SetInt(1);
    frame->_on_deck_play_checked(checked);
    EXPECT_EQ(status(), "Deck is empty");
    EXPECT_EQ(frame->spoken.back(), "Deck is empty");
    EXPECT_FALSE(frame->deck_listbox->IsChecked(2));
    EXPECT_EQ(frame->deck_listbox->GetSelectedRow(), 0);  // the box does not select

    // A file that cannot be decoded.
    const auto broken = dir.path() / "broken.wav";
    // A file that starts like a WAV header but holds no audio loads, then fails once played.
    write_file(broken, "RIFF this is not audio");
    load_file_into_selected(broken);
    wxCommandEvent event = command();
    frame->_on_active_play_pause(event);
    EXPECT_EQ(deck(0).state(), Deck::State::error);
    EXPECT_FALSE(deck(0).is_playing.load());
    EXPECT_EQ(cell(0, 1), "Error");
    EXPECT_EQ(status(), "Cannot play 'Deck 1': audio could not be loaded");
    // The same failure text goes to the status bar and to speech.
    EXPECT_EQ(frame->spoken.back(), status());
}

TEST_F(MainFrameTest, DeletingAPlayingDecksFileStopsItAtTheNextRefresh) {
    open_frame();
    const auto song = dir.path() / "song.wav";
    write_tone(song, 5.0);
    load_file_into_selected(song);
    wxCommandEvent event = command();
    frame->_on_active_play_pause(event);
    ASSERT_TRUE(deck(0).is_playing.load());
    EXPECT_EQ(label(frame->active_deck_panel().active_play_btn()), "Pause");
    // Removing the file alone changes nothing; the next refresh of deck 1 notices it.
    std::filesystem::remove(song);
    // The refresh stops the deck, drops its reader, unticks its box, disables play and stop, and
    // shows the full path on a second line.
    frame->_update_deck_panel(1);
    EXPECT_FALSE(deck(0).is_playing.load());
    EXPECT_EQ(deck(0).state(), Deck::State::error);
    EXPECT_EQ(cell(0, 1), "missing");
    EXPECT_EQ(cell(0, 3), "song.wav (File missing)");
    EXPECT_FALSE(frame->deck_listbox->IsChecked(0));
    EXPECT_FALSE(frame->active_deck_panel().active_play_btn()->IsEnabled());
    EXPECT_FALSE(frame->active_deck_panel().active_stop_btn()->IsEnabled());
    EXPECT_EQ(frame->active_deck_panel().active_deck_status()->GetLabel().utf8_string(),
              "Error - file not found: song.wav\n" + song.string());
    EXPECT_EQ(deck(0).reader(), nullptr);
    // The play box now explains why.
    wxListEvent checked(UniversalListCtrl::EVT_ITEM_CHECKED);
    checked.m_itemIndex = 0;
    checked.SetInt(1);
    // Ticking the box again now reports the missing file instead of trying to play.
    frame->_on_deck_play_checked(checked);
    EXPECT_EQ(status(), "Cannot play 'Deck 1': file not found (song.wav)");
}

TEST_F(MainFrameTest, PlayPauseStopAndTheGlobalButtons) {
    open_frame();
    wxCommandEvent event = command();
    // With no deck loaded the global button does nothing and keeps its "Play All" label.
    frame->_on_global_play_pause(event);  // nothing has a source
    EXPECT_EQ(label(frame->mixer_panel().global_play_pause_btn()), "Play All");
    const auto song = dir.path() / "song.wav";
    write_tone(song, 5.0);
    load_file_into_selected(song);
    // The global button starts every loaded deck, here only deck 1, and ticks its box.
    frame->_on_global_play_pause(event);
    EXPECT_TRUE(deck(0).is_playing.load());
    EXPECT_EQ(label(frame->mixer_panel().global_play_pause_btn()), "Pause All");
    EXPECT_TRUE(frame->deck_listbox->IsChecked(0));
    EXPECT_EQ(cell(0, 1), "\xE2\x96\xB6");
    frame->_on_active_play_pause(event);
    EXPECT_EQ(deck(0).state(), Deck::State::paused);
    EXPECT_EQ(cell(0, 1), "\xE2\x8F\xB8");
    // Unchecking the box of a paused deck stops and rewinds it.
    deck(0).seek(1.0);
    // SetInt(0) reports the box as cleared.
    wxListEvent unchecked(UniversalListCtrl::EVT_ITEM_CHECKED);
    unchecked.m_itemIndex = 0;
    unchecked.SetInt(0);
    frame->_on_deck_play_checked(unchecked);
    EXPECT_EQ(deck(0).state(), Deck::State::loaded);
    EXPECT_DOUBLE_EQ(deck(0).get_position_seconds(), 0.0);
    frame->_on_global_play_pause(event);
    frame->_on_global_stop(event);
    EXPECT_FALSE(deck(0).is_playing.load());
    EXPECT_EQ(label(frame->mixer_panel().global_play_pause_btn()), "Play All");
    // Play and pause do not mark the project.
    frame->_clear_project_modified();
    frame->_on_active_play_pause(event);
    frame->_on_active_stop(event);
    EXPECT_FALSE(frame->_project_modified);
}

// ---- Seeking -------------------------------------------------------------------------------

TEST_F(MainFrameTest, JumpToTimeAndSeekSteps) {
    open_frame();
    const auto song = dir.path() / "song.wav";
    write_tone(song, 200.0, 100.0, 8000, 1);  // long, but small
    load_file_into_selected(song);
    // Seeking is polled for because it waits on the decoded audio.
    ASSERT_TRUE(wait_for([&] { return deck(0).can_seek(); }));
    struct Case {
        std::string text;
        double seconds;
        std::string message;
    };
    // "1:75" is read as 1 minute plus 75 seconds, 135 s shown as 2:15; " -5 " trims and clamps to
    // 0; "9:00" is 540 s, clamped to the 200 s end, 3:20.
    const Case cases[] = {
        {"1:75", 135.0, "Deck 1: 2:15 / 3:20"},
        {" -5 ", 0.0, "Deck 1: 0:00 / 3:20"},
        {"9:00", 200.0, "Deck 1: 3:20 / 3:20"},
    };
    wxCommandEvent event = command();
    for (const auto& c : cases) {
        script->texts.push_back(c.text);
        frame->_on_jump_to_time(event);
        EXPECT_NEAR(deck(0).get_position_seconds(), c.seconds, 0.001) << c.text;
        EXPECT_EQ(status(), c.message) << c.text;
    }
    // The first prompt shows the duration and offers "0:00" as its default.
    EXPECT_EQ(script->text_prompts.front(),
              "Jump to time|Enter time (M:SS or H:MM:SS):\nDuration: 3:20|0:00");
    script->texts.push_back(std::string("soon"));
    frame->_on_jump_to_time(event);
    EXPECT_EQ(script->box_details.back().text,
              "Invalid time format. Use M:SS or H:MM:SS (e.g., 1:30 or 1:05:30)");
    // A time that cannot be read leaves the position where the last case put it.
    EXPECT_NEAR(deck(0).get_position_seconds(), 200.0, 0.001);

    deck(0).seek(10.0);
    // From 10 s a small forward step reaches 15 s, so the small step is 5 seconds.
    frame->_on_seek_forward(event);
    EXPECT_EQ(status(), "Deck 1: 0:15 / 3:20");
    // A large backward step from 15 s is clamped at the start.
    frame->_on_seek_backward_large(event);
    EXPECT_NEAR(deck(0).get_position_seconds(), 0.0, 0.001);
    EXPECT_EQ(status(), "Deck 1: 0:15 / 3:20");  // large steps write nothing
    EXPECT_EQ(label(frame->active_deck_panel().active_position_label()), "0:00");
}

TEST_F(MainFrameTest, PositionSliderDragSeeksOnceOnRelease) {
    open_frame();
    const auto song = dir.path() / "song.wav";
    write_tone(song, 100.0, 100.0, 8000, 1);
    load_file_into_selected(song);
    ASSERT_TRUE(wait_for([&] { return deck(0).can_seek(); }));
    wxSlider* slider = frame->active_deck_panel().active_position_slider();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(slider);
    // The mouse press goes through the slider's own handlers, which set the dragging flag.
    slider->GetEventHandler()->ProcessEvent(down);
    EXPECT_TRUE(frame->_slider_dragging);
    for (int value : {100, 300, 500}) {
        slider->SetValue(value);
        wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
        moved.SetInt(value);
        // While dragging, position changes only move the slider and never seek the deck.
        frame->_on_active_position_change(moved);
        EXPECT_DOUBLE_EQ(deck(0).get_position_seconds(), 0.0);
    }
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(up);
    EXPECT_FALSE(frame->_slider_dragging);
    // The release seeks once to the last value: 500 lands at 50 s in this 100-second file.
    EXPECT_NEAR(deck(0).get_position_seconds(), 50.0, 0.001);
    EXPECT_EQ(label(frame->active_deck_panel().active_position_label()), "0:50");
    // The keyboard seeks at every step.
    slider->SetValue(600);
    // Without a mouse press the flag is false, so each slider change seeks at once: 600 gives 60
    // s.
    wxCommandEvent key_step(wxEVT_SLIDER, slider->GetId());
    frame->_on_active_position_change(key_step);
    EXPECT_NEAR(deck(0).get_position_seconds(), 60.0, 0.001);
}

// ---- Panel controls and the keyboard table ------------------------------------------------

TEST_F(MainFrameTest, PanelSlidersAndBoxes) {
    open_frame();
    // Each value must come back unchanged in the slider and the percent label after going through
    // the deck's volume.
    for (int value : {29, 57, 58}) {
        frame->active_deck_panel().active_volume_slider()->SetValue(value);
        wxCommandEvent moved(wxEVT_SLIDER);
        frame->_on_active_volume_change(moved);
        EXPECT_EQ(frame->active_deck_panel().active_volume_slider()->GetValue(), value);
        EXPECT_EQ(label(frame->active_deck_panel().active_volume_value_label()),
                  std::to_string(value) + "%");
    }
    // -40 on the slider becomes a balance of -0.4, labelled "Left 40%".
    frame->active_deck_panel().active_balance_slider()->SetValue(-40);
    wxCommandEvent moved(wxEVT_SLIDER);
    frame->_on_active_balance_change(moved);
    EXPECT_EQ(label(frame->active_deck_panel().active_balance_value_label()), "Left 40%");
    EXPECT_DOUBLE_EQ(deck(0).balance.load(), -0.4);
    EXPECT_TRUE(frame->_project_modified);

    // Toggle Mute from the Playback menu leaves the project alone; the
    // panel's box marks it.
    frame->_clear_project_modified();
    // The Playback menu's mute updates the deck and the panel's box but leaves the title unmarked.
    frame->_on_active_toggle_mute();
    EXPECT_TRUE(deck(0).mute.load());
    EXPECT_TRUE(frame->active_deck_panel().active_mute_cb()->GetValue());
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Tarvio Audio Player v0.7.5");
    frame->active_deck_panel().active_mute_cb()->SetValue(false);
    wxCommandEvent toggled(wxEVT_CHECKBOX);
    frame->_on_active_mute_change(toggled);
    EXPECT_FALSE(deck(0).mute.load());
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Tarvio Audio Player v0.7.5 [Unsaved]");
}

TEST_F(MainFrameTest, KeyboardStepsForVolumeBalanceAndMaster) {
    open_frame();
    // 98% plus a 5-point step is clamped to 100%, and a second step stays there.
    deck(0).set_volume(0.98);
    frame->_on_deck_volume_change(5);
    EXPECT_EQ(status(), "Deck 1: Volume 100%");
    frame->_on_deck_volume_change(5);
    EXPECT_EQ(status(), "Deck 1: Volume 100%");
    // 29% plus 5 gives 34 on the slider.
    deck(0).set_volume(0.29);
    frame->_on_deck_volume_change(5);
    EXPECT_EQ(frame->active_deck_panel().active_volume_slider()->GetValue(), 34);
    // Balance is clamped at full left; -0.05 plus a 5-point step reaches 0, shown as "Center".
    deck(0).set_balance(-1.0);
    frame->_on_deck_balance_change(-5);
    EXPECT_EQ(status(), "Deck 1: Balance Left 100%");
    deck(0).set_balance(-0.05);
    frame->_on_deck_balance_change(5);
    EXPECT_EQ(status(), "Deck 1: Balance Center");
    // Master volume 3 minus 5 is clamped at 0 in the status field, the label and the mixer.
    frame->mixer_panel().master_volume_slider()->SetValue(3);
    frame->_on_master_volume_shortcut(-5);
    EXPECT_EQ(status(2), "Master: 0%");
    EXPECT_EQ(label(frame->mixer_panel().master_volume_value_label()), "0%");
    EXPECT_DOUBLE_EQ(frame->mixer->master_volume.load(), 0.0);
    // The keyboard steps neither mark the project nor speak.
    EXPECT_FALSE(frame->_project_modified);
    EXPECT_TRUE(frame->spoken.empty());

    frame->mixer_panel().master_volume_slider()->SetValue(29);
    wxCommandEvent moved(wxEVT_SLIDER);
    // Moving the master slider itself, unlike the shortcut, marks the project.
    frame->_on_master_volume_change(moved);
    EXPECT_EQ(label(frame->mixer_panel().master_volume_value_label()), "29%");
    EXPECT_EQ(status(2), "Master: 29%");
    EXPECT_TRUE(frame->_project_modified);
}

TEST_F(MainFrameTest, DeckSelectionKeysAndActiveDeckMuteLoop) {
    write_settings("[General]\ndeck_count = 5\n");
    open_frame();
    // The shortcut index is zero-based: 2 makes deck 3 active, selects row 2, and speaks the name.
    frame->_on_deck_shortcut(2);
    EXPECT_EQ(frame->mixer->active_deck_index.load(), 2);
    EXPECT_EQ(frame->deck_listbox->GetSelectedRow(), 2);
    EXPECT_EQ(status(), "Active deck: Deck 3");
    EXPECT_EQ(frame->spoken.back(), "Active deck: Deck 3");
    // An index past the last of the five decks is ignored and the active deck stays 2.
    frame->_on_deck_shortcut(5);  // Ctrl+6 with five decks
    EXPECT_EQ(frame->mixer->active_deck_index.load(), 2);
    frame->_on_deck_shortcut(4);
    wxCommandEvent event = command();
    frame->_on_next_deck(event);  // wraps from the last deck
    EXPECT_EQ(frame->deck_listbox->GetSelectedRow(), 0);
    EXPECT_EQ(status(), "Active deck: Deck 1");

    // Ctrl+M acts on the mixer's active deck, not the selected row.
    frame->deck_listbox->SelectRow(3);
    frame->_update_active_deck_controls();
    frame->_on_mute_active_deck(event);
    EXPECT_TRUE(deck(0).mute.load());
    EXPECT_FALSE(deck(3).mute.load());
    EXPECT_EQ(frame->spoken.back(), "Mute Deck 1 on");
    frame->_on_loop_active_deck(event);
    EXPECT_EQ(frame->spoken.back(), "Loop Deck 1 on");
    EXPECT_FALSE(frame->_project_modified);
}

// ---- Modes and the active deck ---------------------------------------------------------------

TEST_F(MainFrameTest, ModesByRadioAndKey) {
    open_frame();
    // Setting the mode already in use speaks nothing but still marks the project, as the title
    // shows.
    frame->_set_mode_with_ui("mixer");  // F3 in mixer mode
    EXPECT_TRUE(frame->spoken.empty());
    EXPECT_EQ(status(1), "Mode: Mixer");
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Tarvio Audio Player v0.7.5 [Unsaved]");
    frame->_clear_project_modified();

    frame->mixer_panel().solo_mode_radio()->SetValue(true);
    wxCommandEvent selected(wxEVT_RADIOBUTTON, frame->mixer_panel().solo_mode_radio()->GetId());
    selected.SetEventObject(frame->mixer_panel().solo_mode_radio());
    // The radio event goes through the button's own handler, which sets the mixer mode, the status
    // field and speech.
    frame->mixer_panel().solo_mode_radio()->GetEventHandler()->ProcessEvent(selected);
    EXPECT_EQ(frame->mixer->mode(), Mixer::Mode::solo);
    EXPECT_EQ(status(1), "Mode: Solo");
    EXPECT_EQ(frame->spoken.back(), "Solo");
    EXPECT_TRUE(frame->_project_modified);

    frame->_set_mode_with_ui("multiroom");
    EXPECT_TRUE(frame->mixer_panel().multiroom_mode_radio()->GetValue());
    EXPECT_EQ(frame->_get_current_mode_radio(), frame->mixer_panel().multiroom_mode_radio());
    EXPECT_EQ(frame->spoken.back(), "Multiroom");
    // Mixer mode is restored before the test ends.
    frame->_set_mode_with_ui("mixer");
}

TEST_F(MainFrameTest, ActiveDeckChangesFromAnotherThreadAreFollowed) {
    open_frame();
    // The change comes from another thread; the window catches up later, so the selection is
    // polled for.
    std::thread([&] { frame->mixer->set_active_deck(6); }).join();
    ASSERT_TRUE(wait_for([&] { return frame->deck_listbox->GetSelectedRow() == 6; }));
    EXPECT_EQ(status(), "Active deck: Deck 7");
    EXPECT_EQ(label(frame->active_deck_panel().active_deck_label()), "Deck 7");
}

// ---- Menus ---------------------------------------------------------------------------------

TEST_F(MainFrameTest, DeckContextMenuFollowsTheDeck) {
    open_frame();
    wxCommandEvent event = command();
    frame->_on_active_menu(event);
    // Finds an entry of the last menu shown by its label and fails the test if it is missing.
    auto entry = [&](const std::string& label) {
        for (const auto& e : script->last_menu)
            if (e.label == label)
                return e;
        ADD_FAILURE() << "no item " << label;
        return ScriptedPrompts::MenuEntry{};
    };
    EXPECT_TRUE(entry("Load File...\tCtrl+F").enabled);
    EXPECT_FALSE(entry("Clear Intro File").enabled);
    EXPECT_FALSE(entry("Unload Deck\tDel").enabled);
    EXPECT_FALSE(entry("Start Recording Deck\tCtrl+Shift+R").enabled);
    // "Use Global Default" is checked while the deck has no device of its own.
    EXPECT_TRUE(entry("Use Global Default").checked);
    // The menu bar items agree with the context menu entries for an empty deck.
    EXPECT_FALSE(frame->unload_item->IsEnabled());
    EXPECT_FALSE(frame->clear_intro_item->IsEnabled());
    EXPECT_TRUE(frame->load_url_item->IsEnabled());

    deck(0).set_intro_file((dir.path() / "x.wav").string());
    const auto song = dir.path() / "song.wav";
    write_tone(song, 1.0);
    load_file_into_selected(song);
    // Choosing from the menu runs the command for that deck.
    script->choose_item = "Rename Deck...\tF2";
    script->texts.push_back(std::string("Opener"));
    frame->_on_active_menu(event);
    EXPECT_EQ(deck(0).name(), "Opener");
    // These entries come from the second menu, built after the intro was set and the file loaded.
    EXPECT_TRUE(entry("Clear Intro File").enabled);
    EXPECT_TRUE(entry("Unload Deck\tDel").enabled);
    EXPECT_TRUE(entry("Start Recording Deck\tCtrl+Shift+R").enabled);
    EXPECT_TRUE(frame->unload_item->IsEnabled());
    EXPECT_TRUE(frame->record_deck_menu_item->IsEnabled());

    script->choose_item = "Use Global Default";
    // Choosing the global default reports the change and column 4 shows the main device.
    frame->_on_active_menu(event);
    EXPECT_EQ(status(), "Output device updated for Opener");
    EXPECT_EQ(cell(0, 4), "Main device");
}

// Answers every modal dialog with OK without showing it.
class AcceptDialogs : public wxModalDialogHook {
  public:
    AcceptDialogs() { Register(); }
    ~AcceptDialogs() override { Unregister(); }

  protected:
    // Returning wxID_OK makes wxWidgets skip showing the dialog and report OK from ShowModal.
    int Enter(wxDialog* /*dialog*/) override { return wxID_OK; }
    void Exit(wxDialog* /*dialog*/) override {}
};

TEST_F(MainFrameTest, PlaylistEffectsAndSleepTimerItemsSitInTheirMenusAndRunTheirCommands) {
    open_frame();
    AcceptDialogs accept_dialogs;
    wxMenuBar* bar = frame->GetMenuBar();
    // The bar has six menus; index 0 holds the playlist items and index 4 the Tools items.
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    EXPECT_EQ(bar->GetMenuLabel(4).utf8_string(), "&Tools");
    struct Case {
        wxMenuItem* item;
        int menu;
        std::size_t position;
        std::string label;
        int accel_flags;
        int accel_key;
        std::function<void()> prepare;
        std::function<void()> check;
    };
    const Case cases[] = {
        {frame->import_m3u_item, 0, 5, "&Import M3U Playlist...\tCtrl+I", wxACCEL_CTRL, 'I',
         [&] { script->files.push_back(std::nullopt); },
         [&] {
             ASSERT_FALSE(script->file_titles.empty());
             EXPECT_EQ(script->file_titles.back(), "Import M3U Playlist");
         }},
        {frame->export_m3u_item, 0, 6, "&Export M3U Playlist...\tCtrl+E", wxACCEL_CTRL, 'E', [] {},
         [&] {
             ASSERT_FALSE(script->box_details.empty());
             // With nothing loaded, export shows a box titled "Export M3U".
             EXPECT_EQ(script->box_details.back().title, "Export M3U");
         }},
        {frame->effects_menu_item, 4, 4, "Audio &Effects...\tCtrl+Shift+E",
         wxACCEL_CTRL | wxACCEL_SHIFT, 'E', [] {},
         [&] {
             ASSERT_NE(frame->_effects_dialog, nullptr);
             EXPECT_TRUE(frame->_effects_dialog->IsShown());
             // The effects dialog is modeless, so the hook does not answer it; closing it sets the
             // frame's pointer back to null.
             EXPECT_FALSE(frame->_effects_dialog->IsModal());
             frame->_effects_dialog->Close();
             EXPECT_EQ(frame->_effects_dialog, nullptr);
         }},
        {frame->sleep_timer_menu_item, 4, 5, "Sleep &Timer...\tCtrl+Shift+I",
         wxACCEL_CTRL | wxACCEL_SHIFT, 'I', [] {},
         [&] {
             // The hook answers the sleep timer dialog with OK unchanged, which starts a 30-minute
             // timer.
             EXPECT_EQ(status(), "Sleep timer started: 30 min");
             ASSERT_FALSE(frame->spoken.empty());
             EXPECT_EQ(frame->spoken.back(), "Sleep timer started: 30 min");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.item, nullptr);
        wxMenu* menu = bar->GetMenu(c.menu);
        // The position is checked first so FindItemByPosition is never asked for an item past the
        // end.
        ASSERT_LT(c.position, menu->GetMenuItemCount());
        EXPECT_EQ(menu->FindItemByPosition(c.position), c.item);
        EXPECT_EQ(c.item->GetItemLabel().utf8_string(), c.label);
        const std::unique_ptr<wxAcceleratorEntry> accel(c.item->GetAccel());
        ASSERT_TRUE(accel);
        EXPECT_EQ(accel->GetFlags(), c.accel_flags);
        EXPECT_EQ(accel->GetKeyCode(), c.accel_key);
        c.prepare();
        wxCommandEvent event(wxEVT_MENU, c.item->GetId());
        event.SetEventObject(frame);
        EXPECT_TRUE(frame->ProcessWindowEvent(event));
        c.check();
    }
    // The timer is cancelled so it does not outlive the test.
    frame->_cancel_sleep_timer();
}

TEST_F(MainFrameTest, ImportedPlaylistEntriesJoinTheRecentFilesMenu) {
    open_frame();
    const auto song = dir.path() / "song.wav";
    write_tone(song, 1.0);
    const auto playlist = dir.path() / "show.m3u";
    {
        std::ofstream out(playlist);
        // The entry is a bare name, resolved against the playlist's folder.
        out << "#EXTM3U\nsong.wav\n";
    }
    script->files.push_back(playlist.string());
    wxCommandEvent event(wxEVT_MENU, frame->import_m3u_item->GetId());
    ASSERT_TRUE(frame->ProcessWindowEvent(event));
    EXPECT_EQ(status(), "Imported 1 entry.");
    bool listed = false;
    for (wxMenuItem* item : frame->recent_menu->GetMenuItems())
        listed = listed || item->GetHelp().utf8_string() == song.string();
    EXPECT_TRUE(listed);
}

TEST_F(MainFrameTest, LevelMeterToggleIsStored) {
    open_frame();
    frame->level_meter_item->Check(false);
    wxCommandEvent event = command();
    frame->_on_toggle_level_meter(event);
    EXPECT_FALSE(frame->active_deck_panel().level_panel()->IsShown());
    // Hiding the meter also resets its bar to 0.
    EXPECT_EQ(frame->active_deck_panel().active_level_bar()->_value, 0);
    // A new ConfigManager rereads the stored settings; the default of true means a false result
    // must come from the file.
    ConfigManager reread;
    EXPECT_FALSE(reread.getboolean("UI", "show_level_meter", true));
    frame->level_meter_item->Check(true);
    frame->_on_toggle_level_meter(event);
    EXPECT_TRUE(frame->active_deck_panel().level_panel()->IsShown());
}

TEST_F(MainFrameTest, LevelMeterAndItsPainting) {
    open_frame();
    // A deck that does not play: "-inf dB" and an empty bar.
    frame->_update_level_meter(deck(0));
    EXPECT_EQ(label(frame->active_deck_panel().active_level_db_label()), "-inf dB");
    EXPECT_EQ(frame->active_deck_panel().active_level_bar()->_value, 0);

    LevelBar& bar = *frame->active_deck_panel().active_level_bar();
    const wxColour background = bar.GetBackgroundColour();
    struct Case {
        int value;
        LevelBand band;
        wxColour fill;
        // Column 0 is the outline and columns 1 to 100 the fill, one per percent, so 96 fills
        // columns 1 to 96.
        int filled_to;  // last filled column in a 102 x 20 bar
    };
    const Case cases[] = {{96, LevelBand::red, wxColour(220, 50, 50), 96},
                          {95, LevelBand::amber, wxColour(220, 180, 50), 95},
                          {80, LevelBand::green, wxColour(50, 180, 50), 80}};
    for (const auto& c : cases) {
        // The band is given by the caller, so each case sets the colour to expect.
        bar.set_reading(c.value, c.band);
        // A 24-bit bitmap keeps the colours exact when read back.
        wxBitmap bitmap(102, 20, 24);
        {
            wxMemoryDC dc(bitmap);
            bar.paint(dc, wxSize(102, 20));
        }
        const wxImage image = bitmap.ConvertToImage();
        auto pixel = [&](int x, int y) {
            return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
        };
        EXPECT_EQ(pixel(1, 10), c.fill) << c.value;
        EXPECT_EQ(pixel(c.filled_to, 10), c.fill) << c.value;
        EXPECT_EQ(pixel(c.filled_to + 1, 10), background) << c.value;
        EXPECT_NE(pixel(0, 10), c.fill) << "outline";
    }
}

// ---- Closing -----------------------------------------------------------------------------------

TEST_F(MainFrameTest, ClosingStoresTheWindowSizeAndFinishesTheMasterRecording) {
    open_frame();
    // flush_events lets the resize take effect before its size is read.
    frame->SetSize(900, 700);
    flush_events();
    const wxSize size = frame->GetSize();
    const auto file = dir.path() / "show.wav";
    bool stop_reported = false;
    // The hook notes whether the closing window was sent the stop report.
    frame->recorder->on_recording_stopped = [&](const std::string&, std::int64_t) {
        stop_reported = true;
    };
    ASSERT_TRUE(frame->recorder->start_recording(file.string()));
    // The pause gives the recorder time to write frames, so the file has a nonzero length.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(frame->Close());
    // Clearing the pointer and flushing events lets the window finish closing before the settings
    // are reread.
    frame = nullptr;
    flush_events();
    ConfigManager reread;
    EXPECT_EQ(reread.getint("UI", "window_width", 0), size.GetWidth());
    EXPECT_EQ(reread.getint("UI", "window_height", 0), size.GetHeight());
    // The recording was finished before the mixer went, without a report
    // to the closing window: a complete WAV file.
    EXPECT_FALSE(stop_reported);
    SF_INFO info{};
    // libsndfile opens the file only if its header is complete, and gives the 48000 Hz rate and
    // the frame count.
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_GT(info.frames, 0);
    sf_close(sound);
}

}  // namespace
}  // namespace tarvio::test
