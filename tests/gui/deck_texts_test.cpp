// What the main window shows for decks, modes and levels, composed from
// real decks in each state: the deck list's cells, the active-deck status
// text, percent and balance texts, and the level meter's reading.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "audio/decks/deck.h"
#include "audio/fake_source.h"
#include "gui/deck_texts.h"
#include "gui/dialogs/sound_card_input_dialog.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

// Expected marks from deck_status_mark, kept as raw byte strings so the comparison is byte for
// byte.
const std::string PLAY = "\xE2\x96\xB6";
const std::string RECORD = "\xE2\x8F\xBA";
const std::string PAUSE = "\xE2\x8F\xB8";
const std::string STOP = "\xE2\x8F\xB9";

// Fractions such as 0.29 times 100 give 28.999999999999996 in doubles, so cutting to a whole
// number would give 28; the percent must round to read back as set, negatives included.
TEST(DeckTexts, PercentOfAStoredFractionReadsBackAsSet) {
    for (int percent : {0, 1, 29, 57, 58, 99, 100, -100, -29, -57})
        EXPECT_EQ(fraction_to_percent(percent / 100.0), percent) << percent;
}

// Balance 0 reads "Center", negatives "Left" and positives "Right" with the magnitude; known modes
// get a capitalised name, while an unknown one such as "party" comes back unchanged.
TEST(DeckTexts, BalanceAndModeTexts) {
    const std::pair<int, std::string> balances[] = {
        {0, "Center"}, {-5, "Left 5%"}, {-100, "Left 100%"}, {37, "Right 37%"}};
    for (const auto& [percent, text] : balances)
        EXPECT_EQ(balance_text(percent), text);
    const std::pair<std::string, std::string> modes[] = {{"mixer", "Mixer"},
                                                         {"solo", "Solo"},
                                                         {"automatic", "Automatic"},
                                                         {"multiroom", "Multiroom"},
                                                         {"party", "party"}};
    for (const auto& [mode, name] : modes)
        EXPECT_EQ(mode_display_name(mode), name);
}

TEST(DeckTexts, TrimmedAndBaseName) {
    // trimmed strips spaces, tabs and newlines from both ends, and text of only spaces becomes
    // empty.
    EXPECT_EQ(trimmed("  \t a b \n"), "a b");
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(base_name("/music/show/song.wav"), "song.wav");
}

// The file holds text, not audio; the deck gets its sources from FakeSources in SetUp, so loads
// succeed without decoding anything.
class DeckTextsWithDeck : public testing::Test {
  protected:
    void SetUp() override {
        file = dir.path() / "song.wav";
        test::write_file(file, "not decoded here");
        test::FakeSources* fakes = &sources;
        deck.sources = fakes->factories();
    }
    test::TempDir dir{"deck-texts"};
    std::filesystem::path file;
    test::FakeSources sources;
    Deck deck{1, 48000, 2048};
};

// A deck with nothing loaded has no mark and no file text, and without an output of its own it
// shows the main device.
TEST_F(DeckTextsWithDeck, EmptyDeck) {
    EXPECT_EQ(deck_status_mark(deck, false, false), "");
    EXPECT_EQ(deck_file_column(deck, false), "");
    EXPECT_EQ(deck_output_column(deck), "Main device");
    EXPECT_EQ(active_deck_status_text(deck, false), "Empty");
}

// The mark follows the deck's state; with the third argument true, a playing deck shows the record
// mark after a space, but a paused one shows only the pause mark.
TEST_F(DeckTextsWithDeck, LocalFileThroughItsStates) {
    ASSERT_TRUE(deck.load_file(file.string()));
    EXPECT_EQ(deck_status_mark(deck, false, false), STOP);
    EXPECT_EQ(deck_file_column(deck, false), "song.wav");
    EXPECT_EQ(active_deck_status_text(deck, false), "Loaded - song.wav");
    ASSERT_TRUE(deck.play());
    EXPECT_EQ(deck_status_mark(deck, false, false), PLAY);
    EXPECT_EQ(deck_status_mark(deck, false, true), PLAY + " " + RECORD);
    deck.pause();
    EXPECT_EQ(deck_status_mark(deck, false, true), PAUSE);
    EXPECT_EQ(active_deck_status_text(deck, false), "Paused - song.wav");
}

// The second argument, true here, outranks the playing state: the mark reads "missing", the column
// adds a suffix, and the status gives the base name and then the full path on its own line.
TEST_F(DeckTextsWithDeck, MissingFileWins) {
    ASSERT_TRUE(deck.load_file(file.string()));
    ASSERT_TRUE(deck.play());
    EXPECT_EQ(deck_status_mark(deck, true, false), "missing");
    EXPECT_EQ(deck_file_column(deck, true), "song.wav (File missing)");
    EXPECT_EQ(active_deck_status_text(deck, true),
              "Error - file not found: song.wav\n" + file.string());
}

