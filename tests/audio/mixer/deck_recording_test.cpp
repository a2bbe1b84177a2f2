// Per-deck recording through the mixer: file names, hooks, a deck recorded
// while another is heard in solo mode, and recordings that cannot start.
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer_fixture.h"
#include "config/defaults.h"
#include "audio/recording/recorder_test_support.h"

namespace tarvio {
namespace {

// Fixture that records both recording hooks and gives the mixer a 48 kHz, stereo, 16-bit WAV
// recorder config. Without that config, start_deck_recording fails, as the unconfigured mixer in
// the third test shows.
class DeckRecording : public test::MixerFixture {
  protected:
    DeckRecording() {
        mixer.on_deck_recording_started = [this](int deck, const std::string& path) {
            started.emplace_back(deck, path);
        };
        mixer.on_deck_recording_stopped = [this](int deck, const std::string& path,
                                                 std::int64_t frames) {
            stopped.emplace_back(deck, path, frames);
        };
        mixer.set_recorder_config(Record{{"sample_rate", 48000},
                                         {"channels", 2},
                                         {"bit_depth", 16},
                                         {"format", "wav"},
                                         {"bitrate", 192},
                                         {"pre_roll_seconds", Value{30.0}}});
    }

    std::vector<std::pair<int, std::string>> started;
    std::vector<std::tuple<int, std::string, std::int64_t>> stopped;
    test::TempDir out{"tarvio-deck-rec"};
};

TEST_F(DeckRecording, FileIsNamedAfterTheDeckAndTheHooksTellStartAndStop) {
    mixer.get_deck(1)->set_name("Live Mic");
    mixer.get_deck(4)->set_name("News: 5/6?");
    // Deck ids are 1-based, so get_deck(1) is deck 2. In file names ':', '/' and '?' become '_'
    // and spaces stay, so "News: 5/6?" becomes "News_ 5_6_". Eight digits, an underscore and six
    // digits follow.
    for (const auto& [deck_id, expected] :
         std::vector<std::pair<int, std::string>>{{2, R"(deck2_Live Mic_\d{8}_\d{6}\.wav)"},
                                                  {5, R"(deck5_News_ 5_6__\d{8}_\d{6}\.wav)"}}) {
        SCOPED_TRACE(deck_id);
        started.clear();
        stopped.clear();
        ASSERT_TRUE(mixer.start_deck_recording(deck_id, out.path().string()));
        EXPECT_TRUE(mixer.is_deck_recording(deck_id));
        ASSERT_EQ(started.size(), 1u);
        const std::filesystem::path path = started[0].second;
        EXPECT_EQ(started[0].first, deck_id);
        EXPECT_EQ(path.parent_path(), out.path());
        EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(expected)))
            << path.filename();

        // A second start on a deck that is already recording returns false and fires no hook.
        EXPECT_FALSE(mixer.start_deck_recording(deck_id, out.path().string()));  // already
        EXPECT_EQ(started.size(), 1u);
        mixer.stop_deck_recording(deck_id);
        EXPECT_FALSE(mixer.is_deck_recording(deck_id));
        ASSERT_EQ(stopped.size(), 1u);
        // Nothing was rendered between start and stop, so the stop hook reports 0 frames, yet the
        // file still exists.
        EXPECT_EQ(stopped[0], std::make_tuple(deck_id, path.string(), std::int64_t{0}));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    mixer.stop_deck_recording(3);  // not recorded: nothing, no hook
    EXPECT_EQ(stopped.size(), 1u);
}

TEST_F(DeckRecording, ADeckThatIsNotHeardIsRenderedForItsRecording) {
    mixer.set_master_volume(1.0);
    mixer.set_mode(MODE_SOLO);
    Deck& active = give_audio(0, constant(100000, 0.1f));
    Deck& recorded = give_audio(2, constant(100000, 0.25f));
    active.play();
    recorded.play();
    // In solo mode only deck 0 is heard, but a recording deck is rendered as well, so its position
    // advances by 2048 frames per block.
    ASSERT_TRUE(mixer.start_deck_recording(recorded.deck_id, out.path().string()));
    for (int i = 0; i < 5; ++i) {
        auto heard = render();
        EXPECT_NEAR(heard[0], 0.1f, 1e-6);  // only the active deck
    }
    EXPECT_EQ(recorded.position.frames(), 5 * 2048);
    mixer.stop_deck_recording(recorded.deck_id);
    render();
    EXPECT_EQ(recorded.position.frames(), 5 * 2048);  // no longer advanced

    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(std::get<2>(stopped[0]), 5 * 2048);
    auto wav = test::read_wav(std::get<1>(stopped[0]));
    ASSERT_TRUE(wav);
    // The file holds exactly five blocks of interleaved stereo frames; the configured 30 s
    // pre-roll adds nothing here.
    ASSERT_EQ(wav->samples.size(), 5u * 2048 * 2);
    for (short s : wav->samples)
        ASSERT_EQ(s, 8191);  // 0.25, post-fader
}

TEST_F(DeckRecording, ARecordingThatCannotStartLeavesNoRecorderBehind) {
    mixer.set_mode(MODE_SOLO);
    give_audio(0, constant(100000, 0.1f)).play();
    Deck& deck = give_audio(3, constant(100000, 0.2f));
    deck.play();
    test::write_file(out / "file", "x");
    // A regular file given in place of the output directory makes the start fail.
    EXPECT_FALSE(mixer.start_deck_recording(deck.deck_id, (out / "file").string()));
    EXPECT_FALSE(mixer.is_deck_recording(deck.deck_id));
    render();
    // The failed start left no recorder behind, so the deck, which is not heard in solo mode, is
    // not rendered.
    EXPECT_EQ(deck.position.frames(), 0);  // not rendered for a recorder
    EXPECT_TRUE(started.empty());

    EXPECT_FALSE(mixer.start_deck_recording(99, out.path().string()));  // no such deck
    // This mixer never received set_recorder_config, so it has no recording settings.
    Mixer unconfigured(engine, 2);
    EXPECT_FALSE(unconfigured.start_deck_recording(1, out.path().string()));  // no settings
}

TEST_F(DeckRecording, CleanupStopsEveryDeckRecording) {
    ASSERT_TRUE(mixer.start_deck_recording(1, out.path().string()));
    ASSERT_TRUE(mixer.start_deck_recording(7, out.path().string()));
    // Cleanup stops both recordings and fires one stop hook per deck.
    mixer.cleanup();
    EXPECT_EQ(stopped.size(), 2u);
    EXPECT_FALSE(mixer.is_deck_recording(1));
    EXPECT_FALSE(mixer.is_deck_recording(7));
}

}  // namespace
}  // namespace tarvio