// keep_missing_input marks the input as missing by itself, without the second argument of the text
// calls being set.
TEST_F(DeckTextsWithDeck, MissingInputShowsLikeAMissingFile) {
    deck.keep_missing_input(4, "Line In");
    EXPECT_EQ(deck_status_mark(deck, false, false), "missing");
    EXPECT_EQ(deck_file_column(deck, false), "[Input] Line In (Input missing)");
    EXPECT_EQ(active_deck_status_text(deck, false), "Error - input not found: Line In");
    // An input that opens again shows as loaded.
    ASSERT_TRUE(deck.load_soundcard_input(4, "Line In"));
    EXPECT_EQ(deck_status_mark(deck, false, false), STOP);
    EXPECT_EQ(deck_file_column(deck, false), "[Input] Line In");
}

// Streams and inputs show their whole source rather than a base name, in both the column and the
// status text.
TEST_F(DeckTextsWithDeck, StreamAndInputShowTheirWholeSource) {
    const std::string url = "http://127.0.0.1:9/live/stream.mp3";
    ASSERT_TRUE(deck.load_file(url));
    EXPECT_EQ(deck_file_column(deck, false), url);
    EXPECT_EQ(active_deck_status_text(deck, false), "Loaded - " + url);
    ASSERT_TRUE(deck.load_soundcard_input(4, "Line In"));
    EXPECT_EQ(deck_file_column(deck, false), "[Input] Line In");
    EXPECT_EQ(active_deck_status_text(deck, false), "Loaded - [Input] Line In");
}

TEST_F(DeckTextsWithDeck, ErrorStateAndOwnOutputAndIntro) {
    // With starts false the fake source fails to start, so load_file returns false and the deck
    // shows "Error".
    sources.starts = false;
    EXPECT_FALSE(deck.load_file("http://127.0.0.1:9/x"));
    EXPECT_EQ(deck_status_mark(deck, false, false), "Error");
    deck.set_output_device(3, "tarvio_out2");
    EXPECT_EQ(deck_output_column(deck), "tarvio_out2");
    Deck intro_only{2, 48000, 2048};
    intro_only.set_intro_file("/jingles/hello.wav");
    // A deck with only an intro file still reads "Empty", with the intro's base name on a second
    // line.
    EXPECT_EQ(active_deck_status_text(intro_only, false), "Empty\nIntro: hello.wav");
}

TEST(LevelMeter, TextsValuesAndColours) {
    struct Case {
        double db;
        std::string text;
        int value;
        LevelBand band;
    };
    const Case cases[] = {
        {-3.0, "-3.0 dB", 95, LevelBand::amber},   {-2.9, "-2.9 dB", 95, LevelBand::red},
        {-12.0, "-12.0 dB", 80, LevelBand::green}, {-11.9, "-11.9 dB", 80, LevelBand::amber},
        {-59.0, "-inf dB", 1, LevelBand::green},   {-58.9, "-58.9 dB", 1, LevelBand::green},
        {-60.0, "-inf dB", 0, LevelBand::green},   {0.0, "0.0 dB", 100, LevelBand::red},
    };
    for (const auto& c : cases) {
        // The deck's level is a float written by the render thread.
        const LevelReading reading = level_reading(true, static_cast<float>(c.db));
        EXPECT_EQ(reading.text, c.text) << c.db;
        EXPECT_EQ(reading.bar_value, c.value) << c.db;
        EXPECT_EQ(reading.band, c.band) << c.db;
    }
    // With the first argument false the reading is "-inf dB" and an empty bar, whatever level is
    // passed.
    const LevelReading stopped = level_reading(false, -1.0);
    EXPECT_EQ(stopped.text, "-inf dB");
    EXPECT_EQ(stopped.bar_value, 0);
}

// The fill spans the outline's width less 2, cut to whole pixels: 50% of 202 gives 100, and 1% of
// 50 gives 0.48, which is 0.
TEST(LevelMeter, FillWidthInsideTheOutline) {
    EXPECT_EQ(level_fill_width(0, 202), 0);
    EXPECT_EQ(level_fill_width(50, 202), 100);
    EXPECT_EQ(level_fill_width(100, 202), 200);
    EXPECT_EQ(level_fill_width(1, 50), 0);
}

// An entry is the name, the host API in brackets when it is not empty, a separator, and the
// channel count with "channel" for one and "channels" otherwise.
TEST(SoundCardInputEntries, NameHostApiAndChannels) {
    EXPECT_EQ(SoundCardInputDialog::format_device_entry({3, "Line In", 2, "WASAPI"}),
              "Line In  [WASAPI]  \xE2\x80\x93  2 channels");
    EXPECT_EQ(SoundCardInputDialog::format_device_entry({0, "Mic", 1, "ALSA"}),
              "Mic  [ALSA]  \xE2\x80\x93  1 channel");
    EXPECT_EQ(SoundCardInputDialog::format_device_entry({5, "Odd", 4, ""}),
              "Odd  \xE2\x80\x93  4 channels");
}

}  // namespace
}  // namespace tarvio
